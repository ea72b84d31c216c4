#pragma once

#include <cstdint>
#include <vector>

#include "formats/tmx_map.h"

// Writes map as a TMX file: an orthogonal, finite map with its properties
// (in name order), its tilesets of image collections (each tile with its
// properties and image) and its tile layers as CSV, laid out attribute for
// attribute as the TMX editor of kTmxEditorVersion saves it. Names and values
// should be plain UTF-8 (isPlainUtf8): other bytes do not survive.
std::vector<std::uint8_t> writeTmxMap(const TmxMap& map);
