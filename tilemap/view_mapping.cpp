/*
 * Converts between client pixels, world units and tile cells for a scrolling, zooming map view,
 * and moves the view's camera. World y grows upwards from the camera while client y grows
 * downwards, so every y conversion flips against the shown height. shownExtent scales the longer
 * client axis by the client aspect ratio, and clientToWorld, clientCentreToWorld and zoomAbout all
 * scale through it. Several functions read the unsigned camera fields as signed 32-bit values,
 * because a zoom may leave a camera below the origin.
 */
#include "tilemap/view_mapping.h"

#include <algorithm>
#include <climits>
#include <cmath>

std::int32_t clientExtent(std::int32_t logical, double devicePixelRatio) {
    return std::max(1, static_cast<std::int32_t>(logical * devicePixelRatio));
}

// Rounds to the nearest device pixel, halves going upwards: 10.25 at ratio 2 is 20.5, and
// floor(21.0) gives 21; -0.25 at ratio 2 is -0.5, and floor(0.0) gives 0.
std::int32_t clientPixel(double logical, double devicePixelRatio) {
    return static_cast<std::int32_t>(std::floor(logical * devicePixelRatio + 0.5));
}

// Gives the world units the whole client shows. The shorter client axis shows the view extent, and
// the longer one is scaled by the aspect ratio, which is divided as integers first. An 800 x 300
// client gives 800 / 300 = 2, so twice viewWidth across; a 400 x 300 client gives 1, so exactly
// the view. A zero client size counts as 1, so nothing divides by zero.
ShownExtent shownExtent(const MapViewState& view) {
    const std::uint32_t w = view.clientWidth == 0 ? 1 : view.clientWidth;
    const std::uint32_t h = view.clientHeight == 0 ? 1 : view.clientHeight;
    if (w > h)
        return {w / h * view.viewWidth, view.viewHeight};
    return {view.viewWidth, h / w * view.viewHeight};
}

// Maps a client pixel's top-left corner to world units. x scales by shown width per client pixel,
// and y is flipped because client rows count down. With 200 x 100 shown in a 400 x 200 client and
// the camera at (10, 20), pixel (100, 50) gives x = 200*100/400 + 10 = 60 and y = 100 - 100*50/200
// + 20 = 95.
WorldPoint clientToWorld(const MapViewState& view, std::uint32_t x, std::uint32_t y) {
    const std::uint32_t w = view.clientWidth == 0 ? 1 : view.clientWidth;
    const std::uint32_t h = view.clientHeight == 0 ? 1 : view.clientHeight;
    const ShownExtent shown = shownExtent(view);
    return {shown.width * x / w + view.cameraX, shown.height - shown.height * y / h + view.cameraY};
}

// Works like clientToWorld but for the pixel's centre, computed in half pixels and in 64 bits so
// the doubled products do not wrap.
WorldPoint clientCentreToWorld(const MapViewState& view, std::uint32_t x, std::uint32_t y) {
    const std::uint64_t w = view.clientWidth == 0 ? 1 : view.clientWidth;
    const std::uint64_t h = view.clientHeight == 0 ? 1 : view.clientHeight;
    const ShownExtent shown = shownExtent(view);
    // Half pixels: the centre of pixel x is (2x + 1) / 2; y counts upwards
    // from the bottom edge, and the centre of row y lies 2h - 2y - 1 half
    // pixels above it (below the bottom edge for rows beyond it).
    const std::int64_t upward = std::int64_t(2 * h) - 2 * std::int64_t(y) - 1;
    // Division rounds towards zero for rows above the bottom edge and towards minus infinity below
    // it, so rows past the client still land below the camera. With h = 100 and a shown height of
    // 200, y = 0 gives upward 199 and a result of 199; y = 100 gives upward -1 and -(200 + 199) /
    // 200 = -1.
    const std::int64_t worldY =
        upward >= 0 ? std::int64_t(shown.height * std::uint64_t(upward) / (2 * h))
                    : -std::int64_t((shown.height * std::uint64_t(-upward) + 2 * h - 1) / (2 * h));
    // The signed y is added to the camera read as signed, then stored as unsigned, so a negative
    // world y wraps the way the camera fields do.
    return {static_cast<std::uint32_t>(shown.width * (2 * std::uint64_t(x) + 1) / (2 * w) +
                                       view.cameraX),
            static_cast<std::uint32_t>(worldY + static_cast<std::int32_t>(view.cameraY))};
}

namespace {

// Reads the unsigned value as signed 32-bit and divides by 32 rounding down, so world units just
// below the origin land in cell -1: 0xffffffff is -1, giving -((1 + 31) / 32) = -1, while 40 gives
// 1.
std::int32_t floorDiv32(std::uint32_t value) {
    const std::int64_t signedValue = static_cast<std::int32_t>(value);
    return static_cast<std::int32_t>(signedValue >= 0 ? signedValue / 32
                                                      : -((-signedValue + 31) / 32));
}

} // namespace

