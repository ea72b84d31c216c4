/*
 * Computes, in client pixels, the straight runs that outline the loaded map and the boundaries
 * between its cells for a view. axesOf turns the view into a scale, a signed camera and a pixel
 * count for each axis, using shownExtent so that lines match the projection. Axis::firstPixelAt
 * maps a world position to the first pixel it reaches. addRun clips each line to the client and
 * drops it when nothing is left. mapEdgeRuns frames the map from outside its pixels, and
 * cellLineRuns adds the inner boundaries only when cells are drawn large enough.
 */
#include "tilemap/map_lines.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "tilemap/map_view_state.h"
#include "tilemap/tile_map.h"
#include "tilemap/view_mapping.h"

namespace {

// How view units along one axis land on client pixels: the client's pixels
// show `shown` units from the camera on.
struct Axis {
    double pixelsPerUnit;
    std::int64_t camera; // signed
    std::int32_t pixels; // client pixels along the axis

    // The first pixel whose centre lies at or beyond world position `world`
    // (where a quad starting there begins to cover pixels).
    std::int64_t firstPixelAt(std::int64_t world) const {
        // Example: at 0.5 pixels per unit with camera 0, world 32 gives ceil(16 - 0.5) = 16. Pixel
        // 16's centre lies at 33 units, the first at or beyond 32.
        return static_cast<std::int64_t>(
            std::ceil(static_cast<double>(world - camera) * pixelsPerUnit - 0.5));
    }
};

struct Axes {
    Axis x;
    Axis y;
};

Axes axesOf(const MapViewState& view) {
    const ShownExtent shown = shownExtent(view);
    // A zero client size counts as 1, as in shownExtent, so the scale stays finite.
    const std::int32_t w = view.clientWidth == 0 ? 1 : static_cast<std::int32_t>(view.clientWidth);
    const std::int32_t h =
        view.clientHeight == 0 ? 1 : static_cast<std::int32_t>(view.clientHeight);
    return {{double(w) / shown.width, static_cast<std::int32_t>(view.cameraX), w},
            {double(h) / shown.height, static_cast<std::int32_t>(view.cameraY), h}};
}

// Adds a run when any of it lies in the client (clipped to it).
void addRun(std::vector<PixelRun>& runs, bool vertical, std::int64_t at, std::int64_t from,
            std::int64_t to, const Axes& axes) {
    const std::int32_t across = vertical ? axes.x.pixels : axes.y.pixels;
    const std::int32_t along = vertical ? axes.y.pixels : axes.x.pixels;
    if (at < 0 || at >= across)
        return;
    from = std::max<std::int64_t>(from, 0);
    to = std::min<std::int64_t>(to, along - 1);
    if (from > to)
        return;
    runs.push_back({vertical, static_cast<std::int32_t>(at), static_cast<std::int32_t>(from),
                    static_cast<std::int32_t>(to)});
}

} // namespace

std::vector<PixelRun> mapEdgeRuns(const TileMap& map, const MapViewState& view) {
    std::vector<PixelRun> runs;
    if (!map.loaded || map.worldWidth == 0 || map.worldHeight == 0)
        return runs;
    const Axes axes = axesOf(view);
    // The outline sits on the pixel just before the first covered one and on the first pixel past
    // the map, framing the cells without covering them.
    const std::int64_t left = axes.x.firstPixelAt(0) - 1;
    const std::int64_t right = axes.x.firstPixelAt(map.worldWidth);
    const std::int64_t bottom = axes.y.firstPixelAt(0) - 1;
    const std::int64_t top = axes.y.firstPixelAt(map.worldHeight);
    addRun(runs, true, left, bottom, top, axes);
    addRun(runs, true, right, bottom, top, axes);
    addRun(runs, false, bottom, left, right, axes);
    addRun(runs, false, top, left, right, axes);
    return runs;
}

std::vector<PixelRun> cellLineRuns(const TileMap& map, const MapViewState& view,
                                   std::int32_t minimumCellPixels) {
    std::vector<PixelRun> runs;
    if (!map.loaded || map.width == 0 || map.height == 0)
        return runs;
    const Axes axes = axesOf(view);
    // Too-small cells give no lines at all. For example, 32 units at 0.25 pixels per unit is 8
    // pixels, so nothing is drawn for a minimum of 10.
    if (kTileSize * axes.x.pixelsPerUnit < minimumCellPixels ||
        kTileSize * axes.y.pixelsPerUnit < minimumCellPixels)
        return runs;
    const std::int64_t left = axes.x.firstPixelAt(0);
    const std::int64_t right = axes.x.firstPixelAt(map.worldWidth) - 1;
    const std::int64_t bottom = axes.y.firstPixelAt(0);
    const std::int64_t top = axes.y.firstPixelAt(map.worldHeight) - 1;
    // Only the boundaries within the client are visited: the cost follows
    // the window, not the map.
    const auto visible = [](const Axis& axis, std::uint32_t cells) {
        const double unitsPerPixel = 1.0 / axis.pixelsPerUnit;
        // Boundaries 0 and cells are the outline, so only 1 to cells - 1 are visited. floor and
        // ceil keep a boundary partly in view, and addRun drops any that land outside.
        const std::int64_t first = std::max<std::int64_t>(
            1, static_cast<std::int64_t>(std::floor(axis.camera / double(kTileSize))));
        const std::int64_t last = std::min<std::int64_t>(
            cells - 1, static_cast<std::int64_t>(std::ceil(
                           (axis.camera + axis.pixels * unitsPerPixel) / double(kTileSize))));
        return std::pair{first, last};
    };
    const auto [firstColumn, lastColumn] = visible(axes.x, map.width);
    for (std::int64_t column = firstColumn; column <= lastColumn; ++column)
        addRun(runs, true, axes.x.firstPixelAt(column * kTileSize), bottom, top, axes);
    const auto [firstLine, lastLine] = visible(axes.y, map.height);
    for (std::int64_t line = firstLine; line <= lastLine; ++line)
        addRun(runs, false, axes.y.firstPixelAt(line * kTileSize), left, right, axes);
    return runs;
}
