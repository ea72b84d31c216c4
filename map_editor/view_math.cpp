#include "view_math.h"

#include <cstdio>

std::vector<std::string> dragCamera(TileMap& map, std::int32_t lastX, std::int32_t lastY,
                                    std::int32_t x, std::int32_t y) {
    std::vector<std::string> texts;
    dragScroll(map, lastX, lastY, x, y, [&](ScrollAxis, bool, std::int32_t) {
        texts.push_back(cameraPositionText(map));
    });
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
