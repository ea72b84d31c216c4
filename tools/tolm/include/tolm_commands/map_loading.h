#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/image_files.h"
#include "tilemap/tile_map.h"

// Loading a map file for a command, with what went wrong passed on.

namespace tolm {

struct MapLoad {
    bool loaded = false;
    // What the loader skipped or could not read (its debug.txt lines), each
    // already printed as one error line.
    std::vector<std::string> problems;
};

// "temf/<name>" for messages.
std::string mapShownName(const std::string& name);

// Loads temf/<name> into map with TileMap::load. Before the load the clock's
// frame tick is set to now, so that drawing right afterwards shows every
// image's first frame. Prints one error line for a map that cannot be read
// and one for each problem the loader reports.
// options default to the map editor's.
MapLoad loadMap(const ContentRoot& root, TileMap& map, const std::string& name,
                const LoaderOptions& options);
MapLoad loadMap(const ContentRoot& root, TileMap& map, const std::string& name);

// The files a loaded map was read from: temf/<name> and every image of its
// layers, as paths (for refusing an output that would overwrite one).
std::vector<std::string> mapInputFiles(const ContentRoot& root, TileMap& map,
                                       const std::string& name);

// The record of each image file that holds its pixels, by name: a map loaded
// with pixelsOncePerFile has one per file, in whichever layer named it first.
std::unordered_map<std::string, Image*> pixelHolders(TileMap& map);

} // namespace tolm
