#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tilemap/map_view_state.h"
#include "tilemap/tile_map.h"

// The map's player starts and portals (its set-up) as markers over the map
// view: where each is drawn at the view's zoom, which one lies under the
// pointer, and the drawing itself.
//
// A marker outlines its cell, drawn at least kMarkerPixels a side around
// the cell's middle so that it stays visible and can be grabbed when the
// map is zoomed far out. A position outside the map (the set-up keeps any
// byte) is drawn on the nearest cell at the map's edge in kOutsideColour.

enum class MarkerKind { start, portal };

struct MarkerId {
    MarkerKind kind = MarkerKind::start;
    std::uint32_t index = 0; // 0 .. kStartCount - 1 or kPortalCount - 1
    bool operator==(const MarkerId&) const = default;
};

struct MapMarker {
    MarkerId id;
    TilePos at;
};

// Every start and portal of the map, in drawing order: the portals, then
// the starts over them (the last drawn is the first one a click finds).
std::vector<MapMarker> mapMarkers(const TileMap& map);
// The position a marker stands for in the map's set-up.
TilePos& markerPosition(TileMap& map, MarkerId id);
// What a marker shows: a start its number ("0" .. "7"), a portal "P" and
// its number; the set-up keeps no portal's destination, so its number
// stands for it.
std::string markerLabel(MarkerId id);

constexpr std::int32_t kMarkerPixels = 20;
struct MarkerColour {
    std::uint8_t r, g, b;
    bool operator==(const MarkerColour&) const = default;
};
constexpr MarkerColour kStartColour{0, 255, 255};
constexpr MarkerColour kPortalColour{255, 160, 0};
constexpr MarkerColour kOutsideColour{255, 0, 0};

// A marker's box in client pixels, y upwards from the client's bottom edge
// (as GL counts): columns left .. right - 1, rows bottom .. top - 1. It
// may reach beyond the client. outside: the position lies outside the map.
struct MarkerBox {
    std::int32_t left = 0;
    std::int32_t bottom = 0;
    std::int32_t right = 0;
    std::int32_t top = 0;
    bool outside = false;
    bool operator==(const MarkerBox&) const = default;
};
// Nothing useful without a map of at least one cell (a box of 0 size).
MarkerBox markerBox(const TileMap& map, const MapViewState& view, TilePos at);
MarkerColour markerColour(MarkerId id, bool outside);

// The marker drawn topmost whose grip lies under client pixel (x, y), y
// downwards as the pointer counts it. A marker's grip is the band of its
// box kMarkerGrip pixels wide along its edges (its ring): a press inside
// the ring is on the cell, which the tools paint as ever.
constexpr std::int32_t kMarkerGrip = 4;
std::optional<MarkerId> markerAt(const TileMap& map, const MapViewState& view,
                                 const std::vector<MapMarker>& markers, std::int32_t x,
                                 std::int32_t y);

// The cell a dragged marker lands on for the pointer over world point
// (column, row as tileOfWorld gives them): kept within the map.
TilePos markerCell(const TileMap& map, std::int32_t column, std::int32_t row);

// Draws the markers over what the view shows, in the current GL context
// set up for the view; leaves the projection and model-view as they were,
// texturing and blending off.
void drawMarkers(const TileMap& map, const MapViewState& view,
                 const std::vector<MapMarker>& markers);
