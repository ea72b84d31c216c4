// The map file (.temf): sizes, settings, two per-layer totals, then per layer
// one record per image with its relative name and its cells.
//
//   u8 version (21), u8 width, u8 height, 8 x (u8 x, u8 y) player starts,
//   8 x (u8 x, u8 y) portals, u8 length + script name, u8 length + music name,
//   3 x u32 images in use per layer list, 3 x u32 use totals per layer list,
//   then for each layer: u8 2, records {u8 1, u32 N, N name bytes, u32 C,
//   C x (u8 column, u8 row)}; finally u8 3.
//
// Records of a layer come in the order of each name's first cell in column
// order (column 0 rows 0..height-1, then column 1...), the cells of a record
// in that same order. Cells on the "Null Brush" image are not written.

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "byte_io.h"
#include "image_folders.h"
#include "tile_map.h"

namespace {

constexpr std::uint8_t kRecordMarker = 1;
constexpr std::uint8_t kLayerMarker = 2;
constexpr std::uint8_t kEndMarker = 3;
constexpr std::uint32_t kEmptyClass = UINT32_MAX;
constexpr std::size_t kMaxShortName = 255; // script and music names carry a length byte

// A name the file dialogs return: no folder part, not "." or "..".
bool isBareFileName(const char* name) {
    return name != nullptr && name[0] != '\0' && std::strlen(name) < kPathSize &&
           std::strpbrk(name, "/\\") == nullptr && std::strcmp(name, ".") != 0 &&
           std::strcmp(name, "..") != 0;
}

std::string mapPath(const char* name) {
    return pathInStartDirectory((std::string("temf\\") + (name == nullptr ? "" : name)).c_str());
}

void writeShortName(ByteWriter& writer, const char* name) {
    // A longer name is cut so that its length still fits the length byte.
    const std::size_t length = std::min(std::strlen(name), kMaxShortName);
    writer.writeU8(static_cast<std::uint8_t>(length));
    writer.writeBytes(name, length);
}

bool readShortName(ByteReader& reader, char* destination) {
    const std::uint8_t length = reader.readU8();
    char buffer[kMaxShortName + 1] = {};
    if (!reader.readBytes(buffer, length))
        return false;
    buffer[length] = '\0';
    copyName(destination, kPathSize, buffer);
    return true;
}

// What a damaged file made load skip; reported as one debug.txt line.
struct LoadProblems {
    bool endedEarly = false;
    std::uint32_t recordsBeforeLayer = 0;
    std::uint32_t longNames = 0;
    std::uint32_t unsafeNames = 0;
    std::string firstUnsafeName;
    std::uint32_t unreadable = 0;
    std::string firstUnreadable;
    std::uint64_t cellsOutside = 0;

    void report(const std::string& path, std::uint32_t width, std::uint32_t height) const {
        std::string text;
        auto add = [&text](const std::string& part) { text += (text.empty() ? "" : "; ") + part; };
        if (endedEarly)
            add("ends before its end marker");
        if (recordsBeforeLayer != 0)
            add(std::to_string(recordsBeforeLayer) +
                " image records before the first layer marker skipped");
        if (longNames != 0)
            add(std::to_string(longNames) + " image names longer than 259 characters skipped");
        if (unsafeNames != 0)
            add(std::to_string(unsafeNames) +
                " image names leaving the start directory not read (first: " + firstUnsafeName +
                ")");
        if (unreadable != 0)
            add(std::to_string(unreadable) +
                " image records name a file that could not be read (first: " + firstUnreadable +
                ")");
        if (cellsOutside != 0)
            add(std::to_string(cellsOutside) + " cells outside the " + std::to_string(width) +
                " x " + std::to_string(height) + " map skipped");
        if (!text.empty())
            DebugLog("Map file %s: %s", path.c_str(), text.c_str());
    }
};

} // namespace

bool TileMap::save(const char* name) {
    if (!loaded)
        return false;
    const std::string path = mapPath(name);
    bool written = false;
    if (isBareFileName(name)) {
        std::vector<std::uint8_t> bytes;
        writeMapFile(bytes);
        written = writeFileAtomically(path, bytes);
    }
    if (!written) {
        DebugLog("Couldnt save file : %s", path.c_str());
        return false;
    }
    copyName(fileName, kPathSize, name);
    return true;
}

