#include "view_mapping.h"

#include <algorithm>
#include <cmath>

std::int32_t clientExtent(std::int32_t logical, double devicePixelRatio) {
    return std::max(1, static_cast<std::int32_t>(logical * devicePixelRatio));
}

std::int32_t clientPixel(double logical, double devicePixelRatio) {
    return static_cast<std::int32_t>(std::floor(logical * devicePixelRatio + 0.5));
}

ShownExtent shownExtent(const TileMap& map) {
    const std::uint32_t w = map.clientWidth == 0 ? 1 : map.clientWidth;
    const std::uint32_t h = map.clientHeight == 0 ? 1 : map.clientHeight;
    if (w > h)
        return {w / h * map.viewWidth, map.viewHeight};
    return {map.viewWidth, h / w * map.viewHeight};
}

WorldPoint clientToWorld(const TileMap& map, std::uint32_t x, std::uint32_t y) {
    const std::uint32_t w = map.clientWidth == 0 ? 1 : map.clientWidth;
    const std::uint32_t h = map.clientHeight == 0 ? 1 : map.clientHeight;
    const ShownExtent shown = shownExtent(map);
    return {shown.width * x / w + map.cameraX, shown.height - shown.height * y / h + map.cameraY};
}

namespace {

std::int32_t floorDiv32(std::uint32_t value) {
    const std::int64_t signedValue = static_cast<std::int32_t>(value);
    return static_cast<std::int32_t>(signedValue >= 0 ? signedValue / 32
                                                      : -((-signedValue + 31) / 32));
}

} // namespace

TileIndex tileOfWorld(const TileMap& map, WorldPoint world) {
    return {floorDiv32(world.x),
            static_cast<std::int32_t>(std::int64_t(map.height) - floorDiv32(world.y) - 1)};
}

ViewRect cursorRectAt(const TileMap& map, WorldPoint world, std::int32_t grow) {
    ViewRect rect;
    rect.left = static_cast<std::int32_t>((world.x & ~31u) - map.cameraX);
    rect.right = rect.left + 32;
    rect.bottom = static_cast<std::int32_t>((world.y & ~31u) - map.cameraY);
    rect.top = rect.bottom + 32;
    rect.left -= grow;
    rect.bottom -= grow;
    rect.right += grow;
    rect.top += grow;
    return rect;
}

bool scrollAxis(std::uint32_t& camera, std::int32_t step, std::uint32_t view, std::uint32_t world) {
    const std::int64_t limit = std::int64_t(world) - std::int64_t(view);
    const std::int64_t moved = std::clamp<std::int64_t>(
        std::int64_t(static_cast<std::int32_t>(camera)) + step, 0, std::max<std::int64_t>(limit, 0));
    const bool changed = static_cast<std::uint32_t>(moved) != camera;
    camera = static_cast<std::uint32_t>(moved);
    return changed;
}

void dragScroll(TileMap& map, std::int32_t lastX, std::int32_t lastY, std::int32_t x,
                std::int32_t y,
                const std::function<void(ScrollAxis axis, bool moved, std::int32_t step)>& scrolled) {
    if (map.viewWidth < map.worldWidth) {
        const bool moved = scrollAxis(map.cameraX, lastX - x, map.viewWidth, map.worldWidth);
        if (scrolled)
            scrolled(ScrollAxis::x, moved, x - lastX);
    }
    if (map.viewHeight < map.worldHeight) {
        const bool moved = scrollAxis(map.cameraY, y - lastY, map.viewHeight, map.worldHeight);
        if (scrolled)
            scrolled(ScrollAxis::y, moved, y - lastY);
    }
}

void wheelScroll(TileMap& map, double notches, std::int32_t cellsPerNotch, bool columns,
                 const std::function<void(ScrollAxis axis, bool moved, std::int32_t step)>& scrolled) {
    const double units = std::clamp(notches * cellsPerNotch * 32.0, -1e6, 1e6);
    const auto step = static_cast<std::int32_t>(std::lround(units));
    if (step == 0)
        return;
    if (columns) {
        if (map.viewWidth < map.worldWidth) {
            const bool moved = scrollAxis(map.cameraX, -step, map.viewWidth, map.worldWidth);
            if (scrolled)
                scrolled(ScrollAxis::x, moved, step);
        }
    } else if (map.viewHeight < map.worldHeight) {
        const bool moved = scrollAxis(map.cameraY, step, map.viewHeight, map.worldHeight);
        if (scrolled)
            scrolled(ScrollAxis::y, moved, step);
    }
}