// Columns count right from world x 0; rows count down from the top, since world y grows upwards.
// With map.height 10, y in 0..31 is row 9, y in 288..319 is row 0, and y below 0 gives row 10.
TileIndex tileOfWorld(const TileMap& map, WorldPoint world) {
    return {floorDiv32(world.x),
            static_cast<std::int32_t>(std::int64_t(map.height) - floorDiv32(world.y) - 1)};
}

ViewRect cursorRectAt(const MapViewState& view, WorldPoint world, std::int32_t grow) {
    return cursorRectAt(view, world, ViewRect{grow, grow, grow, grow});
}

// Gives the tile's square in view coordinates, with bottom below top as in the world, widened by
// grow on each side; a negative grow narrows it.
ViewRect cursorRectAt(const MapViewState& view, WorldPoint world, const ViewRect& grow) {
    ViewRect rect;
    // Clearing the low five bits snaps to the tile's corner: world x 70 with camera 10 gives 64 -
    // 10 = 54, and right is 86. The unsigned difference read as signed gives negative edges for
    // tiles left of the camera.
    rect.left = static_cast<std::int32_t>((world.x & ~31u) - view.cameraX);
    rect.right = rect.left + 32;
    rect.bottom = static_cast<std::int32_t>((world.y & ~31u) - view.cameraY);
    rect.top = rect.bottom + 32;
    rect.left -= grow.left;
    rect.bottom -= grow.bottom;
    rect.right += grow.right;
    rect.top += grow.top;
    return rect;
}

// Returns whether the camera changed, so a step swallowed at an edge can be told apart from a real
// move.
bool scrollAxis(std::uint32_t& camera, std::int32_t step, std::uint32_t view, std::uint32_t world) {
    // A camera a zoom left beyond 0 .. world - view moves back towards it
    // but no further away.
    const std::int64_t limit = std::max<std::int64_t>(std::int64_t(world) - std::int64_t(view), 0);
    const std::int64_t now = static_cast<std::int32_t>(camera);
    // The lower bound is 0 unless the camera is already below it, and the upper bound is the limit
    // unless the camera is already above it. With world 1000 and view 400 the limit is 600; a
    // camera at 700 stays at 700 for a step of +50 but goes to 650 for a step of -50.
    const std::int64_t moved = std::clamp<std::int64_t>(now + step, std::min<std::int64_t>(now, 0),
                                                        std::max<std::int64_t>(limit, now));
    const bool changed = static_cast<std::uint32_t>(moved) != camera;
    camera = static_cast<std::uint32_t>(moved);
    return changed;
}

// Scrolls only the axes on which the world is larger than the view. The camera moves against the
// pointer horizontally (lastX - x) and with it vertically (y - lastY), because client y grows down
// while world y grows up; on both axes the content follows the pointer. scrolled, if set, hears
// each axis tried, whether it moved, and the pointer's own step.
void dragScroll(
    MapViewState& view, const TileMap& map, std::int32_t lastX, std::int32_t lastY, std::int32_t x,
    std::int32_t y,
    const std::function<void(ScrollAxis axis, bool moved, std::int32_t step)>& scrolled) {
    if (view.viewWidth < map.worldWidth) {
        const bool moved = scrollAxis(view.cameraX, lastX - x, view.viewWidth, map.worldWidth);
        if (scrolled)
            scrolled(ScrollAxis::x, moved, x - lastX);
    }
    if (view.viewHeight < map.worldHeight) {
        const bool moved = scrollAxis(view.cameraY, y - lastY, view.viewHeight, map.worldHeight);
        if (scrolled)
            scrolled(ScrollAxis::y, moved, y - lastY);
    }
}

void wheelScroll(
    MapViewState& view, const TileMap& map, double notches, std::int32_t cellsPerNotch,
    bool columns,
    const std::function<void(ScrollAxis axis, bool moved, std::int32_t step)>& scrolled) {
    // Cells become world units at 32 per cell, clamped to ±1e6 so the rounded step fits in 32
    // bits: 1.5 notches of 3 cells gives 144.
    const double units = std::clamp(notches * cellsPerNotch * 32.0, -1e6, 1e6);
    const auto step = static_cast<std::int32_t>(std::lround(units));
    // A wheel turn that rounds to no movement moves nothing and calls back nothing.
    if (step == 0)
        return;
    // For columns the step is negated for the camera, while scrolled still receives the step
    // unnegated.
    if (columns) {
        if (view.viewWidth < map.worldWidth) {
            const bool moved = scrollAxis(view.cameraX, -step, view.viewWidth, map.worldWidth);
            if (scrolled)
                scrolled(ScrollAxis::x, moved, step);
        }
    } else if (view.viewHeight < map.worldHeight) {
        const bool moved = scrollAxis(view.cameraY, step, view.viewHeight, map.worldHeight);
        if (scrolled)
            scrolled(ScrollAxis::y, moved, step);
    }
}

