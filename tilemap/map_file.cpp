// Map files (.temf): writing a map, reading a file into a description, and
// applying a description to a map. The layout is described in map_file.h.
//
// Records of a layer come in the order of each name's first cell in column
// order (column 0 rows 0..height-1, then column 1...), the cells of a record
// in that same order. Cells on the "Null Brush" image are not written.

#include "tilemap/map_file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "foundation/byte_io.h"
#include "foundation/content_root.h"
#include "tilemap/tile_map.h"

namespace {

// Marker bytes: 1 starts a record, 2 starts a layer and 3 ends the file. parseMapFile skips any
// other byte where a marker is expected. A slot whose name class is kEmptyClass has no name to
// write, so writeMapFile leaves its cells out.
constexpr std::uint8_t kRecordMarker = 1;
constexpr std::uint8_t kLayerMarker = 2;
constexpr std::uint8_t kEndMarker = 3;
constexpr std::uint32_t kEmptyClass = UINT32_MAX;
constexpr std::size_t kMaxShortName = 255; // script and music names carry a length byte

// A name the file dialogs return: no folder part, not "." or "..".
bool isBareFileName(const char* name) {
    // Rejects null, empty, kPathSize characters or more, any slash or backslash, and the two dot
    // names, so that mapFilePath joins the name directly under the temf folder.
    return name != nullptr && name[0] != '\0' && std::strlen(name) < kPathSize &&
           std::strpbrk(name, "/\\") == nullptr && std::strcmp(name, ".") != 0 &&
           std::strcmp(name, "..") != 0;
}

// The layout is one length byte followed by that many name bytes with no terminator, which
// readShortName reads back.
void writeShortName(ByteWriter& writer, const char* name) {
    // A longer name is cut so that its length still fits the length byte.
    const std::size_t length = std::min(std::strlen(name), kMaxShortName);
    writer.writeU8(static_cast<std::uint8_t>(length));
    writer.writeBytes(name, length);
}

bool readShortName(ByteReader& reader, std::string& destination) {
    const std::uint8_t length = reader.readU8();
    // The buffer fits the longest length one byte can give (255) plus the terminator. On a short
    // read the function returns false and leaves destination unchanged.
    char buffer[kMaxShortName + 1] = {};
    if (!reader.readBytes(buffer, length))
        return false;
    buffer[length] = '\0';
    destination = buffer;
    return true;
}

// Appends to list a record of its own for an image another layer decoded:
// the same header, frames and name, a copy of its pixels (none with
// pixelsOncePerFile), no texture, no use.
void appendDecodedCopy(ImageList& list, const Image& decoded, const LoaderOptions& options) {
    // The copy keeps the decoded header, frames and name. The fields reset below make the new
    // record start without a texture and unused, as a fresh load does.
    Image copy = decoded;
    copy.texture = 0;
    copy.textureOwner = 0;
    copy.useCount = 0;
    copy.lastTick = Image().lastTick; // constructed now, as a fresh load would be
    // pixels is cleared first so that the new record never shares the decoded image's buffer. With
    // pixelsOncePerFile it stays null.
    copy.pixels = nullptr;
    if (decoded.pixels != nullptr && !options.pixelsOncePerFile) {
        const std::size_t bytes = std::size_t(decoded.pixelWidth) * decoded.pixelHeight * 4;
        // A zero-sized image still gets a one-byte block, so the copy's pixels is non-null
        // whenever the decoded image had pixels.
        copy.pixels = static_cast<std::uint8_t*>(std::malloc(bytes == 0 ? 1 : bytes));
        if (bytes != 0)
            std::memcpy(copy.pixels, decoded.pixels, bytes);
    }
    list.append(copy);
}

} // namespace

// Joins each nonzero counter in a fixed order. An empty result means there was no problem, and
// apply then adds no notice. width and height appear only in the outside-cells part.
std::string MapLoadProblems::text(std::uint32_t width, std::uint32_t height) const {
    std::string text;
    // The separator goes only between parts, so two parts give "a; b".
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
            " image names leaving the start directory not read (first: " + firstUnsafeName + ")");
    if (unreadable != 0)
        add(std::to_string(unreadable) +
            " image records name a file that could not be read (first: " + firstUnreadable +
            (firstUnreadableReason.empty() ? "" : ": " + firstUnreadableReason) + ")" +
            (unreadableKept ? ", their cells kept" : ""));
    if (cellsOutside != 0)
        add(std::to_string(cellsOutside) + " cells outside the " + std::to_string(width) + " x " +
            std::to_string(height) + " map skipped");
    return text;
}

std::string mapFilePath(const ContentRoot& root, const char* name) {
    // A null name gives the path of the folder "temf\\" alone.
    return root.path((std::string("temf\\") + (name == nullptr ? "" : name)).c_str());
}

