#include "png_file.h"

#include <libdeflate.h>
#include <png.h>

#include <cstring>
#include <memory>

#include "byte_io.h"

namespace tolm {

namespace {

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
    if (std::uint64_t(picture.width) * picture.height * picture.channels != picture.pixels.size())
        return fail(reason, "picture size and pixel count disagree");

    // Every row with the Up filter, deflated by libdeflate in one go: several
    // times faster than libpng's zlib on the many small tile images of a TMX
    // export, at about the same size.
    const std::size_t rowBytes = std::size_t(picture.width) * picture.channels;
    std::vector<std::uint8_t> filtered((rowBytes + 1) * picture.height);
    for (std::size_t y = 0; y < picture.height; ++y) {
        const std::uint8_t* row = picture.pixels.data() + y * rowBytes;
        std::uint8_t* out = filtered.data() + y * (rowBytes + 1);
        out[0] = 2; // Up
        for (std::size_t i = 0; i < rowBytes; ++i)
            out[1 + i] = static_cast<std::uint8_t>(row[i] - (y == 0 ? 0 : row[i - rowBytes]));
    }
    thread_local std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)>
        compressor(libdeflate_alloc_compressor(6), libdeflate_free_compressor);
    if (!compressor)
        return fail(reason, "cannot encode PNG: out of memory");
    std::vector<std::uint8_t> data(
        libdeflate_zlib_compress_bound(compressor.get(), filtered.size()));
    data.resize(libdeflate_zlib_compress(compressor.get(), filtered.data(), filtered.size(),
                                         data.data(), data.size()));
    if (data.empty() || data.size() > 0x7fffffffu)
        return fail(reason, "cannot encode PNG: the picture does not compress into one chunk");

    bytes.clear();
    bytes.reserve(data.size() + 64);
    const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    bytes.insert(bytes.end(), signature, signature + 8);
    auto putU32 = [&bytes](std::uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    };
    auto chunk = [&](const char* type, const std::uint8_t* body, std::size_t size) {
        putU32(static_cast<std::uint32_t>(size));
        const std::size_t start = bytes.size();
        bytes.insert(bytes.end(), type, type + 4);
        if (size > 0)
            bytes.insert(bytes.end(), body, body + size);
        putU32(libdeflate_crc32(0, bytes.data() + start, bytes.size() - start));
    };
    std::uint8_t header[13] = {};
    for (int i = 0; i < 4; ++i) {
        header[i] = static_cast<std::uint8_t>(picture.width >> (24 - 8 * i));
        header[4 + i] = static_cast<std::uint8_t>(picture.height >> (24 - 8 * i));
    }
    header[8] = 8;                                // bits per channel
    header[9] = picture.channels == 4 ? 6 : 2;    // RGBA or RGB
    chunk("IHDR", header, sizeof header);
    chunk("IDAT", data.data(), data.size());
    chunk("IEND", nullptr, 0);
    return true;
}

bool writePngFile(const std::string& path, const PngPicture& picture, std::string* reason) {
    std::vector<std::uint8_t> bytes;
    return encodePng(picture, bytes, reason) && writeOutputFile(path, bytes, reason);
}

bool decodePng(std::span<const std::uint8_t> bytes, PngPicture& picture, std::string* reason) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        const std::string why = image.message;
        png_image_free(&image);
        return fail(reason, "not a readable PNG file: " + why);
    }
    image.format = PNG_FORMAT_RGBA;
    const std::uint64_t size = std::uint64_t(image.width) * image.height * 4ull;
    if (size > kMaxPngBytes) {
        png_image_free(&image);
        return fail(reason, "PNG picture of " + std::to_string(image.width) + " x " +
                                std::to_string(image.height) + " pixels is too large");
    }
    picture.width = image.width;
    picture.height = image.height;
    picture.channels = 4;
    picture.pixels.assign(static_cast<std::size_t>(size), 0);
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
