/*
 * Keeps a content root's recovery/ folder, where each program instance writes an owner file and a
 * snapshot, and other instances offer, take over, drop or set aside snapshots whose owner ended.
 * Every file goes through writeFile: a fresh temporary created with O_EXCL, then renamed into
 * place. An owner counts as running by boot id, process id and start time from /proc, with
 * kill(pid, 0) as a last check. Snapshots hold a magic, version, program, bases and payload,
 * closed by an FNV-1a checksum checked before any field. Each public method opens recovery/ afresh
 * and closes it through FolderHandle.
 */
#include "foundation_recovery/recovery_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "foundation/byte_io.h"
#include "foundation/content_root.h"
#include "foundation/utilities.h"

namespace {

constexpr char kFolder[] = "recovery";
constexpr char kSnapshotSuffix[] = ".snapshot";
constexpr char kOwnerSuffix[] = ".owner";
constexpr char kKeptSuffix[] = ".kept";
constexpr char kMagic[] = "TOLM RECOVERY\r\n";
// The terminating NUL is left out, so the file holds only the 15 visible characters of the magic.
constexpr std::size_t kMagicSize = sizeof kMagic - 1;
// decodeRecoveryRecord refuses any other version byte, so a change to the layout needs a new value
// here.
constexpr std::uint8_t kVersion = 2;
// Bounds that decode checks before reading, so a damaged count or length is refused instead of
// driving a large allocation; kMaxOwnerFile caps how much readSmallFile keeps reading.
constexpr std::uint32_t kMaxBases = 64;
constexpr std::size_t kMaxBaseName = 4 * kPathSize;
constexpr std::size_t kMaxOwnerFile = 4096;
// 16 hex digits carry all 64 random bits of an instance name.
constexpr std::size_t kInstanceDigits = 16;

std::string errnoText(int error) {
    return std::strerror(error);
}

bool endsWith(const std::string& text, const char* suffix) {
    const std::size_t size = std::strlen(suffix);
    // Strictly longer than the suffix: the bare name ".owner" matches nothing, so the instance cut
    // off in front of a suffix is never empty.
    return text.size() > size && text.compare(text.size() - size, size, suffix) == 0;
}

std::uint64_t checksum(std::span<const std::uint8_t> bytes) {
    // 64-bit FNV-1a: each byte is XORed into the hash, which is then multiplied by the FNV prime.
    // An empty span gives the offset basis itself.
    std::uint64_t hash = 14695981039346656037ull; // FNV-1a
    for (std::uint8_t byte : bytes) {
        hash ^= byte;
        hash *= 1099511628211ull;
    }
    return hash;
}

// Two little-endian 32-bit halves, low half first; readU64 joins them in the same order.
void writeU64(ByteWriter& writer, std::uint64_t value) {
    writer.writeU32LE(static_cast<std::uint32_t>(value));
    writer.writeU32LE(static_cast<std::uint32_t>(value >> 32));
}

std::uint64_t readU64(ByteReader& reader) {
    const std::uint64_t low = reader.readU32LE();
    return low | std::uint64_t(reader.readU32LE()) << 32;
}

std::uint64_t randomBits() {
    std::uint64_t bits = 0;
    // The kernel's bytes are used only when all 8 arrive. Otherwise a process-wide Mersenne
    // Twister, seeded once from random_device and the pid, supplies the bits.
    if (::getrandom(&bits, sizeof bits, 0) == static_cast<ssize_t>(sizeof bits))
        return bits;
    static std::mt19937_64 generator{std::random_device{}() ^
                                     static_cast<std::uint64_t>(::getpid())};
    return generator();
}

// Fixed width, most significant digit first, keeping only the low 4 * digits bits: hexDigits(0x1f,
// 4) is "001f", and with 8 digits the top 32 bits of a 64-bit value are dropped.
std::string hexDigits(std::uint64_t value, std::size_t digits) {
    static const char kHex[] = "0123456789abcdef";
    std::string text(digits, '0');
    for (std::size_t i = 0; i < digits; ++i)
        text[digits - 1 - i] = kHex[(value >> (4 * i)) & 15];
    return text;
}

// A whole small file of /proc (or any file) as text; empty when unreadable.
bool readSmallFile(int folder, const std::string& name, std::string& text, int& error) {
    // O_NOFOLLOW refuses a link with ELOOP and O_NONBLOCK keeps a FIFO from blocking the open. The
    // fstat check below refuses anything not regular with EINVAL, which ownerState reads as an
    // owner that is gone.
    const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        error = EINVAL;
        return false;
    }
    text.clear();
    char buffer[1024];
    // /proc files report size 0, so the file is read to its end rather than by size. EINTR
    // retries. A read error ends the loop like end of file and still returns what was read.
    // Reading stops once more than kMaxOwnerFile bytes are held, which can leave up to one buffer
    // beyond that limit.
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(count));
        if (text.size() > kMaxOwnerFile)
            break;
    }
    ::close(fd);
    error = 0;
    return true;
}

