/*
 * Packs a handler snapshot into a recovery record's payload and reads it back strictly. The
 * payload is a version byte, the folder as text, an image count, then a name and a file block for
 * each image. Every length is a little-endian u32. Decoding checks the program name, the version,
 * every length and that each image decodes, and it rejects bytes left over; the snapshot is
 * replaced only when all of this succeeds. Other functions map a path to its name below a content
 * root, read a base's file, and tell whether a recorded base changed.
 */
#include "image_handler_gui/handler_recovery.h"

#include <QDir>
#include <QFileInfo>

#include "foundation/byte_io.h"
#include "foundation/content_root.h"
#include "foundation/image.h"
#include "foundation/image_files.h"

namespace {

// Written first; the decoder rejects any other value.
constexpr std::uint8_t kPayloadVersion = 1;
// The byte limit for the folder text and for each image name.
constexpr std::size_t kMaxName = 4096;

// Writes a u32 length followed by the raw bytes, with no terminator.
void writeText(ByteWriter& writer, const std::string& text) {
    writer.writeU32LE(static_cast<std::uint32_t>(text.size()));
    writer.writeBytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// The length is checked against both the limit and the bytes remaining before the resize, so a
// damaged length cannot grow the buffer beyond the payload. A zero length succeeds without reading
// anything.
bool readBlock(ByteReader& reader, std::vector<std::uint8_t>& bytes, std::size_t limit) {
    const std::uint32_t size = reader.readU32LE();
    if (reader.truncated() || size > limit || size > reader.remaining())
        return false;
    bytes.resize(size);
    return size == 0 || reader.readBytes(bytes.data(), size);
}

// Text holding a NUL byte is rejected.
bool readText(ByteReader& reader, std::string& text) {
    std::vector<std::uint8_t> bytes;
    if (!readBlock(reader, bytes, kMaxName))
        return false;
    text.assign(bytes.begin(), bytes.end());
    return text.find('\0') == std::string::npos;
}

} // namespace

// The folder pixel budget plus 16 MiB, 16 × 1024 × 1024 bytes.
std::size_t maxHandlerSnapshotBytes() {
    return std::size_t(kFolderPixelBudget) + 16u * 1024u * 1024u;
}

std::vector<std::uint8_t> encodeHandlerSnapshot(const std::string& program,
                                                const HandlerSnapshot& snapshot) {
    ByteWriter writer;
    writer.writeU8(kPayloadVersion);
    writeText(writer, snapshot.folder);
    writer.writeU32LE(static_cast<std::uint32_t>(snapshot.images.size()));
    for (const HandlerSnapshot::Entry& entry : snapshot.images) {
        writeText(writer, entry.name);
        writer.writeU32LE(static_cast<std::uint32_t>(entry.file.size()));
        writer.writeBytes(entry.file.data(), entry.file.size());
    }
    RecoveryRecord record;
    record.program = program;
    record.bases = snapshot.bases;
    record.payload = std::move(writer.bytes());
    return encodeRecoveryRecord(record);
}

Result decodeHandlerSnapshot(const std::string& program, const RecoveryRecord& record,
                             HandlerSnapshot& snapshot) {
    // A record written by another program is refused by its name.
    if (record.program != program)
        return Result::failure("it was written by " + record.program + ", not by " + program);
    // Decoding goes into a local value, so any failure leaves the caller's snapshot unchanged.
    HandlerSnapshot read;
    ByteReader reader(record.payload);
    if (reader.readU8() != kPayloadVersion || reader.truncated())
        return Result::failure("its payload is of an unknown version");
    if (!readText(reader, read.folder))
        return Result::failure("its payload is cut short");
    const std::uint32_t count = reader.readU32LE();
    if (reader.truncated())
        return Result::failure("its payload is cut short");
    for (std::uint32_t i = 0; i < count; ++i) {
        HandlerSnapshot::Entry entry;
        // An image file is bounded only by the bytes remaining; an empty name is rejected.
        if (!readText(reader, entry.name) || entry.name.empty() ||
            !readBlock(reader, entry.file, reader.remaining()))
            return Result::failure("its payload is cut short");
        // Every image must come back whole, or none does.
        Image image;
        const Result decoded =
            decodeImageFile(image, entry.file, kFolderImageHandlerLoading);
        const bool whole = decoded && image.pixels != nullptr;
        // The decoded image is only a check and is released at once: the snapshot keeps the file
        // bytes.
        image.release();
        if (!whole)
            return Result::failure("its image " + entry.name + " cannot be read" +
                                   (decoded.reason().empty() ? "" : ": " + decoded.reason()));
        read.images.push_back(std::move(entry));
    }
    if (reader.remaining() != 0)
        return Result::failure("its payload has bytes after its end");
    read.bases = record.bases;
    snapshot = std::move(read);
    return Result::success();
}

// Returns an empty name unless the path lies strictly inside the root. The + '/' test excludes the
// root itself and siblings such as /c2 of /c. For example, root /c with /c/sprites/a.bmp gives
// "sprites\a.bmp".
std::string engineNameBelow(const ContentRoot& root, const std::string& path) {
    if (path.empty() || root.empty())
        return {};
    const QString rootPath = QDir(QString::fromUtf8(root.directory())).absolutePath();
    const QString file = QFileInfo(QString::fromStdString(path)).absoluteFilePath();
    if (!file.startsWith(rootPath + '/'))
        return {};
    std::string name = file.mid(rootPath.size() + 1).toStdString();
    for (char& c : name)
        if (c == '/')
            c = '\\';
    return name;
}

// Returns nothing for an empty name or a file that readWholeFile cannot read within the snapshot
// size limit.
std::optional<RecoveryBase> baseOnDisk(const ContentRoot& root, const std::string& engineName) {
    if (engineName.empty())
        return std::nullopt;
    const auto bytes = readWholeFile(root.path(engineName.c_str()), maxHandlerSnapshotBytes());
    if (!bytes)
        return std::nullopt;
    return recoveryBaseOf(root, engineName, *bytes);
}

// The first base with this name decides. A base with no changed flag counts as changed, and a name
// not among the bases counts as unchanged.
bool baseChanged(const RecoveryOffer& offer, const std::string& engineName) {
    for (std::size_t i = 0; i < offer.record.bases.size(); ++i)
        if (offer.record.bases[i].name == engineName)
            return i >= offer.basesChanged.size() || offer.basesChanged[i];
    return false;
}
