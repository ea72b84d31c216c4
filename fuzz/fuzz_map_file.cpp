// Feeds arbitrary bytes to the map file parser, then loads the same bytes as
// a map and saves it again. Any crash, sanitizer report, unbalanced use count
// or a saved map that does not load is a bug.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "fuzz_support.h"
#include "map_file.h"
#include "tile_map.h"

namespace {
void makeImages() {
    // A few real images for records to name: teif\f\a.bmp, teif\f\b.bmp.
    static bool made = false;
    if (made)
        return;
    made = true;
    static const std::uint8_t bitmap[] = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  40,
                                          0,   0,   0,  1, 0, 0, 0, 1, 0, 0, 0,  1, 0, 24, 0,
                                          0,   0,   0,  0, 0, 0, 0, 0, 0, 0, 0,  0, 0, 0,  0,
                                          0,   0,   0,  0, 0, 0, 0, 0, 0, 9, 9,  9, 0};
    makeFuzzFolder("teif/f");
    writeFuzzInput("teif/f/a.bmp", bitmap, sizeof bitmap);
    writeFuzzInput("teif/f/b.bmp", bitmap, sizeof bitmap);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    makeImages();
    MapFileDescription description;
    if (!parseMapFile(std::span<const std::uint8_t>(data, size), description))
        return 0;
    writeFuzzInput("temf/input.temf", data, size);
    TileMap map;
    if (!map.load("input.temf", kMapEditorLoading))
        std::abort(); // the parse accepted what the load refused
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
    if (uses != 0)
        std::abort();
    map.characterNumber(map.width - 1, map.height - 1);
    if (map.save("output.temf")) {
        TileMap reloaded;
        if (!reloaded.load("output.temf", kMapEditorLoading) || reloaded.width != map.width ||
            reloaded.height != map.height)
            std::abort();
        reloaded.unload();
    }
    map.unload();
    return 0;
}
