#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tile_map.h"
#include "view_state.h"

// The views' coordinate rules as plain functions over a TileMap's recorded
// client size, view extent, camera and world extent. All positions are
// unsigned 32-bit values as the engine computes them: products and sums wrap,
// divisions truncate, shifts are logical; callers read columns and rows as
// signed.

// World position of client point (x, y) (y downwards).
struct WorldPoint {
    std::uint32_t x;
    std::uint32_t y;
};
WorldPoint clientToWorld(const TileMap& map, std::uint32_t x, std::uint32_t y);

struct TileIndex {
    std::int32_t column;
    std::int32_t row;
};
TileIndex tileOfWorld(const TileMap& map, WorldPoint world);

// The rectangle a click would change, in view units: the tile under world
// rounded to 32 units minus the camera, widened by grow units on each side
// (32 for the 3x3 brush, 64 for 5x5).
struct ViewRect {
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
    bool operator==(const ViewRect&) const = default;
};
ViewRect cursorRectAt(const TileMap& map, WorldPoint world, std::int32_t grow);

// One mouse move of a right-button drag from (lastX, lastY) to (x, y):
// scrolls the camera against the pointer along each axis on which the world
// is larger than the view, clamped to the world, and returns the "Cam Pos"
// texts to show (one per scrolling axis, written after that axis moved).
std::vector<std::string> dragCamera(TileMap& map, std::int32_t lastX, std::int32_t lastY,
                                    std::int32_t x, std::int32_t y);

// Status line texts.
std::string mousePositionText(std::int32_t column, std::int32_t row);
std::string cameraPositionText(const TileMap& map);
std::string characterNumberText(std::int32_t number);