void TileMap::writeMapFile(std::vector<std::uint8_t>& bytes) {
    ByteWriter writer;
    const std::size_t cellsPerLayer = std::size_t(gridWidth_) * gridHeight_;
    writer.bytes().reserve(64 + 2 * kMaxShortName + kLayerCount * 2 * cellsPerLayer);

    writer.writeU8(kMapFileVersion);
    writer.writeU8(static_cast<std::uint8_t>(width));
    writer.writeU8(static_cast<std::uint8_t>(height));
    for (const TilePos& start : playerStarts) {
        writer.writeU8(start.x);
        writer.writeU8(start.y);
    }
    for (const TilePos& portal : portals) {
        writer.writeU8(portal.x);
        writer.writeU8(portal.y);
    }
    writeShortName(writer, scriptName);
    writeShortName(writer, musicName);

    // The two header triples come from the layer lists.
    for (ImageList& list : layerImages) {
        std::uint32_t inUse = 0;
        list.rewind();
        for (std::int32_t i = 0; i < list.count; ++i) {
            inUse += list.current->image.useCount != 0;
            list.next();
        }
        writer.writeU32LE(inUse);
    }
    for (ImageList& list : layerImages) {
        std::uint32_t uses = 0;
        list.rewind();
        for (std::int32_t i = 0; i < list.count; ++i) {
            uses += static_cast<std::uint32_t>(list.current->image.useCount);
            list.next();
        }
        writer.writeU32LE(uses);
    }

    // The records come from the cells: group them by name in one pass over
    // the layer (a counting sort on the name classes of the cells' slots).
    std::vector<std::uint32_t> cellCount(nameClassCount_);
    std::vector<std::uint32_t> firstSlot(nameClassCount_);
    std::vector<std::uint32_t> offset(nameClassCount_);
    std::vector<std::uint32_t> order;
    std::vector<std::uint8_t> positions(2 * cellsPerLayer);
    for (std::uint32_t layer = 0; layer < kLayerCount; ++layer) {
        writer.writeU8(kLayerMarker);
        if (cellsPerLayer == 0)
            continue;
        const std::uint32_t* cells = &cells_[cellIndex(layer, 0, 0)];
        std::fill(cellCount.begin(), cellCount.end(), 0);
        order.clear();
        for (std::size_t i = 0; i < cellsPerLayer; ++i) {
            const std::uint32_t name = slotNames_[cells[i]];
            if (name == kEmptyClass)
                continue;
            if (cellCount[name]++ == 0) {
                order.push_back(name);
                firstSlot[name] = cells[i];
            }
        }
        std::uint32_t next = 0;
        for (std::uint32_t name : order) {
            offset[name] = next;
            next += cellCount[name];
        }
        std::size_t i = 0;
        for (std::uint32_t column = 0; column < gridWidth_; ++column) {
            for (std::uint32_t row = 0; row < gridHeight_; ++row, ++i) {
                const std::uint32_t name = slotNames_[cells[i]];
                if (name == kEmptyClass)
                    continue;
                std::uint8_t* position = &positions[2 * std::size_t(offset[name]++)];
                position[0] = static_cast<std::uint8_t>(column);
                position[1] = static_cast<std::uint8_t>(row);
            }
        }
        for (std::uint32_t name : order) {
            const char* text = slotImages_[firstSlot[name]]->name;
            const std::size_t length = std::strlen(text);
            const std::uint32_t count = cellCount[name];
            writer.writeU8(kRecordMarker);
            writer.writeU32LE(static_cast<std::uint32_t>(length));
            writer.writeBytes(text, length);
            writer.writeU32LE(count);
            // offset[name] now points past the record's cells.
            writer.writeBytes(&positions[2 * std::size_t(offset[name] - count)],
                              2 * std::size_t(count));
        }
    }
    writer.writeU8(kEndMarker);
    bytes = std::move(writer.bytes());
}

