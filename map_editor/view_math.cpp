/*
 * Geometry and text for the map views: cells along a drag line, the zoom level and camera that
 * show the whole map, and the status line texts. strokeCells() gives the cells StrokeTool paints
 * between two pointer positions. wholeMapView() chooses the zoom from the view's base size and
 * centres the camera on the world. dragCamera() collects one camera text for each axis that
 * dragScroll() reports as scrolled.
 */
#include "map_editor_lib/view_math.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

std::vector<std::string> dragCamera(MapViewState& view, const TileMap& map, std::int32_t lastX,
                                    std::int32_t lastY, std::int32_t x, std::int32_t y) {
    std::vector<std::string> texts;
    dragScroll(view, map, lastX, lastY, x, y,
               [&](ScrollAxis, bool, std::int32_t) { texts.push_back(cameraPositionText(view)); });
    return texts;
}

std::vector<TileIndex> strokeCells(TileIndex from, TileIndex to) {
    // Bresenham's line over cells, in 64-bit steps so that no pair of
    // positions overflows.
    std::vector<TileIndex> cells;
    const std::int64_t dx = std::llabs(std::int64_t(to.column) - from.column);
    const std::int64_t dy = -std::llabs(std::int64_t(to.row) - from.row);
    const std::int32_t stepX = to.column > from.column ? 1 : -1;
    const std::int32_t stepY = to.row > from.row ? 1 : -1;
    // Traced from (0, 0) to (3, 1): dx 3, dy -1, error 2, giving (1, 0), (2, 1), (3, 1); equal
    // ends give an empty list.
    std::int64_t error = dx + dy;
    TileIndex cell = from;
    // A line needs one step per cell along its longer axis, so this many entries is enough.
    cells.reserve(static_cast<std::size_t>(std::max(dx, -dy)));
    while (cell.column != to.column || cell.row != to.row) {
        const std::int64_t twice = 2 * error;
        // Steps along the columns when the error allows, and along the rows when it allows; both
        // together make a diagonal step.
        if (twice >= dy) {
            error += dy;
            cell.column += stepX;
        }
        if (twice <= dx) {
            error += dx;
            cell.row += stepY;
        }
        cells.push_back(cell);
    }
    return cells;
}

WholeMapView wholeMapView(const TileMap& map, std::uint32_t clientWidth, std::uint32_t clientHeight,
                          std::uint32_t baseWidth, std::uint32_t baseHeight) {
    MapViewState state;
    state.clientWidth = clientWidth;
    state.clientHeight = clientHeight;
    WholeMapView whole;
    // Takes the first level, counting down from kMaxZoomLevel, whose view covers the whole world
    // on both axes; if none does, the loop ends at kMinZoomLevel.
    for (whole.level = kMaxZoomLevel; whole.level > kMinZoomLevel; --whole.level) {
        state.viewWidth = zoomedExtent(baseWidth, whole.level);
        state.viewHeight = zoomedExtent(baseHeight, whole.level);
        if (state.viewWidth >= map.worldWidth && state.viewHeight >= map.worldHeight)
            break;
    }
    // Recomputed because a loop that runs out stops at kMinZoomLevel without computing that
    // level's extents.
    state.viewWidth = zoomedExtent(baseWidth, whole.level);
    state.viewHeight = zoomedExtent(baseHeight, whole.level);
    const ShownExtent shown = shownExtent(state);
    // Halves rounded down, below the origin too.
    const auto half = [](std::int64_t value) {
        // Rounds toward minus infinity: 5 gives 2 and -5 gives -3.
        return static_cast<std::int32_t>(value >= 0 ? value / 2 : -((-value + 1) / 2));
    };
    // A shown area larger than the world gives a negative camera, which centres the world in the
    // view.
    whole.cameraX = half(std::int64_t(map.worldWidth) - shown.width);
    whole.cameraY = half(std::int64_t(map.worldHeight) - shown.height);
    return whole;
}

std::string mousePositionText(std::int32_t column, std::int32_t row) {
    char text[64];
    std::snprintf(text, sizeof text, "Mouse pos :(%d,%d)", column, row);
    return text;
}

std::string cameraPositionText(const MapViewState& view) {
    // A camera below the map's origin (a map smaller than the view, or
    // zoomed out past it) holds a negative value: its cell is negative too,
    // not a shifted two's complement.
    char text[64];
    std::snprintf(text, sizeof text, "Cam Pos: (%d,%d)",
                  static_cast<std::int32_t>(view.cameraX) >> 5,
                  static_cast<std::int32_t>(view.cameraY) >> 5);
    return text;
}

std::string characterNumberText(std::int32_t number) {
    char text[64];
    std::snprintf(text, sizeof text, "Charset #: %d", number);
    return text;
}
