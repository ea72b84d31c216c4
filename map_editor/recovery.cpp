#include "map_editor_lib/recovery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "foundation/byte_io.h"
#include "foundation/content_root.h"
#include "tilemap/map_file.h"
#include "foundation/utilities.h"

namespace {

constexpr char kMagic[] = "TOLM RECOVERY\r\n";
constexpr std::size_t kMagicSize = sizeof kMagic - 1;
constexpr std::uint8_t kVersion = 1;
constexpr std::uint8_t kHasMap = 1;
constexpr std::uint8_t kScriptModified = 2;
constexpr char kFolder[] = "recovery";
constexpr char kExtension[] = ".snapshot";
constexpr std::size_t kMaxScriptText = 64u * 1024u * 1024u;
constexpr std::size_t kMaxSnapshotBytes = kMaxMapFileBytes + kMaxScriptText + 4096u;

std::uint64_t checksum(std::span<const std::uint8_t> bytes) {
    std::uint64_t hash = 14695981039346656037ull; // FNV-1a
    for (std::uint8_t byte : bytes) {
        hash ^= byte;
        hash *= 1099511628211ull;
    }
    return hash;
}

void writeU64(ByteWriter& writer, std::uint64_t value) {
    writer.writeU32LE(static_cast<std::uint32_t>(value));
    writer.writeU32LE(static_cast<std::uint32_t>(value >> 32));
}

void writeText(ByteWriter& writer, const std::string& text) {
    writer.writeU32LE(static_cast<std::uint32_t>(text.size()));
    writer.writeBytes(text.data(), text.size());
}

bool readText(ByteReader& reader, std::string& text, std::size_t limit) {
    const std::uint32_t size = reader.readU32LE();
    if (reader.truncated() || size > limit || size > reader.remaining())
        return false;
    text.assign(reinterpret_cast<const char*>(reader.cursor()), size);
    return reader.skip(size);
}

bool bareName(const std::string& name) {
    return name.size() < kPathSize && name.find_first_of("/\\", 0) == std::string::npos &&
           name.find('\0') == std::string::npos && name != "." && name != "..";
}

std::string folderPath(const ContentRoot& root) {
    return std::string(root.directory()) + "/" + kFolder;
}

} // namespace

std::vector<std::uint8_t> encodeSnapshot(const RecoverySnapshot& snapshot) {
    ByteWriter writer;
    writer.bytes().reserve(64 + snapshot.mapName.size() + snapshot.mapFile.size() +
                           snapshot.scriptName.size() + snapshot.scriptText.size());
    writer.writeBytes(kMagic, kMagicSize);
    writer.writeU8(kVersion);
    writer.writeU8(static_cast<std::uint8_t>((snapshot.hasMap ? kHasMap : 0) |
                                             (snapshot.scriptModified ? kScriptModified : 0)));
    writeText(writer, snapshot.mapName);
    writer.writeU32LE(static_cast<std::uint32_t>(snapshot.mapFile.size()));
    writer.writeBytes(snapshot.mapFile.data(), snapshot.mapFile.size());
    writeText(writer, snapshot.scriptName);
    writeText(writer, snapshot.scriptText);
    writeU64(writer, checksum(writer.bytes()));
    return std::move(writer.bytes());
}

Result decodeSnapshot(std::span<const std::uint8_t> bytes, RecoverySnapshot& snapshot) {
    constexpr std::size_t kChecksumSize = 8;
    if (bytes.size() < kMagicSize + 2 + kChecksumSize ||
        std::memcmp(bytes.data(), kMagic, kMagicSize) != 0)
        return Result::failure("not a recovery snapshot");
    const std::span<const std::uint8_t> body = bytes.first(bytes.size() - kChecksumSize);
    ByteReader tail(bytes.last(kChecksumSize));
    const std::uint64_t stored = tail.readU32LE() | std::uint64_t(tail.readU32LE()) << 32;
    if (stored != checksum(body))
        return Result::failure("it is damaged (its checksum does not match)");

    RecoverySnapshot read;
    ByteReader reader(body);
    reader.skip(kMagicSize);
    if (reader.readU8() != kVersion)
        return Result::failure("a recovery snapshot of another version");
    const std::uint8_t flags = reader.readU8();
    read.hasMap = (flags & kHasMap) != 0;
    read.scriptModified = (flags & kScriptModified) != 0;
    std::string mapFile;
    if (!readText(reader, read.mapName, kPathSize) || !readText(reader, mapFile, kMaxMapFileBytes) ||
        !readText(reader, read.scriptName, kPathSize) ||
        !readText(reader, read.scriptText, kMaxScriptText) || !reader.atEnd())
        return Result::failure("it is damaged (its parts do not add up)");
    if (!read.mapName.empty() && !bareName(read.mapName))
        return Result::failure("its map name is not a bare file name");
    if (!read.scriptName.empty() && !bareName(read.scriptName))
        return Result::failure("its script name is not a bare file name");
    if (read.scriptText.find('\0') != std::string::npos)
        return Result::failure("its script text holds a zero byte");
    read.mapFile.assign(mapFile.begin(), mapFile.end());
    if (read.hasMap) {
        MapFileDescription description;
        if (!parseMapFile(read.mapFile, description) || description.endedEarly)
            return Result::failure("its map is damaged");
    } else if (!read.mapFile.empty()) {
        return Result::failure("it is damaged (a map where there is none)");
    }
    snapshot = std::move(read);
    return Result::success();
}

std::string snapshotFileName(const std::string& mapName) {
    return (mapName.empty() ? std::string("untitled") : mapName) + kExtension;
}

std::vector<std::string> listSnapshots(const ContentRoot& root) {
    std::vector<std::string> names;
    std::error_code error;
    std::filesystem::directory_iterator entries(folderPath(root), error);
    if (error)
        return names;
    for (const auto& entry : entries) {
        const std::string name = entry.path().filename().string();
        if (name.size() > std::strlen(kExtension) && name[0] != '.' &&
            name.compare(name.size() - std::strlen(kExtension), std::string::npos, kExtension) == 0)
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

Result readSnapshot(const ContentRoot& root, const std::string& fileName,
                    RecoverySnapshot& snapshot) {
    std::string reason;
    const auto bytes =
        readContentFile(root, folderPath(root) + "/" + fileName, kMaxSnapshotBytes, &reason);
    if (!bytes)
        return Result::failure(reason);
    return decodeSnapshot(*bytes, snapshot);
}

Result writeSnapshot(const ContentRoot& root, const std::string& fileName,
                     std::span<const std::uint8_t> bytes) {
    // The folder is made inside the root itself: mkdirat does not follow a
    // link put in its place, and the write below is confined.
    const int start = ::open(root.directory(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (start >= 0) {
        ::mkdirat(start, kFolder, 0777);
        ::close(start);
    }
    std::string reason;
    if (!writeContentFile(root, folderPath(root) + "/" + fileName, bytes, &reason))
        return Result::failure(reason);
    return Result::success();
}

void removeSnapshot(const ContentRoot& root, const std::string& fileName) {
    std::string reason;
    const int folder = root.open(folderPath(root), O_PATH | O_DIRECTORY | O_CLOEXEC, 0, &reason);
    if (folder < 0)
        return;
    ::unlinkat(folder, fileName.c_str(), 0);
    ::close(folder);
}
