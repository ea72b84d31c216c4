#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tolm_commands/png_file.h"
#include "test_support.h"
#include "tilemap/tile_map.h"

// Content for the tolm tests, made in the test process: bitmaps, and maps
// built and saved through TileMap in a test's content root.

struct PlacedImage {
    std::uint32_t layer = 0;
    std::uint32_t column = 0;
    std::uint32_t row = 0;
    std::string image; // engine name, teif\folder\file
};

// Builds a map of columns x rows with the images placed (each image is read
// from root), lets settings change it, and saves it as root's temf/<name>
// with TileMap::save.
void saveMap(const ContentRoot& root, const std::string& name, std::uint32_t columns,
             std::uint32_t rows, const std::vector<PlacedImage>& cells,
             const std::function<void(TileMap&)>& settings = {});

// Reads a PNG file as RGBA; fails the test when it cannot.
tolm::PngPicture readPicture(const std::string& path);
// The RGB of a pixel of an RGBA or RGB picture, y from the top.
Rgb pixelAt(const tolm::PngPicture& picture, std::uint32_t x, std::uint32_t y);
