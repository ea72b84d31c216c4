#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// PNG files through libpng: 8-bit RGB or RGBA pictures, rows top-down.

namespace tolm {

struct PngPicture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t channels = 4;       // 3 (RGB) or 4 (RGBA)
    std::vector<std::uint8_t> pixels; // width * height * channels bytes, top row first
};

// Largest picture decodePng accepts (bytes of decoded RGBA).
constexpr std::uint64_t kMaxPngBytes = 512ull * 1024ull * 1024ull;

// Encodes picture as PNG bytes; false with the reason when it cannot.
bool encodePng(const PngPicture& picture, std::vector<std::uint8_t>& bytes,
               std::string* reason = nullptr);
// Encodes and writes with writeOutputFile ("-" is standard output; a regular
// file is replaced atomically, the previous file surviving a failure).
bool writePngFile(const std::string& path, const PngPicture& picture,
                  std::string* reason = nullptr);
// Decodes any PNG into 8-bit RGBA (channels = 4); false with the reason for a
// damaged file or one larger than kMaxPngBytes decoded.
bool decodePng(std::span<const std::uint8_t> bytes, PngPicture& picture,
               std::string* reason = nullptr);
bool readPngFile(const std::string& path, PngPicture& picture, std::string* reason = nullptr);

} // namespace tolm
