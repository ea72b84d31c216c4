/*
 * Tests the loading, decoding and saving of images. loadImage picks a reader by the file name's
 * extension: readBitmap for 24-bit bitmaps and readImageFile for ".teif" files, which
 * writeImageFile and encodeImageFile produce. LoaderOptions constants select each program's
 * behaviour, such as the frame table, the pixel limit, or a header-only read. Helpers build
 * bitmaps with chosen header fields, expected pixels from PPM fixtures, and a sample Image with
 * extreme values. A refusal is checked by its reason string, by a single line in the folder's log,
 * and by the image being left released.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/byte_io.h"
#include "foundation/image_files.h"
#include "test_support.h"

namespace {

// An image that releases what it holds when the test is done with it.
struct ScopedImage : Image {
    // Releases on destruction, so an ASSERT that leaves a test early does not leak the pixels;
    // tests that use a plain Image call release themselves.
    ~ScopedImage() { release(); }
};

// Gives image its own copy of pixels.
void setPixels(Image& image, const std::vector<std::uint8_t>& pixels) {
    // The old buffer is freed first, so calling this on an image that already has pixels does not
    // leak; freeing a null pointer does nothing.
    std::free(image.pixels);
    image.pixels = static_cast<std::uint8_t*>(std::malloc(pixels.size()));
    std::memcpy(image.pixels, pixels.data(), pixels.size());
}

// Expected decoded pixels from a plain-text PPM (rows top-down, RGB):
// BGRA, rows bottom-up, magenta transparent.
std::vector<std::uint8_t> expectedFromPpm(const std::string& path, int& width, int& height) {
    std::ifstream in(path);
    std::string magic;
    int maxValue = 0;
    in >> magic >> width >> height >> maxValue;
    std::vector<int> rgb(static_cast<std::size_t>(width * height * 3));
    for (int& value : rgb)
        in >> value;
    std::vector<std::uint8_t> out;
    // Rows are walked last to first because decoded images put the bottom row first. Each RGB
    // triple becomes B, G, R plus an alpha that is 0 only for exactly (255, 0, 255); for example,
    // red (255, 0, 0) becomes 0, 0, 255, 255.
    for (int row = height - 1; row >= 0; --row) {
        for (int column = 0; column < width; ++column) {
            const int* p = &rgb[static_cast<std::size_t>((row * width + column) * 3)];
            const bool magenta = p[0] == 255 && p[1] == 0 && p[2] == 255;
            out.insert(out.end(), {std::uint8_t(p[2]), std::uint8_t(p[1]), std::uint8_t(p[0]),
                                   std::uint8_t(magenta ? 0 : 255)});
        }
    }
    return out;
}

std::vector<std::uint8_t> bytesOf(const std::uint8_t* p, std::size_t n) {
    return {p, p + n};
}

// A 24-bit bitmap with the given header values and rows of filler bytes.
std::vector<std::uint8_t> bitmap(std::int32_t width, std::int32_t height,
                                 std::uint32_t infoBytes = 40, std::uint16_t bits = 24,
                                 std::uint32_t compression = 0, std::size_t pixelBytes = SIZE_MAX) {
    ByteWriter w;
    // The row count is |height|, computed in 64 bits so that a height of -2147483648 can be
    // negated without overflow.
    const std::uint64_t rows =
        height < 0 ? std::uint64_t(-std::int64_t(height)) : std::uint64_t(height);
    // Rows are padded to a multiple of four bytes: width 1 gives (3 + 3) & ~3 = 4, width 3 gives
    // 12, and width 5 gives 16. A zero or negative width gives rows of 0 bytes.
    const std::uint64_t rowBytes = (3ull * std::uint64_t(width > 0 ? width : 0) + 3) & ~3ull;
    // SIZE_MAX means as many pixel bytes as the header implies. A smaller count makes a file whose
    // pixels stop short of the header's claim, as in the too_big and absurd cases.
    if (pixelBytes == SIZE_MAX)
        pixelBytes = static_cast<std::size_t>(rowBytes * rows);
    // The 14-byte file header holds "BM", the total size, a zero reserved field, and the offset of
    // the pixel data (14 + infoBytes). The info header that follows puts width at offset 18 and
    // height at 22.
    w.writeBytes("BM", 2);
    w.writeU32LE(static_cast<std::uint32_t>(14 + infoBytes + pixelBytes));
    w.writeU32LE(0);
    w.writeU32LE(14 + infoBytes);
    w.writeU32LE(infoBytes);
    w.writeI32LE(width);
    w.writeI32LE(height);
    // Two bytes for the plane count of 1, then the two bytes of the bit count in little-endian
    // order.
    w.writeU8(1);
    w.writeU8(0);
    w.writeU8(static_cast<std::uint8_t>(bits));
    w.writeU8(static_cast<std::uint8_t>(bits >> 8));
    w.writeU32LE(compression);
    // Zero-fills the info header up to infoBytes. The fields written end at byte 34, so with
    // infoBytes 12 the loop adds nothing and the fields run past the declared pixel offset of 26.
    while (w.bytes().size() < 14 + infoBytes)
        w.writeU8(0);
    // Filler bytes i * 7, cut to 8 bits.
    for (std::size_t i = 0; i < pixelBytes; ++i)
        w.writeU8(static_cast<std::uint8_t>(i * 7));
    return w.bytes();
}

// 2 x 3 pixels need 24 bytes of BGRA. The values sit at the edges: params at both ends of the
// 32-bit range, and frames holding -0.0, 1/3, the next double above 1.0 and 1e-300, so a round
// trip that loses any bit or the sign of zero shows.
Image sampleImage() {
    Image image;
    image.id = -12345;
    image.flag = 5;
    image.frameWidth = 48;
    image.frameHeight = 16;
    image.pixelWidth = 2;
    image.pixelHeight = 3;
    image.params[0] = 1;
    image.params[1] = -2;
    image.params[2] = 2147483647;
    // Written as -2147483647 - 1 because the literal 2147483648 does not fit in an int.
    image.params[3] = -2147483647 - 1;
    image.frameCount = 3;
    image.frames[0] = {1.0, 0.0, 0.0, 1.0};
    image.frames[1] = {0.1, 1.0 / 3.0, -0.0, 0.5};
    image.frames[2] = {std::nextafter(1.0, 2.0), 1e-300, 0.25, 0.75};
    return image;
}

std::vector<std::uint8_t> samplePixels(std::size_t count) {
    std::vector<std::uint8_t> pixels(count);
    // i * 31 + 3 cut to a byte, so that neighbouring bytes differ.
    for (std::size_t i = 0; i < count; ++i)
        pixels[i] = static_cast<std::uint8_t>(i * 31 + 3);
    return pixels;
}

// The state a refusal must leave behind, even in an image whose fields were set beforehand.
void expectReleased(const Image& image) {
    EXPECT_EQ(image.texture, 0u);
    EXPECT_EQ(image.frameCount, 0u);
    EXPECT_EQ(image.pixelWidth, 0u);
    EXPECT_EQ(image.pixelHeight, 0u);
    EXPECT_EQ(image.pixels, nullptr);
}

// Counts "\r\n" endings; a last line without one is not counted.
int lineCount(const std::string& log) {
    int lines = 0;
    for (std::size_t at = log.find("\r\n"); at != std::string::npos; at = log.find("\r\n", at + 2))
        ++lines;
    return lines;
}

} // namespace

TEST(ReadBitmap, DecodesFilesWrittenByAnotherTool) {
    TempStartDirectory dir;
    // Each bitmap fixture is compared pixel by pixel with the PPM fixture of the same name.
    for (const char* name : {"rgb_3x2", "rgb_w1", "rgb_w2", "rgb_w3", "rgb_w5"}) {
        int width = 0, height = 0;
        const auto expected =
            expectedFromPpm(fixturePath(std::string("foundation/") + name + ".ppm"), width, height);
        ScopedImage image;
        const std::string path = fixturePath(std::string("foundation/") + name + ".bmp");
        ASSERT_TRUE(loadImage(image, path.c_str(), kMapEditorLoading, ProgramLog(dir.root())))
            << name;
        EXPECT_EQ(image.pixelWidth, std::uint32_t(width));
        EXPECT_EQ(image.pixelHeight, std::uint32_t(height));
        EXPECT_EQ(bytesOf(image.pixels, expected.size()), expected) << name;
        EXPECT_STREQ(image.name, path.c_str());
    }
    // Successful loads add nothing to the log.
    EXPECT_EQ(dir.log(), "");
}

TEST(ReadBitmap, MagentaIsTheOnlyTransparentColour) {
    TempStartDirectory dir;
    ScopedImage image;
    ASSERT_TRUE(
        readBitmap(image, fixturePath("foundation/rgb_3x2.bmp").c_str(), kMapEditorLoading));
    // The top-left pixel (magenta) is the first pixel of the second decoded
    // row; the bottom-right one is (254, 0, 255) in file order.
    const std::uint8_t* pixels = image.pixels;
    // Width is 3, so offset 12 = 4 * 3 is the first pixel of the second decoded row. It is
    // magenta, with alpha 0.
    EXPECT_EQ(bytesOf(pixels + 12, 4), (std::vector<std::uint8_t>{255, 0, 255, 0}));
    // Offset 8 is the last pixel of the first decoded row. Its stored bytes are one step away from
    // magenta in the first channel, so it stays fully opaque.
    EXPECT_EQ(bytesOf(pixels + 8, 4), (std::vector<std::uint8_t>{254, 0, 255, 255}));
}

TEST(ReadBitmap, OnlyTheExactKeyColourIsTransparent) {
    // The key colour and its neighbours: each channel one step off in the
    // direction it can go (255 + 1 and 0 - 1 do not exist in 8 bits), pairs of
    // channels off, and the channel-swapped colours, so that a wrong
    // comparison or a wrong channel in the rule fails.
    struct Case {
        Rgb colour;
        std::uint8_t alpha;
    };
    const Case cases[] = {
        {{255, 0, 255}, 0},   {{254, 0, 255}, 255}, {{255, 1, 255}, 255},
        {{255, 0, 254}, 255}, {{254, 1, 255}, 255}, {{255, 1, 254}, 255},
        {{254, 0, 254}, 255}, {{0, 255, 0}, 255},   {{255, 255, 0}, 255},
        {{0, 255, 255}, 255}, {{255, 255, 255}, 255}, {{0, 0, 0}, 255},
        {{255, 0, 0}, 255},   {{0, 0, 255}, 255},
    };
    constexpr std::uint32_t count = std::size(cases);
    TempStartDirectory dir;
    const std::string path = dir.file("keys.bmp");
    // A single-row bitmap in which the callback gives pixel x the colour of case x.
    writeBytes(path, bitmapBytes(count, 1, [&](std::uint32_t x, std::uint32_t) {
                   return cases[x].colour;
               }));
    ScopedImage image;
    ASSERT_TRUE(readBitmap(image, path.c_str(), kMapEditorLoading));
    ASSERT_EQ(image.pixelWidth, count);
    for (std::uint32_t x = 0; x < count; ++x) {
        const Rgb& c = cases[x].colour;
        // Decoded pixels are in B, G, R, A order, so each case's colour appears channel-reversed,
        // followed by its alpha.
        EXPECT_EQ(bytesOf(image.pixels + 4 * x, 4),
                  (std::vector<std::uint8_t>{c.b, c.g, c.r, cases[x].alpha}))
            << "colour (" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ")";
    }
}

TEST(ReadBitmap, FrameTableDependsOnTheProgram) {
    TempStartDirectory dir;
    const std::string path = fixturePath("foundation/rgb_3x2.bmp");
    {
        ScopedImage image;
        ASSERT_TRUE(readBitmap(image, path.c_str(), kMapEditorLoading));
        // Map editor loading gives one frame covering the whole texture (top 1, bottom 0, left 0,
        // right 1) with 32 x 32 frame sizes; image handler loading gives no frames.
        EXPECT_EQ(image.frameCount, 1u);
        EXPECT_EQ(image.frames[0].top, 1.0);
        EXPECT_EQ(image.frames[0].bottom, 0.0);
        EXPECT_EQ(image.frames[0].left, 0.0);
        EXPECT_EQ(image.frames[0].right, 1.0);
        EXPECT_EQ(image.frameWidth, 32u);
        EXPECT_EQ(image.frameHeight, 32u);
        EXPECT_EQ(image.endFrame, 0u);
    }
    {
        ScopedImage image;
        ASSERT_TRUE(readBitmap(image, path.c_str(), kImageHandlerLoading));
        EXPECT_EQ(image.frameCount, 0u);
    }
    {
        Image image;
        ASSERT_TRUE(readBitmap(image, path.c_str(), kFolderImageHandlerLoading));
        EXPECT_EQ(image.frameCount, 1u);
        ASSERT_NE(image.pixels, nullptr);
        int width = 0, height = 0;
        EXPECT_EQ(bytesOf(image.pixels, 24),
                  expectedFromPpm(fixturePath("foundation/rgb_3x2.ppm"), width, height));
        image.release();
    }
}

TEST(ReadBitmap, TopDownRowsAreReadTheRightWayUp) {
    TempStartDirectory dir;
    auto bytes = readBytes(fixturePath("foundation/rgb_w3.bmp"));
    // Turn the bottom-up file into a top-down one: negate the height and
    // reverse the 12-byte rows.
    ByteReader reader(bytes);
    // Skips the 14-byte file header plus the info header's size and width, landing on the height
    // at offset 22.
    reader.skip(22);
    const std::int32_t height = reader.readI32LE();
    const std::int32_t negative = -height;
    std::memcpy(&bytes[22], &negative, 4);
    // The 54 header bytes (14 + 40) are kept; the rows are then appended last first.
    std::vector<std::uint8_t> flipped(bytes.begin(), bytes.begin() + 54);
    for (int row = height - 1; row >= 0; --row)
        flipped.insert(flipped.end(), bytes.begin() + 54 + row * 12,
                       bytes.begin() + 54 + row * 12 + 12);
    writeBytes(dir.file("top_down.bmp"), flipped);

    ScopedImage upright;
    ASSERT_TRUE(
        readBitmap(upright, fixturePath("foundation/rgb_w3.bmp").c_str(), kMapEditorLoading));
    const auto expected = bytesOf(upright.pixels, 3 * 3 * 4);
    ScopedImage image;
    ASSERT_TRUE(readBitmap(image, dir.file("top_down.bmp").c_str(), kMapEditorLoading));
    EXPECT_EQ(image.pixelHeight, 3u);
    EXPECT_EQ(bytesOf(image.pixels, expected.size()), expected);
}

TEST(LoadImage, ChoosesTheReaderByTheFileNameExtension) {
    TempStartDirectory dir;
    const auto bmp = readBytes(fixturePath("foundation/rgb_3x2.bmp"));
    struct {
        const char* file;
        bool loads;
    } cases[] = {
        {"tiles.bmp", true},        {"tiles.BMP", false},   {"tiles.bmp.bak", false},
        {"old.set/tile.bmp", true}, {"noextension", false},
    };
    for (const auto& c : cases) {
        dir.clearLog();
        writeBytes(dir.file(c.file), bmp);
        ScopedImage image;
        EXPECT_EQ(bool(loadImage(image, dir.file(c.file).c_str(), kMapEditorLoading,
                                 ProgramLog(dir.root()))),
                  c.loads)
            << c.file;
        if (!c.loads) {
            // Each refused name writes exactly one line of this short form.
            EXPECT_EQ(dir.log(), "Error loading: " + dir.file(c.file) + "\r\n");
        }
    }
    // Engine names with backslashes are opened with '/'.
    ScopedImage image;
    // The name is built with backslashes; it still loads, and image.name keeps the backslashes as
    // given.
    const std::string engine = dir.path().string() + "\\old.set\\tile.bmp";
    EXPECT_TRUE(loadImage(image, engine.c_str(), kMapEditorLoading));
    EXPECT_STREQ(image.name, engine.c_str());
}

TEST(LoadImage, MissingFileFailsSilently) {
    TempStartDirectory dir;
    Image image;
    // A missing file returns false without writing any log line, unlike a damaged file.
    EXPECT_FALSE(loadImage(image, dir.file("missing.bmp").c_str(), kMapEditorLoading,
                           ProgramLog(dir.root())));
    EXPECT_FALSE(loadImage(image, dir.file("missing.teif").c_str(), kMapEditorLoading,
                           ProgramLog(dir.root())));
    EXPECT_EQ(dir.log(), "");
}

TEST(ImageFile, WrittenFileReadsBackBitForBit) {
    TempStartDirectory dir;
    Image image = sampleImage();
    const auto pixels = samplePixels(2 * 3 * 4);
    setPixels(image, pixels);
    const std::string path = dir.file("a.teif");
    ASSERT_TRUE(writeImageFile(dir.root(), image, path.c_str()));
    const auto bytes = readBytes(path);
    // 39 header bytes, plus 32 per frame for 3 frames, plus 4 bytes for each of the 2 x 3 pixels:
    // 159 in all.
    EXPECT_EQ(bytes.size(), 39u + 32u * 3u + 4u * 2u * 3u);
    // This is the byte that the depth32 case below changes to 32.
    EXPECT_EQ(bytes[18], 24);

    Image back;
    // Set beforehand to show that folder-handler loading resets it to 0.
    back.currentFrame = 9;
    ASSERT_TRUE(readImageFile(back, path.c_str(), kFolderImageHandlerLoading));
    EXPECT_EQ(back.id, image.id);
    EXPECT_EQ(back.flag, image.flag);
    EXPECT_EQ(back.frameWidth, image.frameWidth);
    EXPECT_EQ(back.frameHeight, image.frameHeight);
    EXPECT_EQ(std::memcmp(back.params, image.params, sizeof image.params), 0);
    ASSERT_EQ(back.frameCount, 3u);
    // memcmp rather than == so that -0.0 and 0.0 count as different and the doubles must match bit
    // for bit.
    EXPECT_EQ(std::memcmp(back.frames, image.frames, 3 * sizeof(Frame)), 0)
        << "doubles bit for bit";
    EXPECT_EQ(bytesOf(back.pixels, pixels.size()), pixels);
    EXPECT_EQ(back.firstFrame, 0u);
    EXPECT_EQ(back.endFrame, 3u);
    EXPECT_EQ(back.currentFrame, 0u);

    std::vector<std::uint8_t> again;
    // Re-encoding the image that was read back must reproduce the file byte for byte.
    ASSERT_TRUE(encodeImageFile(back, again));
    EXPECT_EQ(again, bytes);
    image.release();
    back.release();
}

TEST(ImageFile, LayoutOfHeaderAndFrames) {
    TempStartDirectory dir;
    ScopedImage image;
    static_cast<Image&>(image) = sampleImage();
    image.frameWidth = 300; // one byte in the file: 300 & 0xff
    image.frameCount = 0;
    image.pixelWidth = 5;
    image.pixelHeight = 7;
    setPixels(image, samplePixels(5 * 7 * 4));
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(encodeImageFile(image, bytes));
    // With no frames, the file is the 39-byte header followed by 5 x 7 x 4 pixel bytes.
    ASSERT_EQ(bytes.size(), 39u + 4u * 5u * 7u);
    // 300 & 0xff = 44 for the frame width, then the frame height of 16.
    EXPECT_EQ(bytes[8], 44);
    EXPECT_EQ(bytes[9], 16);
    ByteReader reader(bytes);
    // The header starts with id as a signed 32-bit value and flag as 32 bits. Skipping 2 passes
    // the frame-size bytes at 8 and 9, which reaches pixelWidth at offset 10 and pixelHeight at
    // offset 14.
    EXPECT_EQ(reader.readI32LE(), -12345);
    EXPECT_EQ(reader.readU32LE(), 5u);
    reader.skip(2);
    EXPECT_EQ(reader.readU32LE(), 5u);
    EXPECT_EQ(reader.readU32LE(), 7u);

    image.frameCount = 1;
    image.frames[0] = {4.0, 2.0, 1.0, 3.0}; // top, bottom, left, right in memory
    ASSERT_TRUE(encodeImageFile(image, bytes));
    // The frame table starts at byte 39, and its order differs from the order in memory.
    ByteReader frame(std::span<const std::uint8_t>(bytes).subspan(39));
    EXPECT_EQ(frame.readF64LE(), 1.0) << "left first";
    EXPECT_EQ(frame.readF64LE(), 2.0) << "then bottom";
    EXPECT_EQ(frame.readF64LE(), 3.0) << "then right";
    EXPECT_EQ(frame.readF64LE(), 4.0) << "then top";
}

TEST(ImageFile, ImageHandlerLeavesTheAnimationRange) {
    TempStartDirectory dir;
    ScopedImage image;
    static_cast<Image&>(image) = sampleImage();
    setPixels(image, samplePixels(24));
    ASSERT_TRUE(writeImageFile(dir.root(), image, dir.file("x.teif").c_str()));
    ScopedImage back;
    back.endFrame = 9;
    back.currentFrame = 8;
    // Image-handler loading leaves endFrame and currentFrame at their earlier values (9 and 8),
    // whereas folder-handler loading resets them.
    ASSERT_TRUE(readImageFile(back, dir.file("x.teif").c_str(), kImageHandlerLoading));
    EXPECT_EQ(back.endFrame, 9u);
    EXPECT_EQ(back.currentFrame, 8u);
}

TEST(ImageFile, FailedWriteKeepsThePreviousFile) {
    TempStartDirectory dir;
    writeText(dir.file("keep.teif"), "previous");
    Image image = sampleImage();
    // A frame count of 65 makes the write fail, and the previous contents must survive.
    image.frameCount = 65;
    EXPECT_FALSE(writeImageFile(dir.root(), image, dir.file("keep.teif").c_str()));
    EXPECT_EQ(readBytes(dir.file("keep.teif")),
              (std::vector<std::uint8_t>{'p', 'r', 'e', 'v', 'i', 'o', 'u', 's'}));
    image.frameCount = 0;
    std::filesystem::create_directory(dir.file("folder.teif"));
    EXPECT_FALSE(writeImageFile(dir.root(), image, dir.file("folder.teif").c_str()));
    EXPECT_FALSE(writeImageFile(dir.root(), image, dir.file("no/such/dir.teif").c_str()));
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("folder.teif")));
    // Only keep.teif and folder.teif remain, so no temporary was left and no "no" folder was
    // created.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2)
        << "no temporary left";
}

namespace {

// The sample image encoded to 39 + 3 x 32 + 24 bytes; the encoder's result is not checked here.
std::vector<std::uint8_t> validTeif() {
    ScopedImage image;
    static_cast<Image&>(image) = sampleImage();
    setPixels(image, samplePixels(24));
    std::vector<std::uint8_t> bytes;
    encodeImageFile(image, bytes);
    return bytes;
}

std::vector<std::uint8_t> withU32(std::vector<std::uint8_t> bytes, std::size_t at,
                                  std::uint32_t value) {
    // Copies the four bytes of value in memory order over the bytes at the given offset.
    std::memcpy(&bytes[at], &value, 4);
    return bytes;
}

// Loads the bytes as <name> into a used image; expects refusal with exactly
// one log line naming the file, and the image released.
void expectRefused(TempStartDirectory& dir, const std::string& name,
                   const std::vector<std::uint8_t>& bytes, const std::string& reason,
                   const LoaderOptions& options = kMapEditorLoading) {
    dir.clearLog();
    writeBytes(dir.file(name), bytes);
    Image image;
    // These fields are set so that expectReleased can show the refusal cleared them.
    image.frameCount = 2;
    image.pixelWidth = 4;
    EXPECT_FALSE(loadImage(image, dir.file(name).c_str(), options, ProgramLog(dir.root())))
        << reason;
    expectReleased(image);
    const std::string log = dir.log();
    EXPECT_EQ(lineCount(log), 1) << reason << ": " << log;
    // The single log line must contain the file's path.
    EXPECT_NE(log.find(dir.file(name)), std::string::npos) << reason;
}

} // namespace

TEST(Readers, RefuseDamagedFilesWithOneLine) {
    TempStartDirectory dir;
    const auto bmp = readBytes(fixturePath("foundation/rgb_w5.bmp"));
    const auto teif = validTeif();
    // A header-only read refuses a file cut inside its pixels too.
    for (const LoaderOptions& options : {kMapEditorLoading, kHeaderLoading}) {
        // Every truncated prefix of a valid file, from empty up to one byte short, must be refused
        // under both the full and the header-only options.
        for (std::size_t length = 0; length < bmp.size(); ++length)
            expectRefused(dir, "cut.bmp", {bmp.begin(), bmp.begin() + static_cast<long>(length)},
                          "bitmap cut to " + std::to_string(length), options);
        for (std::size_t length = 0; length < teif.size(); ++length)
            expectRefused(dir, "cut.teif", {teif.begin(), teif.begin() + static_cast<long>(length)},
                          "image file cut to " + std::to_string(length), options);
    }

    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } hostile[] = {
        {"header124.bmp", bitmap(2, 2, 124)},
        {"header12.bmp", bitmap(2, 2, 12)},
        {"bits8.bmp", bitmap(2, 2, 40, 8)},
        {"bits32.bmp", bitmap(2, 2, 40, 32)},
        {"rle.bmp", bitmap(2, 2, 40, 24, 1)},
        {"zero_width.bmp", bitmap(0, 2)},
        {"negative_width.bmp", bitmap(-3, 2)},
        {"zero_height.bmp", bitmap(2, 0)},
        {"too_big.bmp", bitmap(600, 600, 40, 24, 0, 16)},
        {"absurd.bmp", bitmap(0x7fffffff, -0x7fffffff - 1, 40, 24, 0, 16)},
        {"offset_huge.bmp", withU32(bitmap(2, 2), 10, 0xfffffff0u)},
        {"frames65.teif", withU32(teif, 35, 65)},
        {"frames_huge.teif", withU32(teif, 35, 0xffffffffu)},
        {"zero_size.teif", withU32(teif, 10, 0)},
        {"too_big.teif", withU32(withU32(teif, 10, 1024), 14, 1024)},
        {"absurd.teif", withU32(withU32(teif, 10, 0xffffffffu), 14, 0xffffffffu)},
        {"depth32.teif",
         [&] {
             auto b = teif;
             b[18] = 32;
             return b;
         }()},
    };
    for (const auto& c : hostile)
        expectRefused(dir, c.name, c.bytes, c.name);

    // A directory named like an image.
    std::filesystem::create_directory(dir.file("folder.bmp"));
    Image image;
    dir.clearLog();
    // A folder with an image's extension also gives exactly one log line.
    EXPECT_FALSE(loadImage(image, dir.file("folder.bmp").c_str(), kMapEditorLoading,
                           ProgramLog(dir.root())));
    EXPECT_EQ(lineCount(dir.log()), 1);
}

TEST(Readers, HeaderOnlyReadGivesTheFullReadsValuesWithoutPixels) {
    TempStartDirectory dir;
    // A full frame table: the header-only read stops right after it.
    ScopedImage framed;
    static_cast<Image&>(framed) = sampleImage();
    framed.frameCount = kMaxFrames;
    for (std::uint32_t i = 0; i < kMaxFrames; ++i)
        framed.frames[i] = {i / 64.0, 0.5, 1.0 - i / 128.0, 1e-3 * i};
    setPixels(framed, samplePixels(24));
    std::vector<std::uint8_t> framedBytes;
    ASSERT_TRUE(encodeImageFile(framed, framedBytes));
    writeBytes(dir.file("framed.teif"), framedBytes);
    writeBytes(dir.file("sample.teif"), validTeif());
    // A negative height makes the rows top-down; width 3 makes the reader skip padding bytes.
    writeBytes(dir.file("wide.bmp"), bitmap(3, -2));
    for (const char* name : {"framed.teif", "sample.teif", "wide.bmp"}) {
        ScopedImage full;
        ScopedImage header;
        ASSERT_TRUE(loadImage(full, dir.file(name).c_str(), kMapEditorLoading)) << name;
        ASSERT_TRUE(loadImage(header, dir.file(name).c_str(), kHeaderLoading)) << name;
        EXPECT_EQ(header.pixels, nullptr) << name;
        EXPECT_STREQ(header.name, full.name);
        EXPECT_EQ(header.id, full.id);
        EXPECT_EQ(header.flag, full.flag);
        EXPECT_EQ(header.pixelWidth, full.pixelWidth) << name;
        EXPECT_EQ(header.pixelHeight, full.pixelHeight) << name;
        EXPECT_EQ(header.frameWidth, full.frameWidth);
        EXPECT_EQ(header.frameHeight, full.frameHeight);
        EXPECT_EQ(header.endFrame, full.endFrame);
        ASSERT_EQ(header.frameCount, full.frameCount) << name;
        EXPECT_EQ(std::memcmp(header.frames, full.frames, sizeof(Frame) * full.frameCount), 0)
            << name;
    }
}

TEST(Readers, FolderModeAcceptsLargerPicturesButNotAbsurdOnes) {
    TempStartDirectory dir;
    // 600 x 600 = 360000 pixels are over the 262144 limit of the other modes but are accepted
    // here, while 100000 x 100000 is refused.
    writeBytes(dir.file("big.bmp"), bitmap(600, 600));
    Image image;
    ASSERT_TRUE(loadImage(image, dir.file("big.bmp").c_str(), kFolderImageHandlerLoading));
    EXPECT_EQ(image.pixelWidth, 600u);
    image.release();
    expectRefused(dir, "absurd.bmp", bitmap(100000, 100000, 40, 24, 0, 16), "absurd",
                  kFolderImageHandlerLoading);
}

TEST(Decode, RunsWithNoGlInTheProcess) {
    // This test program links no GL library; decoding must not need one.
    for (const char* library : {"libGL.so.1", "libOpenGL.so.0", "libGLX.so.0", "libEGL.so.1"})
        EXPECT_EQ(dlopen(library, RTLD_LAZY | RTLD_NOLOAD), nullptr) << library << " is loaded";

    const auto bmp = readBytes(fixturePath("foundation/rgb_3x2.bmp"));
    ScopedImage bitmapImage;
    ASSERT_TRUE(decodeImage(bitmapImage, "tile.bmp", bmp, kMapEditorLoading));
    int width = 0, height = 0;
    EXPECT_EQ(bytesOf(bitmapImage.pixels, 24),
              expectedFromPpm(fixturePath("foundation/rgb_3x2.ppm"), width, height));
    EXPECT_EQ(bitmapImage.frameCount, 1u);
    EXPECT_EQ(bitmapImage.texture, 0u);

    const auto teif = validTeif();
    ScopedImage engineImage;
    ASSERT_TRUE(decodeImage(engineImage, "tile.teif", teif, kImageHandlerLoading));
    EXPECT_EQ(engineImage.id, -12345);
    EXPECT_EQ(engineImage.frameCount, 3u);
    EXPECT_EQ(bytesOf(engineImage.pixels, 24), samplePixels(24));
    EXPECT_EQ(engineImage.texture, 0u);

    Image refused;
    // Only 20 bytes are passed, fewer than the 39-byte header.
    const Result result = decodeImage(refused, "cut.teif", {teif.data(), 20}, kMapEditorLoading);
    EXPECT_FALSE(result);
    EXPECT_EQ(result.reason(), "file ends inside the header");
}

// Two images are loaded one after the other, then the first is encoded; the pixels written must be
// the first image's own, not those decoded last.
TEST(ImageFile, EncodingWritesTheImagesOwnPixelsAfterOthersWereDecoded) {
    TempStartDirectory dir;
    int width = 0, height = 0;
    const auto firstPixels = expectedFromPpm(fixturePath("foundation/rgb_3x2.ppm"), width, height);
    for (const LoaderOptions& options :
         {kMapEditorLoading, kFolderImageHandlerLoading, kImageHandlerLoading}) {
        ScopedImage first;
        ScopedImage second;
        ASSERT_TRUE(loadImage(first, fixturePath("foundation/rgb_3x2.bmp").c_str(), options));
        ASSERT_TRUE(loadImage(second, fixturePath("foundation/rgb_w5.bmp").c_str(), options));
        std::vector<std::uint8_t> bytes;
        ASSERT_TRUE(encodeImageFile(first, bytes));
        // Header and frame table bytes; the rest must be the 24 pixel bytes of the 3 x 2 fixture.
        const std::size_t header = kTeifHeaderBytes + kTeifFrameBytes * first.frameCount;
        ASSERT_EQ(bytes.size(), header + firstPixels.size());
        EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + long(header), bytes.end()),
                  firstPixels);
    }
}

TEST(Readers, ReasonsSayWhatIsWrongTheSameWayEverywhere) {
    TempStartDirectory dir;
    const auto teif = validTeif();
    // 1024 x 1024 = 1048576 pixels, four times the 262144 limit.
    auto bigTeif = withU32(withU32(teif, 10, 1024), 14, 1024);
    const auto bigTeifHeader = bigTeif;
    // 1024 x 1024 x 4 bytes of pixels plus room for the header, so the whole declared image is
    // present, and the reason must match the header-only version.
    bigTeif.resize(1024 * 1024 * 4 + 64); // whole: larger than any file the budget allows
    std::filesystem::create_directories(dir.file("folder.teif"));
    std::filesystem::create_directories(dir.file("plainfolder"));
    const char kNamesRead[] =
        "not an image name: only names whose extension (from the file name's first dot) is "
        "\".bmp\" or \".teif\", in lower case, are read";
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes; // none: the name is a folder
        LoaderOptions options;
        std::string reason;
    } cases[] = {
        {"folder.teif", {}, kMapEditorLoading, "is a folder, not an image file"},
        {"plainfolder", {}, kMapEditorLoading, "is a folder, not an image file"},
        {"strip.BMP", bitmap(2, 2), kMapEditorLoading, kNamesRead},
        {"x.bmp.bak", bitmap(2, 2), kMapEditorLoading, kNamesRead},
        {"headed.bmp", bitmap(600, 600, 40, 24, 0, 16), kMapEditorLoading,
         "600 x 600 pixels, more than the 262144 pixels an image may have"},
        {"whole.bmp", bitmap(700, 700), kMapEditorLoading,
         "700 x 700 pixels, more than the 262144 pixels an image may have"},
        {"headed.teif", bigTeifHeader, kMapEditorLoading,
         "1024 x 1024 pixels, more than the 262144 pixels an image may have"},
        {"whole.teif", bigTeif, kMapEditorLoading,
         "1024 x 1024 pixels, more than the 262144 pixels an image may have"},
        {"folder_mode.bmp", bitmap(5000, 5000, 40, 24, 0, 16), kFolderImageHandlerLoading,
         "5000 x 5000 pixels, more than the 16777216 pixels an image may have"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Folder cases carry no bytes, so the folders made above stay in place.
        if (!c.bytes.empty())
            writeBytes(dir.file(c.name), c.bytes);
        dir.clearLog();
        ScopedImage image;
        const Result loaded =
            loadImage(image, dir.file(c.name).c_str(), c.options, ProgramLog(dir.root()));
        EXPECT_FALSE(loaded);
        EXPECT_EQ(loaded.reason(), c.reason);
        EXPECT_EQ(lineCount(dir.log()), 1) << dir.log();
    }
    // The debug.txt line of a name that is not read stays as it is.
    dir.clearLog();
    ScopedImage image;
    EXPECT_FALSE(
        loadImage(image, dir.file("strip.BMP").c_str(), kMapEditorLoading, ProgramLog(dir.root())));
    // For a name that is not read, the log keeps its short "Error loading:" line, even though the
    // returned reason is the longer text.
    EXPECT_EQ(dir.log(), "Error loading: " + dir.file("strip.BMP") + "\r\n");
}