// Empty when /proc cannot be read; ownerRunning then does not compare boots at all.
std::string bootId() {
    std::string text;
    int error = 0;
    if (!readSmallFile(AT_FDCWD, "/proc/sys/kernel/random/boot_id", text, error))
        return {};
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// The start time of process pid in clock ticks after boot (field 22 of
// /proc/<pid>/stat); false with errno-like error when it cannot be read.
bool processStartTime(std::int64_t pid, std::uint64_t& startTime, int& error) {
    std::string text;
    if (!readSmallFile(AT_FDCWD, "/proc/" + std::to_string(pid) + "/stat", text, error))
        return false;
    // The command name (field 2) is in parentheses and may hold anything.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) {
        error = EINVAL;
        return false;
    }
    // Trace: at starts on the space before field 3. Each find moves it to the space before the
    // next field, so after the 19 steps for fields 3 to 21 it rests on the space before field 22.
    std::size_t at = close + 1;
    for (int field = 3; field < 22; ++field) {
        at = text.find(' ', at + 1);
        if (at == std::string::npos) {
            error = EINVAL;
            return false;
        }
    }
    char* end = nullptr;
    startTime = std::strtoull(text.c_str() + at + 1, &end, 10);
    // EINVAL when no digit was parsed at all, so a field that is not a number does not pass as
    // start time 0.
    error = end == text.c_str() + at + 1 ? EINVAL : 0;
    return error == 0;
}

// Four lines in a fixed order, for example "process 4242\nstarted 98765\nboot …\ndocument
// temf\\demo.temf", with no final newline; parseOwner expects exactly this.
std::string ownerText(const RecoveryOwner& owner) {
    // The document comes last and takes the rest of the file: a name may hold
    // any byte.
    return "process " + std::to_string(owner.processId) + "\nstarted " +
           std::to_string(owner.startTime) + "\nboot " + owner.bootId + "\ndocument " +
           owner.document;
}

// Each field must begin right at the cursor with its key and one space. All but the last end at a
// newline, which is skipped, and the document takes everything left, newlines included. Fields
// read before a failing one stay written in owner.
bool parseOwner(const std::string& text, RecoveryOwner& owner) {
    std::size_t at = 0;
    auto field = [&](const char* key, std::string& value, bool rest) {
        const std::string prefix = std::string(key) + " ";
        if (text.compare(at, prefix.size(), prefix) != 0)
            return false;
        at += prefix.size();
        const std::size_t end = rest ? text.size() : text.find('\n', at);
        if (end == std::string::npos)
            return false;
        value = text.substr(at, end - at);
        at = rest ? end : end + 1;
        return true;
    };
    std::string process;
    std::string started;
    if (!field("process", process, false) || !field("started", started, false) ||
        !field("boot", owner.bootId, false) || !field("document", owner.document, true))
        return false;
    char* end = nullptr;
    owner.processId = std::strtoll(process.c_str(), &end, 10);
    // Trailing characters such as "12x" are refused. So are ids of 0 or less, which kill would
    // take as process groups.
    if (process.empty() || *end != '\0' || owner.processId <= 0)
        return false;
    owner.startTime = std::strtoull(started.c_str(), &end, 10);
    return !started.empty() && *end == '\0';
}

