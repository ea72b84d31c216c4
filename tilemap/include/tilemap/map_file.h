#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "foundation/result.h"
#include "tilemap/tile_map.h"

// Reading a map file (.temf) into a plain description: its header, every
// image record with its cells, and what is wrong with it. Nothing is loaded
// and no image is read: TileMap::load applies a description, the
// command-line tool's map check reports on one.
//
// The file: u8 version (21), u8 width, u8 height, 8 x (u8 x, u8 y) player
// starts, 8 x (u8 x, u8 y) portals, u8 length + script name, u8 length +
// music name, 3 x u32 images in use per layer list, 3 x u32 use totals per
// layer list, then for each layer: u8 2, records {u8 1, u32 N, N name bytes,
// u32 C, C x (u8 column, u8 row)}; finally u8 3. Unknown bytes between
// records are skipped; records after the third layer are not read.

struct MapFileRecord {
    // Why a record's image is not read (ok: it is).
    enum class NameStatus { ok, beforeFirstLayer, longName, unsafeName };

    std::int32_t layer = -1; // -1: before the first layer marker
    std::string name;        // up to the first zero byte of the stored name
    NameStatus status = NameStatus::ok;
    std::uint32_t cellCount = 0;    // as written in the record
    std::uint32_t firstCell = 0;    // index of its first pair in MapFileDescription::cells
    std::uint32_t cellsPresent = 0; // pairs the file holds for it (fewer when it ends early)
    std::uint32_t cellsOutside = 0; // of those, pairs outside columns x rows
};

struct MapFileDescription {
    std::uint8_t version = 0; // not checked
    std::uint8_t columns = 0;
    std::uint8_t rows = 0;
    TilePos playerStarts[kStartCount] = {};
    TilePos portals[kPortalCount] = {};
    std::string scriptName; // at most 255 characters (the file's length byte)
    std::string musicName;
    // The two header triples as written: per layer the images in use and the
    // total of their cells.
    std::uint32_t imageCounts[kLayerCount] = {};
    std::uint32_t cellTotals[kLayerCount] = {};
    std::vector<MapFileRecord> records;
    std::vector<TilePos> cells; // every record's pairs, record after record
    bool endedEarly = false;    // the file ends before its end marker

    std::span<const TilePos> cellsOf(const MapFileRecord& record) const {
        return std::span<const TilePos>(cells).subspan(record.firstCell, record.cellsPresent);
    }
};

// Fails only when the bytes end inside the header; everything after it is
// described as far as it is valid (reads never pass the end).
Result parseMapFile(std::span<const std::uint8_t> bytes, MapFileDescription& description);

// <root>/temf/<name>.
std::string mapFilePath(const ContentRoot& root, const char* name);

// Reads and parses <root>/temf/<name>. Fails with the reason when the name
// is not a bare file name of at most 259 characters, the file cannot be read
// (larger than kMaxMapFileBytes included) or its header is incomplete.
// bytes, when given, gets the file's bytes.
Result readMapFile(const ContentRoot& root, const char* name, MapFileDescription& description,
                   std::vector<std::uint8_t>* bytes = nullptr);

// What a description and the images that could not be read add up to, as the
// one line naming what was skipped ("ends before its end marker; 2 cells
// outside the 3 x 3 map skipped"); empty when nothing was. cellsOutside counts
// the cells of records whose image was loaded.
struct MapLoadProblems {
    bool endedEarly = false;
    std::uint32_t recordsBeforeLayer = 0;
    std::uint32_t longNames = 0;
    std::uint32_t unsafeNames = 0;
    std::string firstUnsafeName;
    std::uint32_t unreadable = 0;
    std::string firstUnreadable;
    std::string firstUnreadableReason; // why it could not be read
    bool unreadableKept = false;       // their cells were kept
    std::uint64_t cellsOutside = 0;

    std::string text(std::uint32_t width, std::uint32_t height) const;
};
