/*
 * Packs the editor's unsaved state into a recovery record, reads it back with strict checks, and
 * decides how a found snapshot may be restored. encodeSnapshot writes one flag byte and four
 * length-prefixed fields (map name, map file bytes, script name, script text), then hands that
 * payload and the recorded base files to encodeRecoveryRecord. decodeSnapshot reverses this and
 * rejects anything that does not parse exactly. planRestore decodes an offer, then checks whether
 * the map and script files on disk are still the bases the edits started from, and drops any name
 * whose base is gone so that a restore cannot overwrite that file. restoreQuestion turns the plan
 * into the question put to the user.
 */
#include "map_editor_lib/recovery.h"

#include <cstring>

#include "foundation/byte_io.h"
#include "foundation_gui/message_boxes.h"
#include "foundation/utf8.h"
#include "foundation/utilities.h"
#include "tilemap/map_file.h"

namespace {

// Flag bits of the payload's first byte; a snapshot with a map that was modified writes 1 | 4 = 5.
constexpr std::uint8_t kHasMap = 1;
constexpr std::uint8_t kScriptModified = 2;
constexpr std::uint8_t kMapModified = 4;
// Upper bound on script text read back; it is also part of the total bound in maxSnapshotBytes.
constexpr std::size_t kMaxScriptText = 64u * 1024u * 1024u;

// Writes a 32-bit little-endian byte count and then the bytes, with no terminator; readText reads
// the same shape.
void writeText(ByteWriter& writer, const std::string& text) {
    writer.writeU32LE(static_cast<std::uint32_t>(text.size()));
    writer.writeBytes(text.data(), text.size());
}

// Fails when the length could not be read, exceeds limit, or claims more bytes than remain; the
// remaining check keeps the assign inside the buffer. On success text holds exactly size bytes,
// zero bytes included, and the reader has moved past them.
bool readText(ByteReader& reader, std::string& text, std::size_t limit) {
    const std::uint32_t size = reader.readU32LE();
    if (reader.truncated() || size > limit || size > reader.remaining())
        return false;
    text.assign(reinterpret_cast<const char*>(reader.cursor()), size);
    return reader.skip(size);
}

// Accepts a name only if it is shorter than kPathSize, holds no slash, backslash or zero byte, and
// is not . or ..; mapBaseName and scriptSourceBaseName put such names after a folder prefix.
bool bareName(const std::string& name) {
    return name.size() < kPathSize && name.find_first_of("/\\", 0) == std::string::npos &&
           name.find('\0') == std::string::npos && name != "." && name != "..";
}

// A length of 0 from utf8Sequence fails the check, and so does a decoded zero code point; an empty
// string passes.
bool wholeUtf8(const std::string& text) {
    char32_t code = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8Sequence(text, i, code);
        if (length == 0 || code == 0)
            return false;
        i += length;
    }
    return true;
}

} // namespace

// Largest snapshot accepted: the map file limit plus the script text limit plus 64 KiB of room for
// the flag byte, the length fields and the names.
std::size_t maxSnapshotBytes() {
    return kMaxMapFileBytes + kMaxScriptText + 64u * 1024u;
}

// The backslash is written on every platform; keptBase compares this exact string with the names
// stored in the record's bases.
std::string mapBaseName(const std::string& mapName) {
    return "temf\\" + mapName;
}

// Everything from the first dot on becomes .txt, so a script named a.b.c gives tesf\a.txt; a name
// without a dot keeps its whole text and gains .txt.
std::string scriptSourceBaseName(const std::string& scriptName) {
    return "tesf\\" + scriptName.substr(0, scriptName.find('.')) + ".txt";
}

// Reserving 64 bytes plus the field sizes covers the flag byte and the four 4-byte lengths in one
// allocation.
std::vector<std::uint8_t> encodeSnapshot(const RecoverySnapshot& snapshot) {
    ByteWriter writer;
    writer.bytes().reserve(64 + snapshot.mapName.size() + snapshot.mapFile.size() +
                           snapshot.scriptName.size() + snapshot.scriptText.size());
    writer.writeU8(static_cast<std::uint8_t>((snapshot.hasMap ? kHasMap : 0) |
                                             (snapshot.scriptModified ? kScriptModified : 0) |
                                             (snapshot.mapModified ? kMapModified : 0)));
    writeText(writer, snapshot.mapName);
    // The map bytes use the same length-then-bytes shape as the text fields, so decodeSnapshot
    // reads them back with readText.
    writer.writeU32LE(static_cast<std::uint32_t>(snapshot.mapFile.size()));
    writer.writeBytes(snapshot.mapFile.data(), snapshot.mapFile.size());
    writeText(writer, snapshot.scriptName);
    writeText(writer, snapshot.scriptText);
    RecoveryRecord record;
    record.program = kMapEditorProgram;
    record.bases = snapshot.bases;
    record.payload = std::move(writer.bytes());
    return encodeRecoveryRecord(record);
}

Result decodeSnapshot(std::span<const std::uint8_t> bytes, RecoverySnapshot& snapshot) {
    RecoveryRecord record;
    if (Result read = decodeRecoveryRecord(bytes, record); !read)
        return read;
    return decodeSnapshot(record, snapshot);
}

