// The PNG writer: a picture written in any bands, to memory or streamed to a
// file, decodes to the same pixels; a write that does not finish leaves the
// previous file.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tolm_commands/png_file.h"
#include "tolm_commands/png_writer.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// width x height pixels of channels bytes, top row first, every byte telling
// its place (so that a row or a channel out of place shows).
Bytes picture(std::uint32_t width, std::uint32_t height, std::uint32_t channels) {
    // i * 7 alone would repeat every 256 bytes; adding i / 97 breaks that. For example byte 256 is
    // (1792 + 2) % 256 = 2, not the 0 at byte 0.
    Bytes pixels(std::size_t(width) * height * channels);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>(i * 7 + i / 97);
    return pixels;
}

// The rows first..first+rows of pixels, in reverse order when bottomFirst.
Bytes band(const Bytes& pixels, std::uint32_t width, std::uint32_t channels, std::uint32_t first,
           std::uint32_t rows, bool bottomFirst) {
    // Rows are taken from the top-first source. For example first 7, rows 3 with bottomFirst gives
    // rows 9, 8, 7, in that order.
    const std::size_t rowBytes = std::size_t(width) * channels;
    Bytes result;
    for (std::uint32_t k = 0; k < rows; ++k) {
        const std::uint32_t row = first + (bottomFirst ? rows - 1 - k : k);
        result.insert(result.end(), pixels.begin() + row * rowBytes,
                      pixels.begin() + (row + 1) * rowBytes);
    }
    return result;
}

TEST(PngWriter, AnyBandsToMemoryOrFileDecodeToThePicture) {
    // channels is what the PNG stores and sourceChannels what each band gives; when 3 of 4 are
    // kept, the dropped alpha decodes as 255. queued hands the band over with queueBand instead of
    // addBand.
    struct Case {
        std::uint32_t bandRows;
        std::uint32_t channels;
        std::uint32_t sourceChannels;
        bool bottomFirst;
        bool toFile;
        bool queued;
    };
    const std::vector<Case> cases = {
        {45, 4, 4, false, false, false}, // one band in memory: a tile image
        {45, 3, 3, false, false, false},
        {1, 3, 4, true, true, true},     // a render's bands, alpha dropped
        {7, 3, 4, true, true, true},     // the last band shorter
        {16, 4, 4, false, true, false},
        {10, 3, 4, false, false, true},
    };
    constexpr std::uint32_t kWidth = 33;
    constexpr std::uint32_t kHeight = 45;
    TempStartDirectory root;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "band rows " << c.bandRows << ", channels " << c.channels << " from "
                     << c.sourceChannels << (c.bottomFirst ? ", bottom row first" : "")
                     << (c.toFile ? ", to a file" : ", in memory")
                     << (c.queued ? ", queued" : ""));
        const Bytes source = picture(kWidth, kHeight, c.sourceChannels);
        tolm::PngWriter writer(kWidth, kHeight, c.channels, c.sourceChannels, 1);
        std::string reason;
        const std::string path = root.file("picture.png");
        // Without open the writer keeps the PNG in memory, and takeBytes collects it after finish.
        if (c.toFile) {
            ASSERT_TRUE(writer.open(path, reason)) << reason;
        }
        for (std::uint32_t top = 0; top < kHeight; top += c.bandRows) {
            // The last band takes whatever rows remain: 45 rows in bands of 7 are six bands of 7
            // and one of 3.
            const std::uint32_t rows = std::min(c.bandRows, kHeight - top);
            Bytes pixels = band(source, kWidth, c.sourceChannels, top, rows, c.bottomFirst);
            const bool added = c.queued ? writer.queueBand(std::move(pixels), rows, c.bottomFirst,
                                                           reason)
                                        : writer.addBand(pixels, rows, c.bottomFirst, reason);
            ASSERT_TRUE(added) << reason;
        }
        ASSERT_TRUE(writer.finish(reason)) << reason;
        tolm::PngPicture decoded;
        const bool read = c.toFile ? tolm::readPngFile(path, decoded, &reason)
                                   : tolm::decodePng(writer.takeBytes(), decoded, &reason);
        ASSERT_TRUE(read) << reason;
        ASSERT_EQ(decoded.width, kWidth);
        ASSERT_EQ(decoded.height, kHeight);
        int wrong = 0;
        for (std::size_t pixel = 0; pixel < std::size_t(kWidth) * kHeight; ++pixel)
            for (std::uint32_t channel = 0; channel < 4; ++channel) {
                const std::uint8_t expected =
                    channel < c.channels ? source[pixel * c.sourceChannels + channel] : 255;
                if (decoded.pixels[pixel * 4 + channel] != expected && wrong++ < 3)
                    ADD_FAILURE() << "pixel " << pixel << " channel " << channel;
            }
    }
}

TEST(PngWriter, BandsThatDoNotFitThePictureAreRefused) {
    std::string reason;
    // Two of four rows are accepted; the shortfall is reported only by finish.
    tolm::PngWriter tooFew(4, 4, 3, 3, 1);
    ASSERT_TRUE(tooFew.addBand(picture(4, 2, 3), 2, false, reason)) << reason;
    EXPECT_FALSE(tooFew.finish(reason));
    EXPECT_EQ(reason, "the picture's bands do not add up to its height");

    tolm::PngWriter tooMany(4, 4, 3, 3, 1);
    // A five-row band cannot fit a four-row picture and is refused at once.
    EXPECT_FALSE(tooMany.addBand(picture(4, 5, 3), 5, false, reason));
    EXPECT_EQ(reason, "band size and picture size disagree");
    // Once failed, it stays failed.
    EXPECT_FALSE(tooMany.addBand(picture(4, 4, 3), 4, false, reason));
    EXPECT_FALSE(tooMany.finish(reason));

    tolm::PngWriter wrongWidth(4, 4, 3, 4, 1);
    // queueBand checks the size as addBand does; here a 3-pixel-wide band is given to a
    // 4-pixel-wide picture.
    EXPECT_FALSE(wrongWidth.queueBand(picture(3, 2, 4), 2, false, reason));
    EXPECT_EQ(reason, "band size and picture size disagree");
}

TEST(PngWriter, AWriteThatDoesNotFinishLeavesThePreviousFile) {
    TempStartDirectory root;
    const std::string path = root.file("kept.png");
    {
        // The stream is a temporary, so the file is closed before the writer opens the same path.
        std::ofstream(path) << "previous";
    }
    {
        // The writer is destroyed in this scope after half its rows and without finish.
        tolm::PngWriter writer(8, 8, 3, 4, 1);
        std::string reason;
        ASSERT_TRUE(writer.open(path, reason)) << reason;
        ASSERT_TRUE(writer.queueBand(picture(8, 4, 4), 4, true, reason)) << reason;
    }
    std::ifstream in(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "previous");
    std::vector<std::string> names;
    // The directory must hold only kept.png, so nothing the unfinished writer created survives it.
    for (const auto& entry : fs::directory_iterator(root.path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"kept.png"}) << "a temporary file is left";
}

} // namespace
