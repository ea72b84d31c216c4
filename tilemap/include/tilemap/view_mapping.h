#pragma once

#include <cstdint>
#include <functional>

#include "tilemap/map_view_state.h"
#include "tilemap/tile_map.h"

// The tile views' coordinate rules as plain functions over numbers, a
// view's state (client size, view extent, camera: map_view_state.h) and the
// map's world extent. The
// tile view (tilemap/gui/tile_view.h) calls them; tests call them with
// numbers.
//
// Client pixels are device pixels (y downwards): on a scaled display a
// window of w x h logical pixels has a client of clientExtent(w, ratio) x
// clientExtent(h, ratio) pixels, and a pointer at logical (x, y) is over
// client pixel clientPixel(x, ratio), clientPixel(y, ratio). World positions
// are unsigned 32-bit values as the engine computes them: products and sums
// wrap, divisions truncate, shifts are logical; callers read columns and
// rows as signed.

// Client pixels along one side of a window of `logical` pixels at a device
// pixel ratio (fractions dropped; at least 1).
std::int32_t clientExtent(std::int32_t logical, double devicePixelRatio);
// The client pixel under a pointer coordinate given in logical pixels
// (rounded to the nearest pixel, so that a position a platform reports as
// device pixel / ratio maps back onto that pixel).
std::int32_t clientPixel(double logical, double devicePixelRatio);

// The world extent the whole client shows: the view extent widened along
// the client's longer side as the projection is (projectionExtent,
// view_state.h): q = width / height (integer division) times the view's
// width when the client is wider than high, else q = height / width times
// its height. A client size of 0 is taken as 1.
struct ShownExtent {
    std::uint32_t width;
    std::uint32_t height;
};
ShownExtent shownExtent(const MapViewState& view);

// World position of client point (x, y): the client maps onto the shown
// extent (so a window at least twice as wide as high maps onto 1280 x 480
// units, not 640 x 480), y upwards from the bottom edge.
struct WorldPoint {
    std::uint32_t x;
    std::uint32_t y;
};
WorldPoint clientToWorld(const MapViewState& view, std::uint32_t x, std::uint32_t y);
// The world point under the centre of client pixel (x, y): where the
// picture shows that pixel. A zoomed-out view draws a cell over a pixel or
// two, and the pixel's centre (not its corner) says which cell the person
// points at.
WorldPoint clientCentreToWorld(const MapViewState& view, std::uint32_t x, std::uint32_t y);

// The cell under a world point: columns and rows as signed numbers (the
// world point read as signed, rounded down), so that a point below, above
// or beside the map gives the neighbouring rows and columns outside it
// rather than wrapped values.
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
ViewRect cursorRectAt(const MapViewState& view, WorldPoint world, std::int32_t grow);
// The same widened by grow's units on each side (a footprint of cells that
// is not a square around the tile).
ViewRect cursorRectAt(const MapViewState& view, WorldPoint world, const ViewRect& grow);

// One axis of a drag: camera + step (the camera read as signed), kept within
// 0 .. world - view (a camera already beyond that range, as a zoom may leave
// it, moves back towards it but not further away). True when the camera
// changed.
bool scrollAxis(std::uint32_t& camera, std::int32_t step, std::uint32_t view, std::uint32_t world);

// One pointer move of a right-button drag from (lastX, lastY) to (x, y) in
// client pixels (taken as world units): the map follows the pointer, x
// against the movement, y (upwards in the view, downwards on screen) with
// it. Only the axes along which the world is larger than the view scroll;
// after each of them (x first) scrolled is called with the axis, whether
// the camera changed and the pointer's step along it (x - lastX, y - lastY).
enum class ScrollAxis { x, y };
void dragScroll(
    MapViewState& view, const TileMap& map, std::int32_t lastX, std::int32_t lastY, std::int32_t x,
    std::int32_t y,
    const std::function<void(ScrollAxis axis, bool moved, std::int32_t step)>& scrolled);

// One turn of the wheel: `notches` notches (positive: away from the user,
// fractions from fine-grained wheels kept) of `cellsPerNotch` cells each
// scroll the rows (up the map for a positive turn) or, with `columns`, the
// columns (left for a positive turn). Clamped as a drag is, and only along
// an axis on which the world is larger than the view; scrolled is called
// as dragScroll calls it, with the step a drag moving the camera as far
// would have (x against the camera, y with it).
void wheelScroll(
    MapViewState& view, const TileMap& map, double notches, std::int32_t cellsPerNotch,
    bool columns,
    const std::function<void(ScrollAxis axis, bool moved, std::int32_t step)>& scrolled);

// Zoom: at level n a view shows its base extent scaled by 2^-n, so that
// cells are drawn 2^n times as large as at level 0 (the views' own picture).
// From 1/32 (a 255 x 255 map, 8,160 units square, wholly within the
// 20,480 x 15,360 units of the map view) to 4x.
constexpr int kMinZoomLevel = -5;
constexpr int kMaxZoomLevel = 2;
int clampZoomLevel(int level);
// One side of the view extent at a zoom level: base * 2^-level (rounded
// down; levels beyond +-16 count as +-16).
std::uint32_t zoomedExtent(std::uint32_t base, int level);
// A distance of `pixels` client pixels as world units at a zoom level
// (pixels * 2^-level, rounded down), as drags and the wheel move the map.
std::int32_t unitsOfPixels(std::int32_t pixels, int level);

// Keeps the camera within the world along each axis on which the world is
// larger than the view (0 .. world - view). Along an axis the view covers
// wholly, the map hangs from the view's left and top edges, as create puts
// it (x 0, y world - view).
void clampCamera(MapViewState& view, const TileMap& map);

// A new view extent for the map (a zoom): the camera moves so that the
// world point under client pixel (x, y) stays under it, at every zoom and
// whatever the map's size, so long as at least one cell of the map stays in
// view (a point beside the map is held only so far). The map may then lie
// partly outside the view, or the view partly beside the map; drags and the
// wheel move such a camera back towards 0 .. world - view, not further out.
void zoomAbout(MapViewState& view, const TileMap& map, std::uint32_t viewWidth,
               std::uint32_t viewHeight, std::uint32_t x, std::uint32_t y);
