// The parts of the tile map that call GL: texture upload and drawing.

#include "map_textures.h"

#include <algorithm>

#include "tile_map.h"

void uploadTextures(TileMap& map, TextureOwner& owner, const LoaderOptions& options) {
    owner.deleteRetired();
    if (!map.loaded)
        return;
    owner.upload(map.nullBrush, options.keepPixels);
    for (ImageList& list : map.layerImages) {
        ImageNode* node = list.head;
        for (std::int32_t i = 0; i < list.count; ++i, node = node->next)
            owner.upload(node->image, options.keepPixels);
    }
}

void TileMap::render() {
    if (!loaded || gridWidth_ == 0 || gridHeight_ == 0)
        return;
    // The camera may sit below the origin (a map lower or narrower than the
    // view); it is a signed position. Visit the columns and rows (counted from
    // the bottom) that intersect the view, clipped to the grid.
    const std::int64_t cx = static_cast<std::int32_t>(cameraX);
    const std::int64_t cy = static_cast<std::int32_t>(cameraY);
    const std::int64_t firstColumn = std::max<std::int64_t>(0, cx >> 5);
    const std::int64_t endColumn = std::min<std::int64_t>(gridWidth_, (cx + viewWidth + 31) >> 5);
    const std::int64_t firstLine = std::max<std::int64_t>(0, cy >> 5);
    const std::int64_t endLine = std::min<std::int64_t>(gridHeight_, (cy + viewHeight + 31) >> 5);
    if (firstColumn >= endColumn || firstLine >= endLine)
        return;

    for (std::uint32_t layer = 0; layer < kLayerCount; ++layer) {
        if (!layerVisible[layer])
            continue;
        for (std::int64_t column = firstColumn; column < endColumn; ++column) {
            // Top row of the window first; line b from the bottom is row height-1-b.
            for (std::int64_t line = endLine - 1; line >= firstLine; --line) {
                const auto row = static_cast<std::uint32_t>(gridHeight_ - 1 - line);
                Image* image =
                    slotImages_[cells_[cellIndex(layer, static_cast<std::uint32_t>(column), row)]];
                // Empty cells show the Null Brush, which is fully transparent:
                // drawing it changes no pixel, and skipping it saves a draw
                // call per empty cell (most cells of most layers).
                if (image == &nullBrush)
                    continue;
                image->x = static_cast<std::int32_t>(kTileSize * column - cx);
                image->y = static_cast<std::int32_t>(kTileSize * line - cy);
                image->draw();
            }
        }
    }
}
