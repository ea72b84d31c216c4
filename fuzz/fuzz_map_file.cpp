// Feeds arbitrary bytes to the map file parser, applies the description to a
// map, saves the map and loads what was saved. Any crash, sanitizer report,
// unbalanced use count or saved map that does not load back is a bug.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "fuzz_support.h"
#include "foundation/image_files.h"
#include "tilemap/map_file.h"
#include "tilemap/tile_map.h"

namespace {
std::int64_t unbalancedUses(TileMap& map) {
    std::int64_t uses = 0;
    for (std::uint32_t layer = 0; layer < kLayerCount; ++layer) {
        map.layerImages[layer].rewind();
        for (std::int32_t i = 0; i < map.layerImages[layer].count; ++i) {
            uses += map.layerImages[layer].current->image.useCount;
            map.layerImages[layer].next();
        }
        for (std::uint32_t column = 0; column < map.width; ++column)
            for (std::uint32_t row = 0; row < map.height; ++row)
                uses -= map.cell(layer, column, row) != &map.nullBrush ? 1 : 0;
    }
    return uses;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    makeFuzzImages();
    MapFileDescription file;
    if (!parseMapFile(std::span<const std::uint8_t>(data, size), file))
        return 0;
    // As the tools load (cells of unreadable images dropped) and as the map
    // editor does (kept under records of their names).
    LoaderOptions keeping = kMapEditorLoading;
    keeping.keepUnreadableImages = true;
    for (const LoaderOptions& options : {kMapEditorLoading, keeping}) {
        TileMap map;
        map.apply(fuzzRoot(), file, "input.temf", options);
        if (unbalancedUses(map) != 0)
            std::abort();
        map.characterNumber(map.width - 1, map.height - 1);
        if (map.save(fuzzRoot(), "output.temf")) {
            TileMap reloaded;
            if (!reloaded.load(fuzzRoot(), "output.temf", options) || reloaded.width != map.width ||
                reloaded.height != map.height || unbalancedUses(reloaded) != 0)
                std::abort();
            reloaded.unload();
        }
        map.unload();
    }
    return 0;
}