// Writes only when a map is loaded and the name is bare. The bytes are built in memory first, and
// fileName changes only after the write succeeds. A failure adds a mapSaveFailed notice with the
// path and the reason.
Result TileMap::save(const ContentRoot& root, const char* name, Notices* notices,
                     std::vector<std::uint8_t>* written) {
    if (!loaded)
        return Result::failure("no map is loaded");
    const std::string path = mapFilePath(root, name);
    std::string reason = "not a bare file name of at most 259 characters";
    bool saved = false;
    if (isBareFileName(name)) {
        std::vector<std::uint8_t> bytes;
        writeMapFile(bytes);
        saved = writeContentFile(root, path, bytes, &reason);
        if (saved && written != nullptr)
            *written = std::move(bytes);
    }
    if (!saved) {
        addNotice(notices, NoticeKind::mapSaveFailed, path, reason);
        return Result::failure(reason);
    }
    copyName(fileName, kPathSize, name);
    return Result::success();
}

// Gives the same bytes save writes, without touching disk or fileName. The result is empty when no
// map is loaded.
std::vector<std::uint8_t> TileMap::fileBytes() {
    std::vector<std::uint8_t> bytes;
    if (loaded)
        writeMapFile(bytes);
    return bytes;
}

// Layout: version, width and height bytes; start and portal pairs; script and music names; per
// layer the images in use, then per layer the total uses; then for each layer a layer marker and
// its records; finally the end marker.
void TileMap::writeMapFile(std::vector<std::uint8_t>& bytes) {
    ByteWriter writer;
    const std::size_t cellsPerLayer = std::size_t(gridWidth_) * gridHeight_;
    // Reserves room for the fixed header, the two names and two position bytes per cell of every
    // layer. Record names are not counted.
    writer.bytes().reserve(64 + 2 * kMaxShortName + kLayerCount * 2 * cellsPerLayer);

    writer.writeU8(kMapFileVersion);
    // Width and height take one byte each, as do the column and row bytes below.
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
            // A bool adds 0 or 1, so this counts the images with a nonzero use count.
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
    // Two bytes (column, row) for every cell of a layer, the most one layer can write. The buffer
    // is reused for each layer.
    std::vector<std::uint8_t> positions(2 * cellsPerLayer);
    // Every layer writes its marker even when the grid is empty, so a reader always meets
    // kLayerCount layer markers.
    for (std::uint32_t layer = 0; layer < kLayerCount; ++layer) {
        writer.writeU8(kLayerMarker);
        if (cellsPerLayer == 0)
            continue;
        const std::uint32_t* cells = &cells_[cellIndex(layer, 0, 0)];
        std::fill(cellCount.begin(), cellCount.end(), 0);
        order.clear();
        // The first pass counts cells per name class and records the classes in order of first
        // appearance, with one slot holding each. Slots that share a name class therefore form one
        // record. For example, cells A, B, A give order A, B with counts 2 and 1.
        for (std::size_t i = 0; i < cellsPerLayer; ++i) {
            const std::uint32_t name = slotNames_[cells[i]];
            if (name == kEmptyClass)
                continue;
            if (cellCount[name]++ == 0) {
                order.push_back(name);
                firstSlot[name] = cells[i];
            }
        }
        // Prefix sums in first-appearance order: counts A 2 and B 1 give offsets A 0 and B 2.
        std::uint32_t next = 0;
        for (std::uint32_t name : order) {
            offset[name] = next;
            next += cellCount[name];
        }
        // The second pass reads cells[i] with rows running fastest inside each column. It scatters
        // each cell's column and row into its class's range and bumps the offset, so each record's
        // positions come out in column order.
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
        // Record layout: marker, 32-bit name length, name bytes without a terminator, 32-bit cell
        // count, then count byte pairs. The name is taken from the slot noted at the class's first
        // cell.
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

Image* TileMap::appendUnreadableRecord(ImageList& list, const std::string& name) {
    Image record;
    record.frameWidth = kTileSize;
    record.frameHeight = kTileSize;
    copyName(record.name, kPathSize, name.c_str());
    list.append(record);
    Image* image = &list.tail->image;
    unreadableRecords_.insert(image);
    return image;
}

// The header is checked for truncation once, after all of it has been read, and only a short
// header fails. Later trouble (a cut record, a missing end marker) still returns success, with
// endedEarly or a record status telling apply what happened.
Result parseMapFile(std::span<const std::uint8_t> bytes, MapFileDescription& description) {
    description = MapFileDescription();
    ByteReader reader(bytes);
    description.version = reader.readU8();
    description.columns = reader.readU8();
    description.rows = reader.readU8();
    for (TilePos& start : description.playerStarts) {
        start.x = reader.readU8();
        start.y = reader.readU8();
    }
    for (TilePos& portal : description.portals) {
        portal.x = reader.readU8();
        portal.y = reader.readU8();
    }
    readShortName(reader, description.scriptName);
    readShortName(reader, description.musicName);
    for (std::uint32_t& count : description.imageCounts)
        count = reader.readU32LE();
    for (std::uint32_t& total : description.cellTotals)
        total = reader.readU32LE();
    if (reader.truncated())
        return Result::failure("ends inside its header");

    // Any record read while layer is -1 gets Status::beforeFirstLayer.
    std::int32_t layer = -1; // no layer marker read yet
    // The cells cannot outnumber the pairs of bytes left.
    description.cells.reserve(reader.remaining() / 2);
    for (;;) {
        if (reader.atEnd()) {
            description.endedEarly = true;
            break;
        }
        const std::uint8_t marker = reader.readU8();
        if (marker == kEndMarker)
            break;
        if (marker == kLayerMarker) {
            // A layer marker past the kLayerCount-th ends parsing without setting endedEarly.
            if (++layer >= std::int32_t(kLayerCount))
                break; // the third layer has been left
            continue;
        }
        if (marker != kRecordMarker)
            continue; // unknown bytes between records are skipped

        const std::uint32_t nameLength = reader.readU32LE();
        // The length is checked against the bytes left before any name byte is touched. A huge
        // length therefore stops parsing with endedEarly instead of reading past the buffer.
        if (reader.truncated() || nameLength > reader.remaining()) {
            description.endedEarly = true;
            break;
        }
        const char* nameBytes = reinterpret_cast<const char*>(reader.cursor());
        MapFileRecord record;
        record.layer = layer;
        // The name stops at its first zero byte within the length, but skip still moves past all
        // nameLength bytes.
        record.name.assign(nameBytes, strnlen(nameBytes, nameLength));
        reader.skip(nameLength);
        record.cellCount = reader.readU32LE();
        if (reader.truncated()) {
            description.endedEarly = true;
            break;
        }
        using Status = MapFileRecord::NameStatus;
        // The first matching case wins: a 300-byte name before any layer marker counts only as
        // beforeFirstLayer. longName tests the stored length, not the name cut at a zero.
        record.status = layer < 0                                  ? Status::beforeFirstLayer
                        : nameLength >= kPathSize                  ? Status::longName
                        : !isSafeRelativeName(record.name.c_str()) ? Status::unsafeName
                                                                   : Status::ok;

        // Never more pairs than the file holds.
        const std::size_t available = reader.remaining() / 2;
        const std::size_t pairs = std::min<std::size_t>(record.cellCount, available);
        const std::uint8_t* cell = reader.cursor();
        // All records share one cells vector. Each record keeps its own range as firstCell and
        // cellsPresent.
        record.firstCell = static_cast<std::uint32_t>(description.cells.size());
        record.cellsPresent = static_cast<std::uint32_t>(pairs);
        description.cells.resize(description.cells.size() + pairs);
        TilePos* out = description.cells.data() + record.firstCell;
        for (std::size_t i = 0; i < pairs; ++i, cell += 2) {
            out[i] = TilePos{cell[0], cell[1]};
            // Cells outside the header's columns x rows are kept and only counted here.
            record.cellsOutside += cell[0] >= description.columns || cell[1] >= description.rows;
        }
        reader.skip(2 * pairs);
        description.records.push_back(std::move(record));
        // A record claiming more cells than the bytes left keeps the pairs present and ends
        // parsing with endedEarly. For example, a count of 10 with 7 bytes left keeps 3 pairs.
        if (pairs < description.records.back().cellCount) {
            description.endedEarly = true;
            break;
        }
    }
    return Result::success();
}

Result readMapFile(const ContentRoot& root, const char* name, MapFileDescription& description,
                   std::vector<std::uint8_t>* bytes) {
    if (!isBareFileName(name))
        return Result::failure("not a bare file name of at most 259 characters");
    std::string reason;
    const auto contents = readContentFile(root, mapFilePath(root, name), kMaxMapFileBytes, &reason);
    if (!contents)
        return Result::failure(reason);
    Result parsed = parseMapFile(*contents, description);
    // The raw bytes are handed back only when parsing succeeded.
    if (parsed && bytes != nullptr)
        *bytes = std::move(*contents);
    return parsed;
}

Result TileMap::load(const ContentRoot& root, const char* name, const LoaderOptions& options,
                     Notices* notices, std::vector<std::uint8_t>* bytes) {
    // The current map is unloaded first, so a failed read leaves no map loaded.
    unload(notices);
    MapFileDescription file;
    if (Result read = readMapFile(root, name, file, bytes); !read) {
        addNotice(notices, NoticeKind::mapUnreadable, mapFilePath(root, name), read.reason());
        return read;
    }
    apply(root, file, name, options, notices);
    return Result::success();
}

void TileMap::apply(const ContentRoot& root, const MapFileDescription& file, const char* name,
                    const LoaderOptions& options, Notices* notices) {
    // apply unloads again, so it also works when called directly with a description. It copies the
    // header, builds the grid, then resolves each record to an image and sets that record's cells.
    unload(notices);
    const std::string path = mapFilePath(root, name);
    std::copy(std::begin(file.playerStarts), std::end(file.playerStarts), playerStarts);
    std::copy(std::begin(file.portals), std::end(file.portals), portals);
    copyName(scriptName, kPathSize, file.scriptName.c_str());
    copyName(musicName, kPathSize, file.musicName.c_str());
    buildGrid(file.columns, file.rows);
    copyName(fileName, kPathSize, name);

    // The images of each layer by name, as the lists hold them.
    std::unordered_map<std::string_view, Image*> loadedImages[kLayerCount];
    // Names that could not be read are not tried again: a hostile file may
    // repeat one in many records.
    std::unordered_set<std::string> unreadableNames;
    // Each file is read and decoded once, by the first layer that names it;
    // the other layers get their own records with a copy of its pixels.
    std::unordered_map<std::string_view, const Image*> decodedImages;
    // The root held open while the images are read.
    const ContentRoot imageRoot = root.heldOpen();
    // Collects counts and first names for the single mapProblems notice added at the end.
    MapLoadProblems problems;
    problems.endedEarly = file.endedEarly;
    problems.unreadableKept = options.keepUnreadableImages;
    using Status = MapFileRecord::NameStatus;
    // An ok record is resolved in this order: an image its layer already has, a copy of one
    // another layer decoded, a name already known unreadable, then a fresh read. Only the last
    // step reads a file.
    for (const MapFileRecord& record : file.records) {
        Image* image = nullptr;
        switch (record.status) {
        case Status::beforeFirstLayer:
            ++problems.recordsBeforeLayer;
            break;
        case Status::longName:
            ++problems.longNames;
            break;
        case Status::unsafeName:
            if (problems.unsafeNames++ == 0)
                problems.firstUnsafeName = record.name;
            break;
        case Status::ok: {
            ImageList& list = layerImages[record.layer];
            auto known = loadedImages[record.layer].find(record.name);
            if (known != loadedImages[record.layer].end()) {
                image = known->second;
            } else if (auto decoded = decodedImages.find(record.name);
                       decoded != decodedImages.end()) {
                appendDecodedCopy(list, *decoded->second, options);
                image = &list.tail->image;
                // The map keys view the name held in the list's record, and lookups view
                // record.name.
                loadedImages[record.layer].emplace(image->name, image);
            } else if (unreadableNames.contains(record.name)) {
                // A repeated unreadable name counts once per record, but its reason was noted at
                // the first failure.
                ++problems.unreadable;
                if (options.keepUnreadableImages) {
                    image = appendUnreadableRecord(list, record.name);
                    loadedImages[record.layer].emplace(image->name, image);
                }
            } else if (Result added =
                           addImageFile(imageRoot, list, record.name.c_str(), options, notices);
                       added) {
                image = &list.tail->image;
                loadedImages[record.layer].emplace(image->name, image);
                decodedImages.emplace(image->name, image);
            } else {
                unreadableNames.insert(record.name);
                // Only the first unreadable name and its reason reach the notice; later ones only
                // add to the count.
                if (problems.unreadable++ == 0) {
                    problems.firstUnreadable = record.name;
                    if (!added.isMissing()) // a missing file is said by "could not be read"
                        problems.firstUnreadableReason = added.reason();
                }
                if (options.keepUnreadableImages) {
                    // Each distinct failed name is listed with its reason, or "does not exist"
                    // when the file is missing or no reason was given.
                    unreadable_.push_back({record.name, added.isMissing() || added.reason().empty()
                                                            ? std::string("does not exist")
                                                            : added.reason()});
                    image = appendUnreadableRecord(list, record.name);
                    loadedImages[record.layer].emplace(image->name, image);
                }
            }
            break;
        }
        }
        if (image == nullptr)
            continue;
        // brushImage ends as the image of the last record that resolved to one.
        brushImage = image;
        const std::uint32_t slot = slotFor(image);
        for (const TilePos& cell : file.cellsOf(record)) {
            // Cells outside the grid built from the header are counted and skipped.
            if (contains(cell.x, cell.y))
                setCellSlot(cellIndex(static_cast<std::uint32_t>(record.layer), cell.x, cell.y),
                            slot);
            else
                ++problems.cellsOutside;
        }
    }

    // The world spans kTileSize units per cell along each axis.
    worldWidth = kTileSize * width;
    worldHeight = kTileSize * height;
    if (const std::string text = problems.text(width, height); !text.empty())
        addNotice(notices, NoticeKind::mapProblems, path, text);
}
