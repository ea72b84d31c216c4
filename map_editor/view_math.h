#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tile_map.h"
#include "view_mapping.h"
#include "view_state.h"

// The editor's views' rules beyond the tile view's coordinate rules
// (view_mapping.h): drag texts and status line texts.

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