int clampZoomLevel(int level) {
    return std::clamp(level, kMinZoomLevel, kMaxZoomLevel);
}

std::uint32_t zoomedExtent(std::uint32_t base, int level) {
    // Any level a view's zoom range allows (a picture goes to 16x); the
    // shift stays defined.
    level = std::clamp(level, -16, 16);
    // Positive levels halve the extent once per level and negative ones double it: base 1024 gives
    // 256 at level 2 and 2048 at level -1.
    return level >= 0 ? base >> level : base << -level;
}

// Converts a pixel distance at a zoom level to world units. Levels at or below 0 multiply by
// 2^-level, saturating at the 32-bit limits. Positive levels divide by 2^level rounding down, so
// -5 at level 1 gives -(5 + 1) / 2 = -3 and 5 gives 2.
std::int32_t unitsOfPixels(std::int32_t pixels, int level) {
    level = clampZoomLevel(level);
    if (level <= 0)
        return static_cast<std::int32_t>(
            std::clamp<std::int64_t>(std::int64_t(pixels) << -level, INT32_MIN, INT32_MAX));
    const std::int32_t divisor = 1 << level;
    return pixels >= 0 ? pixels / divisor : -((-std::int64_t(pixels) + divisor - 1) / divisor);
}

namespace {

// The camera along one axis: kept in 0 .. world - view when the world is
// larger than the view, else `fits`.
std::uint32_t clampedAxis(std::int64_t camera, std::uint32_t view, std::uint32_t world,
                          std::int64_t fits) {
    if (view >= world)
        return static_cast<std::uint32_t>(fits);
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(camera, 0, std::int64_t(world) - view));
}

} // namespace

// When the view covers the whole world width, the camera sits at 0, so the map's left edge meets
// the view's. For height it sits at worldHeight - viewHeight, which is below 0 when read as
// signed; this puts the map's top at the view's top.
void clampCamera(MapViewState& view, const TileMap& map) {
    view.cameraX =
        clampedAxis(static_cast<std::int32_t>(view.cameraX), view.viewWidth, map.worldWidth, 0);
    view.cameraY = clampedAxis(static_cast<std::int32_t>(view.cameraY), view.viewHeight,
                               map.worldHeight, std::int64_t(map.worldHeight) - view.viewHeight);
}

namespace {

// The camera along one axis after a zoom, as far as holding the pointer's
// point asks, so long as at least one cell of the map stays in view.
std::uint32_t zoomedAxis(std::int64_t camera, std::uint32_t view, std::uint32_t world) {
    // The camera may go up to one tile short of the world's far end and down to one tile short of
    // showing nothing, so at least kTileSize units of the world stay in view. low is capped at
    // high so the range is never empty.
    const std::int64_t high = std::int64_t(world) - kTileSize;
    const std::int64_t low = std::min<std::int64_t>(std::int64_t(kTileSize) - view, high);
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(camera, low, high));
}

} // namespace

// Sets a new view size while keeping the world point under client pixel (x, y) under it. The point
// is found with the old shown extent, and the camera is solved back from it with the new one. With
// 800 units shown across 400 pixels, x = 100 and camera 0, the point is 200; after halving to 400
// shown, cameraX = 200 - 100 = 100.
void zoomAbout(MapViewState& view, const TileMap& map, std::uint32_t viewWidth,
               std::uint32_t viewHeight, std::uint32_t x, std::uint32_t y) {
    const std::int64_t w = view.clientWidth == 0 ? 1 : view.clientWidth;
    const std::int64_t h = view.clientHeight == 0 ? 1 : view.clientHeight;
    const ShownExtent before = shownExtent(view);
    // The world point under the pointer, signed (the camera may sit below
    // the origin).
    const std::int64_t worldX =
        before.width * std::int64_t(x) / w + static_cast<std::int32_t>(view.cameraX);
    const std::int64_t worldY = before.height - before.height * std::int64_t(y) / h +
                                static_cast<std::int32_t>(view.cameraY);
    view.viewWidth = viewWidth;
    view.viewHeight = viewHeight;
    const ShownExtent after = shownExtent(view);
    const std::int64_t cameraX = worldX - after.width * std::int64_t(x) / w;
    const std::int64_t cameraY = worldY - (after.height - after.height * std::int64_t(y) / h);
    // The solved camera is limited by zoomedAxis rather than clampCamera, so the view may run past
    // the world's edges.
    view.cameraX = zoomedAxis(cameraX, view.viewWidth, map.worldWidth);
    view.cameraY = zoomedAxis(cameraY, view.viewHeight, map.worldHeight);
}
