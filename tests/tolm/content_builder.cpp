#include "content_builder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "test_support.h"

std::vector<std::uint8_t>
bitmapBytes(std::uint32_t width, std::uint32_t height,
            const std::function<Rgb(std::uint32_t, std::uint32_t)>& pixel) {
    const std::uint32_t rowBytes = (3 * width + 3) & ~3u;
    const std::uint32_t dataBytes = rowBytes * height;
    std::vector<std::uint8_t> bytes;
    auto u16 = [&bytes](std::uint32_t v) {
        bytes.push_back(std::uint8_t(v));
        bytes.push_back(std::uint8_t(v >> 8));
    };
    auto u32 = [&](std::uint32_t v) {
        u16(v & 0xffff);
        u16(v >> 16);
    };
    bytes.push_back('B');
    bytes.push_back('M');
    u32(54 + dataBytes);
    u32(0);
    u32(54);
    u32(40);
    u32(width);
    u32(height);
    u16(1);
    u16(24);
    u32(0);
    u32(dataBytes);
    u32(2835);
    u32(2835);
    u32(0);
    u32(0);
    for (std::uint32_t line = 0; line < height; ++line) { // bottom row first
        const std::uint32_t y = height - 1 - line;
        for (std::uint32_t x = 0; x < width; ++x) {
            const Rgb colour = pixel(x, y);
            bytes.push_back(colour.b);
            bytes.push_back(colour.g);
            bytes.push_back(colour.r);
        }
        for (std::uint32_t pad = 3 * width; pad < rowBytes; ++pad)
            bytes.push_back(0);
    }
    return bytes;
}

void writeSolidBitmap(const std::string& path, std::uint32_t width, std::uint32_t height,
                      Rgb colour) {
    writeBytes(path, bitmapBytes(width, height,
                                 [colour](std::uint32_t, std::uint32_t) { return colour; }));
}

void saveMap(const std::string& name, std::uint32_t columns, std::uint32_t rows,
             const std::vector<PlacedImage>& cells, const std::function<void(TileMap&)>& settings) {
    std::filesystem::create_directories(std::string(startDirectory) + "/temf");
    TileMap map;
    map.viewWidth = 640;
    map.viewHeight = 480;
    map.create(columns, rows);
    for (const PlacedImage& placed : cells) {
        ASSERT_TRUE(map.selectBrushImage(placed.image.c_str(), placed.layer)) << placed.image;
        map.setCell(placed.layer, placed.column, placed.row, map.brushImage);
    }
    if (settings)
        settings(map);
    ASSERT_TRUE(map.save(name.c_str())) << name;
    map.unload();
}

tolm::PngPicture readPicture(const std::string& path) {
    tolm::PngPicture picture;
    std::string reason;
    EXPECT_TRUE(tolm::readPngFile(path, picture, &reason)) << path << ": " << reason;
    return picture;
}

Rgb pixelAt(const tolm::PngPicture& picture, std::uint32_t x, std::uint32_t y) {
    const std::size_t at = (std::size_t(y) * picture.width + x) * picture.channels;
    return {picture.pixels[at], picture.pixels[at + 1], picture.pixels[at + 2]};
}
