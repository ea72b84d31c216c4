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
    forEachDrawnImage([](Image& image) { image.draw(); });
}
