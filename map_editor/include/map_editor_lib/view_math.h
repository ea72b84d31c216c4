#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tilemap/tile_map.h"
#include "tilemap/view_mapping.h"
#include "foundation_gl/view_state.h"

// The editor's views' rules beyond the tile view's coordinate rules
// (view_mapping.h): drag texts and status line texts.

// One mouse move of a right-button drag from (lastX, lastY) to (x, y):
// scrolls the camera against the pointer along each axis on which the world
// is larger than the view, clamped to the world, and returns the "Cam Pos"
// texts to show (one per scrolling axis, written after that axis moved).
std::vector<std::string> dragCamera(MapViewState& view, const TileMap& map, std::int32_t lastX,
                                    std::int32_t lastY, std::int32_t x, std::int32_t y);

// The cells a drag paints between two successive pointer positions: the
// cells of the straight line from `from` to `to` (each step to one of the
// eight neighbouring cells, so a diagonal is a full diagonal), without
// `from` (painted by the previous position) and with `to`. Empty when both
// are the same cell.
std::vector<TileIndex> strokeCells(TileIndex from, TileIndex to);

// Whole Map: the largest zoom level at which the whole map fits a client of
// clientWidth x clientHeight pixels showing a base extent of baseWidth x
// baseHeight units (kMinZoomLevel when none does), and the camera that puts
// the map's middle in the middle of the view.
struct WholeMapView {
    int level = 0;
    std::int32_t cameraX = 0;
    std::int32_t cameraY = 0;
    bool operator==(const WholeMapView&) const = default;
};
WholeMapView wholeMapView(const TileMap& map, std::uint32_t clientWidth, std::uint32_t clientHeight,
                          std::uint32_t baseWidth, std::uint32_t baseHeight);

// Status line texts.
std::string mousePositionText(std::int32_t column, std::int32_t row);
std::string cameraPositionText(const MapViewState& view);
std::string characterNumberText(std::int32_t number);