// Decodes into a local and assigns to the caller's snapshot only after every check passes, so on
// failure snapshot keeps its old contents. Fields are read in the order encodeSnapshot wrote them,
// and atEnd rejects trailing bytes.
Result decodeSnapshot(const RecoveryRecord& record, RecoverySnapshot& snapshot) {
    if (record.program != kMapEditorProgram)
        return Result::failure("it belongs to another program");
    RecoverySnapshot read;
    ByteReader reader(record.payload);
    // A read past the end here is caught by the truncated test at the head of the condition below.
    const std::uint8_t flags = reader.readU8();
    read.hasMap = (flags & kHasMap) != 0;
    read.scriptModified = (flags & kScriptModified) != 0;
    read.mapModified = (flags & kMapModified) != 0;
    std::string mapFile;
    if (reader.truncated() || !readText(reader, read.mapName, kPathSize) ||
        !readText(reader, mapFile, kMaxMapFileBytes) ||
        !readText(reader, read.scriptName, kPathSize) ||
        !readText(reader, read.scriptText, kMaxScriptText) || !reader.atEnd())
        return Result::failure("it is damaged (its parts do not add up)");
    // Empty names are allowed and mean untitled; non-empty ones must be bare names.
    if (!read.mapName.empty() && !bareName(read.mapName))
        return Result::failure("its map name is not a bare file name");
    if (!read.scriptName.empty() && !bareName(read.scriptName))
        return Result::failure("its script name is not a bare file name");
    // A zero byte would also fail wholeUtf8; testing it first gives the more specific message.
    if (read.scriptText.find('\0') != std::string::npos)
        return Result::failure("its script text holds a zero byte");
    if (!wholeUtf8(read.scriptText))
        return Result::failure("its script text is not UTF-8");
    read.mapFile.assign(mapFile.begin(), mapFile.end());
    // With hasMap the bytes must parse as a whole map file that did not end early; without it
    // there must be no map bytes at all.
    if (read.hasMap) {
        MapFileDescription description;
        if (!parseMapFile(read.mapFile, description) || description.endedEarly)
            return Result::failure("its map is damaged");
    } else if (!read.mapFile.empty()) {
        return Result::failure("it is damaged (a map where there is none)");
    }
    read.bases = record.bases;
    snapshot = std::move(read);
    return Result::success();
}

namespace {

// The base of baseName the snapshot records, when the file on disk is still
// that one (a named file without a known base is not).
std::optional<RecoveryBase> keptBase(const RecoveryOffer& offer, const std::string& baseName) {
    // The first recorded base with this name decides. It counts as kept only if basesChanged has
    // an entry at the same index and that entry is false, so a shorter basesChanged list treats
    // the base as changed.
    for (std::size_t i = 0; i < offer.record.bases.size(); ++i)
        if (offer.record.bases[i].name == baseName)
            return i < offer.basesChanged.size() && !offer.basesChanged[i]
                       ? std::optional(offer.record.bases[i])
                       : std::nullopt;
    // No recorded base of this name: the caller treats the file as changed.
    return std::nullopt;
}

} // namespace

// Builds the plan in a local and moves it into plan only on success. A named map or a named script
// keeps its name only when its base is kept; otherwise the name is cleared and the changed flag
// set, so the edits open untitled. An untitled map, no map, or an unnamed script leaves these
// fields at their defaults.
Result planRestore(const RecoveryOffer& offer, RestorePlan& plan) {
    RestorePlan made;
    if (Result decoded = decodeSnapshot(offer.record, made.snapshot); !decoded)
        return decoded;
    const RecoverySnapshot& snapshot = made.snapshot;
    if (snapshot.hasMap && !snapshot.mapName.empty()) {
        made.mapBase = keptBase(offer, mapBaseName(snapshot.mapName));
        made.mapChanged = !made.mapBase;
        made.mapName = made.mapChanged ? std::string() : snapshot.mapName;
    }
    if (!snapshot.scriptName.empty()) {
        made.scriptBase = keptBase(offer, scriptSourceBaseName(snapshot.scriptName));
        made.scriptChanged = !made.scriptBase;
        made.scriptName = made.scriptChanged ? std::string() : snapshot.scriptName;
    }
    plan = std::move(made);
    return Result::success();
}

// The first sentence names what was found: the map by name, an untitled map, or a script when
// there is no map. Each changed flag then adds a paragraph naming the file whose base no longer
// matches.
QString restoreQuestion(const RestorePlan& plan) {
    const RecoverySnapshot& snapshot = plan.snapshot;
    QString question =
        QString("Changes that were not saved were found (%1). Restore them?")
            .arg(snapshot.hasMap
                     ? (snapshot.mapName.empty() ? QString("an untitled map")
                                                 : "the map " + shownName(snapshot.mapName))
                     : QString("a script"));
    if (plan.mapChanged)
        question += QString("\n\nThe map was changed on disk after these edits were made (or it "
                            "is gone): temf/%1 is not the file they started from. Restoring "
                            "opens them as an untitled map, so that nothing is overwritten "
                            "without Save As.")
                        .arg(shownName(snapshot.mapName));
    if (plan.scriptChanged)
        question += QString("\n\nThe script was changed on disk after these edits were made (or "
                            "it is gone): restoring opens its text without the name %1, so that "
                            "nothing is overwritten without Save Script As.")
                        .arg(shownName(snapshot.scriptName));
    return question;
}