bool TileMap::load(const char* name, MapFileReport* report) {
    unload();
    const std::string path = mapPath(name);
    auto fail = [&path](const std::string& reason) {
        DebugLog("Couldn't load file");
        DebugLog("Map file %s: %s", path.c_str(), reason.c_str());
        return false;
    };
    if (!isBareFileName(name))
        return fail("not a bare file name of at most 259 characters");
    std::string reason;
    const auto contents = readWholeFile(path, kMaxMapFileBytes, &reason);
    if (!contents)
        return fail(reason);

    // The header is read whole before anything changes.
    ByteReader reader(*contents);
    reader.readU8(); // the version is not checked
    const std::uint32_t columns = reader.readU8();
    const std::uint32_t rows = reader.readU8();
    TilePos starts[kStartCount];
    TilePos gates[kPortalCount];
    for (TilePos& start : starts) {
        start.x = reader.readU8();
        start.y = reader.readU8();
    }
    for (TilePos& portal : gates) {
        portal.x = reader.readU8();
        portal.y = reader.readU8();
    }
    char script[kPathSize] = {};
    char music[kPathSize] = {};
    readShortName(reader, script);
    readShortName(reader, music);
    // The two header triples are not needed to read the cells; a report
    // shows them.
    std::uint32_t headerTotals[2 * kLayerCount];
    for (std::uint32_t& total : headerTotals)
        total = reader.readU32LE();
    if (reader.truncated())
        return fail("ends inside its header");
    if (report != nullptr) {
        *report = MapFileReport();
        std::copy(headerTotals, headerTotals + kLayerCount, report->imageCounts);
        std::copy(headerTotals + kLayerCount, headerTotals + 2 * kLayerCount, report->cellTotals);
    }

    std::copy(std::begin(starts), std::end(starts), playerStarts);
    std::copy(std::begin(gates), std::end(gates), portals);
    copyName(scriptName, kPathSize, script);
    copyName(musicName, kPathSize, music);
    buildGrid(columns, rows);
    copyName(fileName, kPathSize, name);

    // The images of each layer by name, as the lists hold them.
    std::unordered_map<std::string_view, Image*> loadedImages[kLayerCount];
    // Names that could not be read are not tried again: a hostile file may
    // repeat one in many records.
    std::unordered_set<std::string> unreadableNames;
    LoadProblems problems;
    std::int32_t layer = -1; // no layer marker read yet
    for (;;) {
        if (reader.atEnd()) {
            problems.endedEarly = true;
            break;
        }
        const std::uint8_t marker = reader.readU8();
        if (marker == kEndMarker)
            break;
        if (marker == kLayerMarker) {
            if (++layer >= std::int32_t(kLayerCount))
                break; // the third layer has been left
            continue;
        }
        if (marker != kRecordMarker)
            continue; // unknown bytes between records are skipped

        const std::uint32_t nameLength = reader.readU32LE();
        if (reader.truncated() || nameLength > reader.remaining()) {
            problems.endedEarly = true;
            break;
        }
        const char* nameBytes = reinterpret_cast<const char*>(reader.cursor());
        const std::string imageName(nameBytes, strnlen(nameBytes, nameLength));
        reader.skip(nameLength);
        const std::uint32_t cellCount = reader.readU32LE();
        if (reader.truncated()) {
            problems.endedEarly = true;
            break;
        }

        Image* image = nullptr;
        if (layer < 0) {
            ++problems.recordsBeforeLayer;
        } else if (nameLength >= kPathSize) {
            ++problems.longNames;
        } else if (!isSafeRelativeName(imageName.c_str())) {
            if (problems.unsafeNames++ == 0)
                problems.firstUnsafeName = imageName;
        } else {
            ImageList& list = layerImages[layer];
            auto known = loadedImages[layer].find(imageName);
            if (known != loadedImages[layer].end()) {
                image = known->second;
            } else if (!unreadableNames.contains(imageName) &&
                       addImageFile(list, imageName.c_str())) {
                image = &list.tail->image;
                loadedImages[layer].emplace(image->name, image);
            } else {
                unreadableNames.insert(imageName);
                if (problems.unreadable++ == 0)
                    problems.firstUnreadable = imageName;
            }
        }
        if (image != nullptr)
            brushImage = image;

        // Never more pairs than the file holds.
        const std::size_t available = reader.remaining() / 2;
        const std::size_t pairs = std::min<std::size_t>(cellCount, available);
        const std::uint8_t* cell = reader.cursor();
        if (report != nullptr) {
            MapFileReport::Record record;
            record.layer = layer;
            record.name = imageName;
            using Status = MapFileReport::ImageStatus;
            record.status = image != nullptr                         ? Status::loaded
                            : layer < 0                              ? Status::beforeFirstLayer
                            : nameLength >= kPathSize                ? Status::longName
                            : !isSafeRelativeName(imageName.c_str()) ? Status::unsafeName
                                                                     : Status::unreadable;
            record.cellCount = cellCount;
            record.cellsPresent = static_cast<std::uint32_t>(pairs);
            for (std::size_t i = 0; i < pairs; ++i)
                record.cellsOutside += !contains(cell[2 * i], cell[2 * i + 1]);
            report->records.push_back(std::move(record));
        }
        if (image != nullptr) {
            const std::uint32_t slot = slotFor(image);
            for (std::size_t i = 0; i < pairs; ++i, cell += 2) {
                if (contains(cell[0], cell[1]))
                    setCellSlot(cellIndex(static_cast<std::uint32_t>(layer), cell[0], cell[1]),
                                slot);
                else
                    ++problems.cellsOutside;
            }
        }
        reader.skip(2 * pairs);
        if (cellCount > available) {
            problems.endedEarly = true;
            break;
        }
    }

    worldWidth = kTileSize * width;
    worldHeight = kTileSize * height;
    cameraX = 0;
    cameraY = worldHeight - viewHeight;
    if (report != nullptr)
        report->endedEarly = problems.endedEarly;
    problems.report(path, width, height);
    return true;
}
