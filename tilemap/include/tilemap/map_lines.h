#pragma once

#include <cstdint>
#include <vector>

class TileMap;
struct MapViewState;

// The lines the map view draws over a map: its outer edge, always, so that
// a map shows where it ends even where its cells are black, and on request
// the lines between its cells. They are worked out in client pixels from
// the view's client size, view extent and camera (map_view_state.h), so that each
// line is exactly one pixel wide whatever the zoom and the window's shape.

// A run of client pixels, y upwards from the client's bottom edge (as GL
// counts): a vertical run covers column `at`, rows `from` to `to`; a
// horizontal one covers row `at`, columns `from` to `to` (both inclusive).
struct PixelRun {
    bool vertical = false;
    std::int32_t at = 0;
    std::int32_t from = 0;
    std::int32_t to = 0;
    bool operator==(const PixelRun&) const = default;
};

// The pixels just outside the map's cells on each side (left, right, bottom,
// top), as far as they lie in the client; the corners are closed. Nothing
// when no map is loaded.
std::vector<PixelRun> mapEdgeRuns(const TileMap& map, const MapViewState& view);

// The first pixel column (row) of each cell but the leftmost column (bottom
// row) of cells, spanning the map's cells, as far as they lie in the client.
// Nothing when a cell is drawn less than minimumCellPixels wide or high (the
// lines would cover the map) or when no map is loaded.
std::vector<PixelRun> cellLineRuns(const TileMap& map, const MapViewState& view,
                                   std::int32_t minimumCellPixels = 4);

// Colours of the lines (opaque).
struct LineColour {
    std::uint8_t r, g, b;
};
constexpr LineColour kMapEdgeColour{128, 128, 128};
constexpr LineColour kCellLineColour{80, 80, 80};
