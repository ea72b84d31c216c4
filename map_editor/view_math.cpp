#include "view_math.h"

#include <cstdio>

WorldPoint clientToWorld(const TileMap& map, std::uint32_t x, std::uint32_t y) {
    const std::uint32_t w = map.clientWidth == 0 ? 1 : map.clientWidth;
    const std::uint32_t h = map.clientHeight == 0 ? 1 : map.clientHeight;
    return {map.viewWidth * x / w + map.cameraX,
            map.viewHeight - map.viewHeight * y / h + map.cameraY};
}

TileIndex tileOfWorld(const TileMap& map, WorldPoint world) {
    return {static_cast<std::int32_t>(world.x >> 5),
            static_cast<std::int32_t>(map.height - (world.y >> 5) - 1)};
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

namespace {

// One axis of a drag: camera + step, kept within 0 .. world - view.
std::uint32_t scrollAxis(std::uint32_t camera, std::int32_t step, std::uint32_t view,
                         std::uint32_t world) {
    camera += static_cast<std::uint32_t>(step);
    if (static_cast<std::int32_t>(camera) < 0)
        camera = 0;
    if (camera + view > world)
        camera = world - view;
    return camera;
}

} // namespace

std::vector<std::string> dragCamera(TileMap& map, std::int32_t lastX, std::int32_t lastY,
                                    std::int32_t x, std::int32_t y) {
    std::vector<std::string> texts;
    // The map follows the pointer: x against the movement, y (upwards in the
    // view, downwards on screen) with it.
    if (map.viewWidth < map.worldWidth) {
        map.cameraX = scrollAxis(map.cameraX, lastX - x, map.viewWidth, map.worldWidth);
        texts.push_back(cameraPositionText(map));
    }
    if (map.viewHeight < map.worldHeight) {
        map.cameraY = scrollAxis(map.cameraY, y - lastY, map.viewHeight, map.worldHeight);
        texts.push_back(cameraPositionText(map));
    }
    return texts;
}

std::string mousePositionText(std::int32_t column, std::int32_t row) {
    char text[64];
    std::snprintf(text, sizeof text, "Mouse pos :(%d,%d)", column, row);
    return text;
}

std::string cameraPositionText(const TileMap& map) {
    char text[64];
    std::snprintf(text, sizeof text, "Cam Pos: (%d,%d)",
                  static_cast<std::int32_t>(map.cameraX >> 5),
                  static_cast<std::int32_t>(map.cameraY >> 5));
    return text;
}

std::string characterNumberText(std::int32_t number) {
    char text[64];
    std::snprintf(text, sizeof text, "Charset #: %d", number);
    return text;
}
