/*
 * Converts between PngPicture pixel buffers and PNG bytes or files. Encoding runs through
 * PngWriter as a single band kept in memory. Decoding uses libpng's simplified read API and always
 * yields 4-channel RGBA. Both directions check sizes before they allocate or write anything, and
 * they report failure through the optional reason string.
 */
#include "tolm_commands/png_file.h"

#include <png.h>

#include <cstring>

#include "foundation/byte_io.h"
#include "tolm_commands/png_writer.h"

namespace tolm {

namespace {

// Passed to PngWriter as the deflate level; zlibHeader turns it into hint 2, since 6 is not below
// 6 but is below 8.
constexpr int kPictureLevel = 6;

// Stores why only when the caller asked for a reason, and returns false so each check can end in a
// single return statement.
bool fail(std::string* reason, const std::string& why) {
    if (reason != nullptr)
        *reason = why;
    return false;
}

} // namespace

bool encodePng(const PngPicture& picture, std::vector<std::uint8_t>& bytes, std::string* reason) {
    if (picture.channels != 3 && picture.channels != 4)
        return fail(reason, "a picture has 3 or 4 channels");
    if (picture.width == 0 || picture.height == 0)
        return fail(reason, "a PNG picture is at least 1 x 1 pixels");
    // Multiplied in 64 bits so the product cannot wrap before the compare; for example 1000 x 1000
    // x 3 must equal exactly 3,000,000 bytes.
    if (std::uint64_t(picture.width) * picture.height * picture.channels != picture.pixels.size())
        return fail(reason, "picture size and pixel count disagree");

    // One band into memory, at a level that makes the many small tile images
    // of a TMX export about as small as libpng's zlib would, several times
    // faster.
    PngWriter writer(picture.width, picture.height, picture.channels, picture.channels,
                     kPictureLevel);
    std::string why;
    // The single band covers the whole height, so it is encoded as the last band. With no open()
    // call, finish assembles the complete file in the writer's own byte buffer.
    if (!writer.addBand(picture.pixels, picture.height, false, why) || !writer.finish(why))
        return fail(reason, "cannot encode PNG: " + why);
    bytes = writer.takeBytes();
    return true;
}

bool writePngFile(const std::string& path, const PngPicture& picture, std::string* reason) {
    std::vector<std::uint8_t> bytes;
    // Encoding finishes before anything is written, so a picture that fails to encode leaves path
    // untouched.
    return encodePng(picture, bytes, reason) && writeOutputFile(path, bytes, reason);
}

bool decodePng(std::span<const std::uint8_t> bytes, PngPicture& picture, std::string* reason) {
    png_image image;
    // libpng's simplified API expects a zeroed png_image with its version set before begin_read.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        const std::string why = image.message;
        png_image_free(&image);
        return fail(reason, "not a readable PNG file: " + why);
    }
    // Requesting RGBA makes libpng convert any colour type, which is why the buffer below is sized
    // at 4 bytes a pixel.
    image.format = PNG_FORMAT_RGBA;
    const std::uint64_t size = std::uint64_t(image.width) * image.height * 4ull;
    // Checked before the buffer is allocated, so an oversized header fails without reserving
    // memory for it.
    if (size > kMaxPngBytes) {
        png_image_free(&image);
        return fail(reason, "PNG picture of " + std::to_string(image.width) + " x " +
                                std::to_string(image.height) + " pixels is too large");
    }
    picture.width = image.width;
    picture.height = image.height;
    picture.channels = 4;
    picture.pixels.assign(static_cast<std::size_t>(size), 0);
    // A row stride of 0 lets libpng use packed rows of width x 4 bytes; no background colour and
    // no colormap are given.
    if (!png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr)) {
        const std::string why = image.message;
        png_image_free(&image);
        return fail(reason, "damaged PNG file: " + why);
    }
    return true;
}

bool readPngFile(const std::string& path, PngPicture& picture, std::string* reason) {
    const auto bytes = readWholeFile(path, kMaxPngBytes, reason);
    if (!bytes)
        return false;
    return decodePng(*bytes, picture, reason);
}

} // namespace tolm