enum class OwnerState { running, gone, unknown };

// The owner of instance by its file in folder: gone when there is no such
// file, it is not one, or its process ended; unknown when it cannot be read
// (then it is treated as running: its work is never touched).
OwnerState ownerState(int folder, const std::string& instance) {
    std::string text;
    int error = 0;
    // ENOENT (no file), ELOOP (a link refused by O_NOFOLLOW) and EINVAL (not a regular file) mean
    // gone. Any other error, such as EACCES, gives unknown, and callers leave that instance's
    // files alone.
    if (!readSmallFile(folder, instance + kOwnerSuffix, text, error))
        return error == ENOENT || error == ELOOP || error == EINVAL ? OwnerState::gone
                                                                    : OwnerState::unknown;
    RecoveryOwner owner;
    owner.instance = instance;
    // An owner file that does not parse counts as gone, so its snapshot is offered instead of
    // being hidden behind an unreadable owner.
    if (!parseOwner(text, owner))
        return OwnerState::gone;
    return ownerRunning(owner) ? OwnerState::running : OwnerState::gone;
}

std::vector<std::string> folderEntries(int folder) {
    std::vector<std::string> names;
    // A new descriptor is opened on "." because closedir closes the one fdopendir took; the
    // caller's folder descriptor stays open. An unreadable folder gives an empty list.
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return names;
    DIR* directory = ::fdopendir(listing);
    if (directory == nullptr) {
        ::close(listing);
        return names;
    }
    while (const dirent* entry = ::readdir(directory)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(directory);
    // Sorted, so offers() walks the files, and returns its offers, in name order.
    std::sort(names.begin(), names.end());
    return names;
}

// What identifies one version of a file: it changes when the file does.
std::string identityOf(int folder, const std::string& name) {
    struct stat info {};
    // A name that cannot be stat'ed gives the empty identity, and keep() then writes no mark. With
    // AT_SYMLINK_NOFOLLOW a link describes itself, not its target.
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return {};
    // Device, inode, size, modification time to the nanosecond and mode: replacing, rewriting or
    // chmod of the file changes this text and so ends a keep.
    return std::to_string(info.st_dev) + " " + std::to_string(info.st_ino) + " " +
           std::to_string(info.st_size) + " " + std::to_string(info.st_mtim.tv_sec) + "." +
           std::to_string(info.st_mtim.tv_nsec) + " " + std::to_string(info.st_mode);
}

// The instance a temporary file of writeFile belongs to (".<instance>.XXXXXXXX.tmp").
std::string temporaryOwner(const std::string& name) {
    // Trace: ".map-0123456789abcdef.89abcdef.tmp" loses its leading dot and ".tmp" (5 characters
    // in all), giving "map-0123456789abcdef.89abcdef", and the part before the last dot is the
    // instance "map-0123456789abcdef". A name with no inner dot, such as ".a.tmp", gives no
    // instance.
    if (name.size() < 2 || name[0] != '.' || !endsWith(name, ".tmp"))
        return {};
    const std::string inner = name.substr(1, name.size() - 5);
    const std::size_t dot = inner.rfind('.');
    return dot == std::string::npos ? std::string() : inner.substr(0, dot);
}

// A view of the string's own bytes: valid only while text lives unchanged.
std::span<const std::uint8_t> bytesOf(const std::string& text) {
    return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// Closes the folder descriptor on every return path; copying is deleted so that it is closed once.
class FolderHandle {
public:
    explicit FolderHandle(int fd) : fd_(fd) {}
    ~FolderHandle() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

} // namespace

// Size and hash come from bytes. The modification time is filled in only when root/name opens now
// as a regular file of exactly that size, else it stays 0 (not known). O_NONBLOCK keeps a FIFO at
// that name from blocking.
RecoveryBase recoveryBaseOf(const ContentRoot& root, const std::string& name,
                            std::span<const std::uint8_t> bytes) {
    RecoveryBase base;
    base.name = name;
    base.size = bytes.size();
    base.hash = sha256(bytes);
    std::string reason;
    const int fd = root.open(root.path(name.c_str()), O_RDONLY | O_NONBLOCK, 0, &reason);
    if (fd >= 0) {
        struct stat info {};
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
            static_cast<std::uint64_t>(info.st_size) == base.size)
            base.modified = std::int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
        ::close(fd);
    }
    return base;
}

bool baseUnchanged(const ContentRoot& root, const RecoveryBase& base, std::size_t maxBytes) {
    // Only size and SHA-256 decide; the modification time is not consulted. A base over maxBytes
    // counts as changed without being read, and so does a failed read.
    if (base.size > maxBytes)
        return false;
    const auto bytes = readContentFile(root, root.path(base.name.c_str()), maxBytes);
    return bytes && bytes->size() == base.size && sha256(*bytes) == base.hash;
}

// Layout: magic, version byte, program length as one byte and its bytes, base count (u32 LE), then
// per base a u32 name length, the name, size and modified as u64, and the 32-byte hash, then a u32
// payload length and the payload, then an 8-byte checksum of everything before it. The reserve is
// only an estimate.
std::vector<std::uint8_t> encodeRecoveryRecord(const RecoveryRecord& record) {
    ByteWriter writer;
    writer.bytes().reserve(64 + record.payload.size() + record.bases.size() * 64);
    writer.writeBytes(kMagic, kMagicSize);
    writer.writeU8(kVersion);
    writer.writeU8(static_cast<std::uint8_t>(record.program.size()));
    writer.writeBytes(record.program.data(), record.program.size());
    writer.writeU32LE(static_cast<std::uint32_t>(record.bases.size()));
    for (const RecoveryBase& base : record.bases) {
        writer.writeU32LE(static_cast<std::uint32_t>(base.name.size()));
        writer.writeBytes(base.name.data(), base.name.size());
        writeU64(writer, base.size);
        writeU64(writer, static_cast<std::uint64_t>(base.modified));
        writer.writeBytes(base.hash.data(), base.hash.size());
    }
    writer.writeU32LE(static_cast<std::uint32_t>(record.payload.size()));
    writer.writeBytes(record.payload.data(), record.payload.size());
    writeU64(writer, checksum(writer.bytes()));
    return std::move(writer.bytes());
}

Result decodeRecoveryRecord(std::span<const std::uint8_t> bytes, RecoveryRecord& record) {
    constexpr std::size_t kChecksumSize = 8;
    // The smallest file accepted is 25 bytes: 15 of magic, the version and program-length bytes,
    // and the 8-byte checksum.
    if (bytes.size() < kMagicSize + 2 + kChecksumSize ||
        std::memcmp(bytes.data(), kMagic, kMagicSize) != 0)
        return Result::failure("not a recovery snapshot");
    // The checksum is checked before any field is parsed, so a torn or truncated write is refused
    // as damaged whole.
    const std::span<const std::uint8_t> body = bytes.first(bytes.size() - kChecksumSize);
    ByteReader tail(bytes.last(kChecksumSize));
    if (readU64(tail) != checksum(body))
        return Result::failure("it is damaged (its checksum does not match)");
    ByteReader reader(body);
    reader.skip(kMagicSize);
    if (reader.readU8() != kVersion)
        return Result::failure("a recovery snapshot of another version");
    // Fields are read into a local record and moved into the caller's only on success, so a
    // refused file leaves record as it was.
    RecoveryRecord read;
    auto text = [&reader](std::string& value, std::size_t size) {
        // A length that reaches past the remaining bytes is refused before anything is copied.
        if (size > reader.remaining())
            return false;
        value.assign(reinterpret_cast<const char*>(reader.cursor()), size);
        return reader.skip(size);
    };
    const std::uint8_t programSize = reader.readU8();
    if (!text(read.program, programSize))
        return Result::failure("it is damaged (its parts do not add up)");
    const std::uint32_t baseCount = reader.readU32LE();
    // A base count above 64 is refused before any base is read.
    if (reader.truncated() || baseCount > kMaxBases)
        return Result::failure("it is damaged (its parts do not add up)");
    for (std::uint32_t i = 0; i < baseCount; ++i) {
        RecoveryBase base;
        const std::uint32_t nameSize = reader.readU32LE();
        if (reader.truncated() || nameSize > kMaxBaseName || !text(base.name, nameSize))
            return Result::failure("it is damaged (its parts do not add up)");
        base.size = readU64(reader);
        base.modified = static_cast<std::int64_t>(readU64(reader));
        if (!reader.readBytes(base.hash.data(), base.hash.size()))
            return Result::failure("it is damaged (its parts do not add up)");
        // Names must be non-empty, accepted by isSafeRelativeName and free of embedded NULs, since
        // baseUnchanged later opens them below the root.
        if (base.name.empty() || !isSafeRelativeName(base.name.c_str()) ||
            base.name.find('\0') != std::string::npos)
            return Result::failure("a file it started from is not named inside the content root");
        read.bases.push_back(std::move(base));
    }
    const std::uint32_t payloadSize = reader.readU32LE();
    // The payload must take exactly the rest of the body: with 10 bytes left, a stated size of 9
    // or 11 is refused, so no trailing bytes are ignored.
    if (reader.truncated() || payloadSize != reader.remaining())
        return Result::failure("it is damaged (its parts do not add up)");
    read.payload.assign(reader.cursor(), reader.cursor() + payloadSize);
    record = std::move(read);
    return Result::success();
}

RecoveryOwner thisProcessOwner(const std::string& program) {
    RecoveryOwner owner;
    // The 16 random hex digits keep the file names of two instances of one program apart, even
    // within one process.
    owner.instance = program + "-" + hexDigits(randomBits(), kInstanceDigits);
    owner.processId = ::getpid();
    int error = 0;
    // If /proc cannot be read, the start time stays 0 and the boot id empty; ownerRunning then
    // leans on its other checks.
    processStartTime(owner.processId, owner.startTime, error);
    owner.bootId = bootId();
    return owner;
}

bool ownerRunning(const RecoveryOwner& owner) {
    const std::string boot = bootId();
    // Boots are compared only when both ids are known.
    if (!owner.bootId.empty() && !boot.empty() && owner.bootId != boot)
        return false; // the machine started again since
    std::uint64_t startTime = 0;
    int error = 0;
    // A matching start time tells the writer from a later process that got the same id.
    if (processStartTime(owner.processId, startTime, error))
        return startTime == owner.startTime; // another process may have the id now
    if (error == ENOENT)
        return false;
    // No answer from /proc: whether the id is in use at all.
    return ::kill(static_cast<pid_t>(owner.processId), 0) == 0 || errno == EPERM;
}

RecoveryStore::RecoveryStore(const ContentRoot& root, const std::string& program,
                             std::size_t maxSnapshotBytes)
    : root_(root), program_(program), maxSnapshotBytes_(maxSnapshotBytes),
      owner_(thisProcessOwner(program)) {}

std::string RecoveryStore::snapshotFileName() const {
    return owner_.instance + kSnapshotSuffix;
}

int RecoveryStore::openFolder(bool create, std::string& reason) const {
    // The root is opened with O_PATH only as an anchor for the *at calls, and closed on every
    // path; the returned descriptor belongs to the caller.
    const int start =
        ::open(root_.empty() ? "." : root_.directory(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (start < 0) {
        reason = "the content root cannot be opened (" + errnoText(errno) + ")";
        return -1;
    }
    // EEXIST is ignored, so each call reuses the folder; mode 0777 is reduced by the umask.
    if (create && ::mkdirat(start, kFolder, 0777) != 0 && errno != EEXIST) {
        reason = "recovery cannot be made (" + errnoText(errno) + ")";
        ::close(start);
        return -1;
    }
    // recovery itself is never a link: what is written there stays there.
    const int folder = ::openat(start, kFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // errno is saved before fstatat can overwrite it, so the reason reports the failed openat.
    const int error = errno;
    struct stat info {};
    if (folder < 0) {
        // A final link under O_NOFOLLOW fails as ELOOP, which would read as a generic error, so it
        // is looked up and named.
        if (::fstatat(start, kFolder, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode))
            reason = "recovery is a symbolic link (not followed)";
        else if (error == ENOTDIR)
            reason = "recovery is not a folder";
        else
            reason = "recovery cannot be opened (" + errnoText(error) + ")";
    }
    ::close(start);
    return folder;
}

Result RecoveryStore::writeFile(int folder, const std::string& name,
                                std::span<const std::uint8_t> bytes) {
    // A new name, created here and now: O_EXCL never opens what is there
    // already, a link included.
    std::string temporary;
    int fd = -1;
    // Up to 16 random names are tried. Only EEXIST (a name taken) leads to another try; any other
    // error stops at once. The leading dot and instance in ".<instance>.<8 hex>.tmp" let offers()
    // clear temporaries of ended instances.
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = "." + owner_.instance + "." + hexDigits(randomBits(), 8) + ".tmp";
        fd = ::openat(folder, temporary.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return Result::failure("cannot create a file in recovery (" + errnoText(errno) + ")");
    // Short writes loop until every byte is out; a write of 0 counts as ENOSPC. On each failure
    // below the temporary is unlinked, so no partial file stays.
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            const int error = count < 0 ? errno : ENOSPC;
            ::close(fd);
            ::unlinkat(folder, temporary.c_str(), 0);
            return Result::failure("cannot be written (" + errnoText(error) + ")");
        }
        done += static_cast<std::size_t>(count);
    }
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlinkat(folder, temporary.c_str(), 0);
        return Result::failure("cannot be written (" + errnoText(error) + ")");
    }
    // Within the folder: whatever name is in place (a link too) is replaced,
    // never followed.
    if (::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) {
        const int error = errno;
        ::unlinkat(folder, temporary.c_str(), 0);
        return Result::failure("cannot be put in place (" + errnoText(error) + ")");
    }
    return Result::success();
}

// The document is kept in owner_ first, so owner files written later by write() or claim() name it
// too.
Result RecoveryStore::announce(const std::string& document) {
    owner_.document = document;
    std::string reason;
    const FolderHandle folder(openFolder(true, reason));
    if (folder.get() < 0)
        return Result::failure(reason);
    const std::string text = ownerText(owner_);
    return writeFile(folder.get(), owner_.instance + kOwnerSuffix, bytesOf(text));
}

// Skips this instance, other programs' owner files and files that cannot be read or parsed. A
// match needs exactly the same document string and a running owner. An empty document gives none,
// so instances without a file never match each other.
std::vector<RecoveryOwner> RecoveryStore::othersWith(const std::string& document) const {
    std::vector<RecoveryOwner> others;
    std::string reason;
    const FolderHandle folder(openFolder(false, reason));
    if (folder.get() < 0 || document.empty())
        return others;
    for (const std::string& name : folderEntries(folder.get())) {
        if (!endsWith(name, kOwnerSuffix) || name.rfind(program_ + "-", 0) != 0)
            continue;
        RecoveryOwner owner;
        owner.instance = name.substr(0, name.size() - std::strlen(kOwnerSuffix));
        std::string text;
        int error = 0;
        if (owner.instance == owner_.instance || !readSmallFile(folder.get(), name, text, error) ||
            !parseOwner(text, owner))
            continue;
        if (owner.document == document && ownerRunning(owner))
            others.push_back(owner);
    }
    return others;
}

Result RecoveryStore::write(std::span<const std::uint8_t> bytes) {
    std::string reason;
    const FolderHandle folder(openFolder(true, reason));
    if (folder.get() < 0)
        return Result::failure(reason);
    // Never a snapshot without its owner: another instance would take it for
    // one whose owner ended.
    struct stat info {};
    const std::string ownerName = owner_.instance + kOwnerSuffix;
    // The owner file is written only when missing or not a regular file; an existing one is left
    // as it is.
    if (::fstatat(folder.get(), ownerName.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode)) {
        if (Result written = writeFile(folder.get(), ownerName, bytesOf(ownerText(owner_)));
            !written)
            return written;
    }
    return writeFile(folder.get(), snapshotFileName(), bytes);
}

// Errors, a missing snapshot included, are ignored. The owner file stays, so this instance still
// counts as running.
void RecoveryStore::remove() {
    std::string reason;
    const FolderHandle folder(openFolder(false, reason));
    if (folder.get() >= 0)
        ::unlinkat(folder.get(), snapshotFileName().c_str(), 0);
}

// Snapshot before owner: dying between the two leaves only an owner without work, which offers()
// clears later; the other order would leave a snapshot without its owner, offered as abandoned.
void RecoveryStore::retire() {
    std::string reason;
    const FolderHandle folder(openFolder(false, reason));
    if (folder.get() < 0)
        return;
    ::unlinkat(folder.get(), snapshotFileName().c_str(), 0);
    ::unlinkat(folder.get(), (owner_.instance + kOwnerSuffix).c_str(), 0);
}

// A snapshot under the instance's name, of any file type, means work remains and nothing is
// removed; otherwise its owner file and kept mark go. Temporary files are not handled here.
void RecoveryStore::removeLeftovers(int folder, const std::string& instance) {
    const std::string snapshot = instance + kSnapshotSuffix;
    struct stat info {};
    if (::fstatat(folder, snapshot.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
        return; // work of its own still there
    ::unlinkat(folder, (instance + kOwnerSuffix).c_str(), 0);
    ::unlinkat(folder, (snapshot + kKeptSuffix).c_str(), 0);
}

// Other instances' leftovers (temporary files, owner files, kept marks) are removed when their
// owner is gone. Each snapshot of such an instance is read into an offer, damaged ones with the
// failure in read. Files of this instance and of running or unknown owners are never touched.
std::vector<RecoveryOffer> RecoveryStore::offers(std::size_t maxBaseBytes) {
    std::vector<RecoveryOffer> offers;
    std::string reason;
    const FolderHandle folder(openFolder(false, reason));
    if (folder.get() < 0)
        return offers;
    const std::string prefix = program_ + "-";
    const std::vector<std::string> entries = folderEntries(folder.get());
    auto ours = [&](const std::string& instance) {
        return instance.rfind(prefix, 0) == 0 && instance != owner_.instance;
    };
    for (const std::string& name : entries) {
        // Leftovers of instances that ended: a temporary file, an owner
        // without a snapshot, the mark of a kept snapshot that is gone.
        std::string instance = temporaryOwner(name);
        if (!instance.empty()) {
            if (ours(instance) && ownerState(folder.get(), instance) == OwnerState::gone)
                ::unlinkat(folder.get(), name.c_str(), 0);
            continue;
        }
        if (endsWith(name, kOwnerSuffix) || endsWith(name, kKeptSuffix)) {
            // ".snapshot.kept" is cut whole, so a mark yields the same instance as its snapshot.
            instance = name.substr(0, name.size() - std::strlen(endsWith(name, kOwnerSuffix)
                                                                    ? kOwnerSuffix
                                                                    : ".snapshot.kept"));
            if (ours(instance) && ownerState(folder.get(), instance) == OwnerState::gone)
                removeLeftovers(folder.get(), instance);
            continue;
        }
        // Hidden names are never offered as snapshots.
        if (!endsWith(name, kSnapshotSuffix) || name[0] == '.')
            continue;
        instance = name.substr(0, name.size() - std::strlen(kSnapshotSuffix));
        if (!ours(instance) || ownerState(folder.get(), instance) != OwnerState::gone)
            continue;

        RecoveryOffer offer;
        offer.fileName = name;
        // The identity is taken before opening; keep() writes the same text, and the mark below
        // must match it exactly.
        const std::string identity = identityOf(folder.get(), name);
        // Opened as it is: a link is not followed, a FIFO does not block.
        const int fd =
            ::openat(folder.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat info {};
        if (fd < 0) {
            offer.read =
                Result::failure(errno == ELOOP ? "it is a symbolic link (not followed)"
                                               : "it cannot be opened (" + errnoText(errno) + ")");
        } else if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            offer.read = Result::failure("it is not a regular file");
        } else if (static_cast<std::uint64_t>(info.st_size) > maxSnapshotBytes_) {
            offer.read = Result::failure("it is larger than " + std::to_string(maxSnapshotBytes_) +
                                         " bytes");
        } else {
            // Reads at most the size fstat gave; a file that shrank meanwhile is cut to what
            // arrived, and the checksum then refuses it.
            std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
            std::size_t done = 0;
            while (done < bytes.size()) {
                const ssize_t count = ::read(fd, bytes.data() + done, bytes.size() - done);
                if (count < 0 && errno == EINTR)
                    continue;
                if (count <= 0)
                    break;
                done += static_cast<std::size_t>(count);
            }
            bytes.resize(done);
            offer.read = decodeRecoveryRecord(bytes, offer.record);
            // A file named for this program whose record names another is refused.
            if (offer.read && offer.record.program != program_)
                offer.read =
                    Result::failure("it belongs to another program (" + offer.record.program + ")");
        }
        if (fd >= 0)
            ::close(fd);

        const std::string kept = name + kKeptSuffix;
        // A damaged snapshot whose mark still matches is left out silently, while a changed one is
        // offered again. A good read drops any stale mark and gives one basesChanged flag per
        // base, in order.
        if (!offer.read) {
            std::string mark;
            int error = 0;
            if (readSmallFile(folder.get(), kept, mark, error) && mark == identity)
                continue; // kept as it is
        } else {
            ::unlinkat(folder.get(), kept.c_str(), 0);
            for (const RecoveryBase& base : offer.record.bases)
                offer.basesChanged.push_back(!baseUnchanged(root_, base, maxBaseBytes));
        }
        offers.push_back(std::move(offer));
    }
    return offers;
}

Result RecoveryStore::claim(const RecoveryOffer& offer) {
    // The owner file comes first, so the snapshot never carries this instance's name without a
    // running owner beside it.
    if (Result announced = announce(owner_.document); !announced)
        return announced;
    std::string reason;
    const FolderHandle folder(openFolder(false, reason));
    if (folder.get() < 0)
        return Result::failure(reason);
    // Atomic: of two instances taking it over, one gets it.
    if (::renameat2(folder.get(), offer.fileName.c_str(), folder.get(), snapshotFileName().c_str(),
                    RENAME_NOREPLACE) != 0) {
        if (errno == ENOENT)
            return Result::failure("another program took it over or removed it meanwhile");
        return Result::failure("it cannot be taken over (" + errnoText(errno) + ")");
    }
    // The offer's name without ".snapshot" is the former instance; with its snapshot gone, its
    // owner file and mark are removed.
    removeLeftovers(folder.get(),
                    offer.fileName.substr(0, offer.fileName.size() - std::strlen(kSnapshotSuffix)));
    return Result::success();
}

void RecoveryStore::discard(const RecoveryOffer& offer) {
    std::string reason;
    const FolderHandle folder(openFolder(false, reason));
    if (folder.get() < 0)
        return;
    ::unlinkat(folder.get(), offer.fileName.c_str(), 0);
    removeLeftovers(folder.get(),
                    offer.fileName.substr(0, offer.fileName.size() - std::strlen(kSnapshotSuffix)));
}

void RecoveryStore::keep(const RecoveryOffer& offer) {
    std::string reason;
    const FolderHandle folder(openFolder(false, reason));
    if (folder.get() < 0)
        return;
    const std::string identity = identityOf(folder.get(), offer.fileName);
    // A file that is gone gets no mark.
    if (identity.empty())
        return;
    // The result is ignored: when no mark is written, the snapshot is simply offered again.
    writeFile(folder.get(), offer.fileName + kKeptSuffix, bytesOf(identity));
}
