/*
 * Builds on-disk test content and reads results back. saveMap creates a map through TileMap,
 * selecting each image as the brush and then writing it into its cell before saving. readPicture
 * and pixelAt decode a PNG and index its pixels.
 */
#include "content_builder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "test_support.h"

void saveMap(const ContentRoot& root, const std::string& name, std::uint32_t columns,
             std::uint32_t rows, const std::vector<PlacedImage>& cells,
             const std::function<void(TileMap&)>& settings) {
    std::filesystem::create_directories(std::string(root.directory()) + "/temf");
    TileMap map;
    map.create(columns, rows);
    for (const PlacedImage& placed : cells) {
        // ASSERT_TRUE returns from saveMap on failure, so an image that can't be read stops the
        // build before anything is saved.
        ASSERT_TRUE(
            map.selectBrushImage(root, placed.image.c_str(), placed.layer, kMapEditorLoading))
            << placed.image;
        // setCell takes the brushImage that selectBrushImage just set, so the two calls must stay
        // in this order.
        map.setCell(placed.layer, placed.column, placed.row, map.brushImage);
    }
    if (settings)
        settings(map);
    ASSERT_TRUE(map.save(root, name.c_str())) << name;
    map.unload();
}

tolm::PngPicture readPicture(const std::string& path) {
    tolm::PngPicture picture;
    std::string reason;
    EXPECT_TRUE(tolm::readPngFile(path, picture, &reason)) << path << ": " << reason;
    return picture;
}

Rgb pixelAt(const tolm::PngPicture& picture, std::uint32_t x, std::uint32_t y) {
    // For a 10-wide RGBA picture, pixel (3, 2) starts at byte (2*10+3)*4 = 92; the byte after
    // blue, alpha, is skipped.
    const std::size_t at = (std::size_t(y) * picture.width + x) * picture.channels;
    return {picture.pixels[at], picture.pixels[at + 1], picture.pixels[at + 2]};
}
