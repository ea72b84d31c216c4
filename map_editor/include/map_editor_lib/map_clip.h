#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "map_editor_lib/tool.h"
#include "tilemap/tile_map.h"

class TileMap;

// Cells copied from a map, all three layers, by image name: what Copy puts
// on the clipboard and Paste makes a stamp of. A cell holds 0 (empty: a
// paste leaves the map's cell as it is) or 1 + the index of its image's
// name in names.
struct MapClip {
    std::int32_t columns = 0;
    std::int32_t rows = 0;
    std::vector<std::string> names;
    // Per layer, column by column: cells[layer][column * rows + row].
    std::vector<std::uint32_t> cells[kLayerCount];

    bool empty() const { return columns <= 0 || rows <= 0; }
    std::uint32_t at(std::uint32_t layer, std::int32_t column, std::int32_t row) const {
        return cells[layer][static_cast<std::size_t>(column) * static_cast<std::size_t>(rows) +
                            static_cast<std::size_t>(row)];
    }
};

// The cells of rect inside the map (empty cells, on the Null Brush, as 0).
MapClip copyClip(const TileMap& map, const CellRect& rect);

// The clipboard's text of a clip, which parseClip reads back: a first line
// naming the format, the size, one "image" line per name, then per layer
// its rows, each row's cells separated by blanks. Lines end in LF.
std::string clipText(const MapClip& clip);
// Reads a clip's text (LF or CR LF lines). False, with the reason, for
// anything else: another program's text, a clip of more than 255 x 255
// cells, a cell naming no image.
bool parseClip(std::string_view text, MapClip& clip, std::string& reason);
