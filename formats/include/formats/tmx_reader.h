#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "formats/tmx_map.h"

// Reading a TMX map (and the external tilesets it names) into its records,
// with everything a map of the engine cannot hold noted as a refusal.

// Largest TMX map or tileset file read.
constexpr std::size_t kMaxTmxFileBytes = 64u * 1024u * 1024u;

// One reason a TMX map cannot be taken as it is, with the file it is about.
struct TmxRefusal {
    std::string subject;
    std::string reason;
};

// Reads bytes, the TMX map named file (its folder is where its external
// tilesets' and images' relative names start), into map. What the engine's
// maps cannot hold (another orientation, tiles other than 32 x 32, an
// infinite map, more than 255 x 255 cells, object, image or group layers,
// layers drawn with opacity, offset or tint, layer data in an unknown
// encoding or compression) and names that are no numbers are appended to
// refusals, in the order met; reading goes on after them. A tileset that is
// cut from one picture, draws with an offset or cannot be read is marked so
// (its tiles are refused when a cell uses them). Layer data is kept to one
// value more than the layer's cells (at most 255 x 255 + 1), so that extra
// values can be noticed. False (with the refusal) when the bytes are not
// well-formed XML or not a TMX map.
bool readTmxMap(std::span<const std::uint8_t> bytes, const std::string& file, TmxMap& map,
                std::vector<TmxRefusal>& refusals);
