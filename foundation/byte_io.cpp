#include "foundation/byte_io.h"

#include "foundation/content_root.h"
#include "foundation/utilities.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>

bool ByteReader::take(std::size_t count) {
    if (truncated_ || count > bytes_.size() - position_) {
        truncated_ = true;
        return false;
    }
    return true;
}

std::uint8_t ByteReader::readU8() {
    if (!take(1))
        return 0;
    return bytes_[position_++];
}

std::uint16_t ByteReader::readU16LE() {
    if (!take(2))
        return 0;
    const std::uint8_t* p = bytes_.data() + position_;
    position_ += 2;
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t ByteReader::readU32LE() {
    if (!take(4))
        return 0;
    const std::uint8_t* p = bytes_.data() + position_;
    position_ += 4;
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

double ByteReader::readF64LE() {
    if (!take(8))
        return 0.0;
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | bytes_[position_ + static_cast<std::size_t>(i)];
    position_ += 8;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

bool ByteReader::readBytes(void* destination, std::size_t count) {
    if (!take(count))
        return false;
    if (count > 0)
        std::memcpy(destination, bytes_.data() + position_, count);
    position_ += count;
    return true;
}

bool ByteReader::skip(std::size_t count) {
    if (!take(count))
        return false;
    position_ += count;
    return true;
}

void ByteWriter::writeU32LE(std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void ByteWriter::writeF64LE(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 8; ++i)
        bytes_.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

void ByteWriter::writeBytes(const void* data, std::size_t count) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + count);
}

namespace {

std::string errnoText(int error) {
    return std::strerror(error);
}

// Reads from fd until end of file, keeping at most limit + 1 bytes so that a
// file beyond the limit is noticed without reading all of it.
bool readAtMost(int fd, std::size_t limit, std::size_t sizeHint, std::vector<std::uint8_t>& bytes,
                std::string& why) {
    bytes.clear();
    bytes.resize(std::min(sizeHint, limit) + 1);
    std::size_t done = 0;
    for (;;) {
        if (done == bytes.size()) {
            if (bytes.size() > limit)
                break;
            bytes.resize(std::min(bytes.size() * 2, limit + 1));
        }
        const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            why = "read error (" + errnoText(errno) + ")";
            return false;
        }
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    if (done > limit) {
        why = "larger than " + std::to_string(limit) + " bytes";
        return false;
    }
    bytes.resize(done);
    return true;
}

bool writeAll(int fd, std::span<const std::uint8_t> bytes, std::string& why) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0) {
            why = "write error (" + errnoText(errno) + ")";
            return false;
        }
        if (put == 0) {
            why = "write error (nothing written)";
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string baseNameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows a chain of symbolic links from path to the name it finally stands
// for (which need not exist yet). Fails on a loop. viaProc tells whether the
// chain passes through /proc or /dev/fd (the names of open descriptors, such as
// /dev/stdout), whose link text is not a name to write to.
bool followLinks(std::string path, std::string& target, bool& viaProc, std::string& why) {
    viaProc = false;
    for (int hops = 0; hops < 40; ++hops) {
        if (path.rfind("/proc/", 0) == 0 || path.rfind("/dev/fd/", 0) == 0)
            viaProc = true;
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            target = path;
            return true;
        }
        std::vector<char> link(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
        const ssize_t length = ::readlink(path.c_str(), link.data(), link.size());
        if (length < 0 || static_cast<std::size_t>(length) >= link.size()) {
            why = "cannot read the symbolic link (" + errnoText(errno) + ")";
            return false;
        }
        std::string next(link.data(), static_cast<std::size_t>(length));
        if (next.empty() || next[0] != '/')
            next = directoryOf(path) + "/" + next;
        path = next;
    }
    why = "too many levels of symbolic links";
    return false;
}

// A name for the temporary file beside the target: hidden and ending in .tmp,
// so that no folder listing takes it for content, and short enough that a
// target name of 255 characters still leaves room for it.
constexpr std::size_t kTemporaryLetters = 8;

std::string temporaryName(const std::string& base) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::mt19937_64 generator{std::random_device{}() ^
                                     static_cast<std::uint64_t>(::getpid())};
    std::string name = "." + base.substr(0, 200) + ".";
    for (std::size_t i = 0; i < kTemporaryLetters; ++i)
        name += letters[generator() % (sizeof letters - 1)];
    return name + ".tmp";
}

// True for a name temporaryName could have made.
bool isTemporaryName(const std::string& name) {
    constexpr std::size_t kTail = 1 + kTemporaryLetters + 4; // ".XXXXXXXX.tmp"
    if (name.size() < 2 + kTail || name[0] != '.' || !name.ends_with(".tmp"))
        return false;
    const std::size_t dot = name.size() - kTail;
    if (name[dot] != '.')
        return false;
    for (std::size_t i = dot + 1; i < dot + 1 + kTemporaryLetters; ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

// Temporary files of our naming in the folder that a killed save left
// behind: regular, this user's, and untouched for some minutes (a save in
// progress writes to its file all the time). Removed; errors are ignored.
void removeStaleTemporaries(int folder) {
    constexpr std::time_t kStaleSeconds = 5 * 60;
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return;
    DIR* directory = ::fdopendir(listing);
    if (directory == nullptr) {
        ::close(listing);
        return;
    }
    const std::time_t now = std::time(nullptr);
    while (const dirent* entry = ::readdir(directory)) {
        const std::string name = entry->d_name;
        if (!isTemporaryName(name))
            continue;
        struct stat info {};
        if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
            now - info.st_mtime > kStaleSeconds)
            ::unlinkat(folder, name.c_str(), 0);
    }
    ::closedir(directory);
}

} // namespace

namespace {

// Opens path for reading without blocking and accepts only a regular file of
// at most maxBytes bytes; -1 with the reason otherwise. The descriptor keeps
// O_NONBLOCK, which a regular file's reads ignore.
int openRegularFile(const std::string& path, std::size_t maxBytes, struct stat& info,
                    std::string& why, const ContentRoot* root = nullptr) {
    // O_NONBLOCK: opening a FIFO or a device must not wait; what is opened is
    // then refused unless it is a regular file.
    constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    const int fd =
        root != nullptr ? root->open(path, kFlags, 0, &why) : ::open(path.c_str(), kFlags);
    if (fd < 0) {
        if (root == nullptr)
            why = "cannot open (" + errnoText(errno) + ")";
        return -1;
    }
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        why = S_ISDIR(info.st_mode) ? "is a directory" : "not a regular file";
        return -1;
    }
    if (static_cast<std::uint64_t>(info.st_size) > maxBytes) {
        ::close(fd);
        why = "larger than " + std::to_string(maxBytes) + " bytes";
        return -1;
    }
    // O_NONBLOCK stays: it changes nothing for a regular file's reads (they
    // wait for the disk all the same), and clearing it cost two system calls
    // a file.
    return fd;
}

std::optional<std::vector<std::uint8_t>> failedRead(const std::string& why, std::string* reason) {
    if (reason != nullptr)
        *reason = why;
    return std::nullopt;
}

} // namespace

namespace {

std::optional<std::vector<std::uint8_t>> readWhole(const std::string& path, std::size_t maxBytes,
                                                   std::string* reason, const ContentRoot* root) {
    struct stat info {};
    std::string why;
    const int fd = openRegularFile(path, maxBytes, info, why, root);
    if (fd < 0)
        return failedRead(why, reason);
    std::vector<std::uint8_t> bytes;
    // The size is a hint only: the file may grow while it is read.
    const bool ok = readAtMost(fd, maxBytes, static_cast<std::size_t>(info.st_size), bytes, why);
    ::close(fd);
    if (!ok)
        return failedRead(why, reason);
    return bytes;
}

} // namespace

std::optional<std::vector<std::uint8_t>> readWholeFile(const std::string& path,
                                                       std::size_t maxBytes, std::string* reason) {
    return readWhole(path, maxBytes, reason, nullptr);
}

std::optional<std::vector<std::uint8_t>>
readFilePrefix(const std::string& path, std::size_t maxBytes, std::size_t prefixBytes,
               std::uint64_t& fileBytes, std::string* reason, const ContentRoot* root) {
    struct stat info {};
    std::string why;
    const int fd = openRegularFile(path, maxBytes, info, why, root);
    if (fd < 0)
        return failedRead(why, reason);
    fileBytes = static_cast<std::uint64_t>(info.st_size);
    std::vector<std::uint8_t> bytes(std::min(static_cast<std::size_t>(info.st_size), prefixBytes));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            why = "read error (" + errnoText(errno) + ")";
            ::close(fd);
            return failedRead(why, reason);
        }
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    ::close(fd);
    if (done < bytes.size())
        fileBytes = done; // the file shrank while it was read
    bytes.resize(done);
    return bytes;
}

bool OutputFile::fail(std::string* reason, const std::string& why) {
    abandon();
    if (reason != nullptr)
        *reason = why;
    return false;
}

void OutputFile::abandon() {
    if (fd_ >= 0 && !standardOutput_)
        ::close(fd_);
    fd_ = -1;
    if (named_)
        ::unlinkat(folder_, temporary_.c_str(), 0);
    if (folder_ >= 0)
        ::close(folder_);
    folder_ = -1;
    named_ = false;
    unnamed_ = false;
    inPlace_ = false;
    heldInPlace_ = false;
    held_.clear();
    standardOutput_ = false;
}

bool OutputFile::openSpecial(const std::string& path, std::string* reason) {
    // A device, a pipe, a terminal, or /dev/stdout and /proc/self/fd/N (the
    // name of an open descriptor): written as it is, never replaced. O_TRUNC
    // empties a regular file reached that way and is ignored by devices and
    // pipes.
    fd_ = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0)
        return fail(reason, "cannot open (" + errnoText(errno) + ")");
    inPlace_ = true;
    return true;
}

bool OutputFile::open(const std::string& path, const OutputRules& rules, std::string* reason) {
    abandon();
    if (path.empty())
        return fail(reason, "empty file name");
    if (rules.dashIsStandardOutput && path == "-") {
        std::fflush(stdout);
        fd_ = STDOUT_FILENO;
        standardOutput_ = true;
        return true;
    }
    std::string why;
    struct stat info {};
    bool exists = false;
    // stat never blocks, whatever the path names.
    if (::stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return fail(reason, "is a directory");
        exists = true;
    } else if (errno != ENOENT) {
        return fail(reason, "cannot be written (" + errnoText(errno) + ")");
    }
    // A symbolic link is written through: the file it names is replaced.
    bool viaProc = false;
    if (!followLinks(path, target_, viaProc, why))
        return fail(reason, why);
    if (exists && (viaProc || !S_ISREG(info.st_mode))) {
        if (rules.specialFilesInPlace)
            return openSpecial(path, reason);
        return fail(reason, viaProc ? "names an open descriptor, not a file"
                                    : "not a regular file (only regular files are saved to)");
    }
    if (!exists && ::access(path.c_str(), F_OK) == 0) {
        // Appeared since: decided again from the start, once.
        if (rules.specialFilesInPlace)
            return openSpecial(path, reason);
        return fail(reason, "changed while it was being saved");
    }

    directory_ = directoryOf(target_);
    baseName_ = baseNameOf(target_);
    folder_ = rules.root != nullptr ? rules.root->open(directory_, O_PATH | O_DIRECTORY, 0, &why)
                                    : ::open(directory_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0)
        return fail(reason, rules.root != nullptr ? why
                                                  : "cannot open the folder " + directory_ + " (" +
                                                        errnoText(errno) + ")");
    // From here on every step names the file inside folder_, the folder
    // opened above: a link swapped in on the way meanwhile changes nothing.
    existing_ = false;
    if (::fstatat(folder_, baseName_.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(info.st_mode))
            return fail(reason, "is a directory");
        if (!S_ISREG(info.st_mode))
            return fail(reason, "changed while it was being saved");
        existing_ = true;
    } else if (errno != ENOENT) {
        return fail(reason, "cannot be written (" + errnoText(errno) + ")");
    }
    // New files get 0666 less the umask, like any file a program creates; a
    // replaced file keeps its mode and, where allowed, its owner.
    mode_ = existing_ ? (info.st_mode & 07777) : 0666;
    ownerUid_ = info.st_uid;
    ownerGid_ = info.st_gid;
    if (existing_) {
        // The rename of an atomic save would replace a file the user may not
        // write: the file's permissions are respected instead.
        if ((mode_ & 0222) == 0)
            return fail(reason, "is read-only (no one may write it): not replaced");
        if (::faccessat(folder_, baseName_.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0)
            return fail(reason, errno == EROFS
                                    ? "is on a read-only file system"
                                    : "is read-only for you (" + errnoText(errno) +
                                          "): not replaced");
        if (::faccessat(folder_, ".", W_OK, AT_EACCESS) != 0) {
            // A writable file in a folder that takes no new file: rewritten
            // in place at commit, from the bytes held until then.
            fd_ = ::openat(folder_, baseName_.c_str(),
                           O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
            struct stat opened {};
            if (fd_ < 0)
                return fail(reason, "cannot open (" + errnoText(errno) + ")");
            if (::fstat(fd_, &opened) != 0 || !S_ISREG(opened.st_mode))
                return fail(reason, "changed while it was being saved");
            heldInPlace_ = true;
            return true;
        }
    }
    removeStaleTemporaries(folder_);
    return openTemporary(reason);
}

bool OutputFile::openTemporary(std::string* reason) {
    const unsigned createMode = existing_ ? 0600 : mode_;
#ifdef O_TMPFILE
    // An unnamed file leaves nothing behind when the program is killed while
    // writing; it is given a name (through /proc) only once it is complete.
    if (::access("/proc/self/fd", X_OK) == 0) {
        fd_ = ::openat(folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, createMode);
        unnamed_ = fd_ >= 0;
    }
#endif
    if (fd_ < 0) {
        for (int attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
            temporary_ = temporaryName(baseName_);
            fd_ = ::openat(folder_, temporary_.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, createMode);
            if (fd_ < 0 && errno != EEXIST)
                break;
        }
        if (fd_ < 0)
            return fail(reason, "cannot create a file in " + directory_ + " (" +
                                    errnoText(errno) + ")");
        named_ = true;
    }
    return true;
}

bool OutputFile::write(std::span<const std::uint8_t> bytes, std::string* reason) {
    if (fd_ < 0)
        return fail(reason, "the file is not open");
    if (heldInPlace_) {
        held_.insert(held_.end(), bytes.begin(), bytes.end());
        return true;
    }
    std::string why;
    if (!writeAll(fd_, bytes, why))
        return fail(reason, why);
    return true;
}

bool OutputFile::commit(std::string* reason) {
    if (fd_ < 0)
        return fail(reason, "the file is not open");
    std::string why;
    if (standardOutput_) {
        fd_ = -1;
        standardOutput_ = false;
        return true;
    }
    if (inPlace_ || heldInPlace_) {
        if (heldInPlace_) {
            ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
            if (!writeAll(fd_, held_, why))
                return fail(reason, why);
            if (::ftruncate(fd_, static_cast<off_t>(held_.size())) != 0)
                return fail(reason, "write error (" + errnoText(errno) + ")");
        }
        const int fd = fd_;
        fd_ = -1;
        abandon();
        if (::close(fd) != 0)
            return fail(reason, "write error (" + errnoText(errno) + ")");
        return true;
    }
    if (existing_) {
        if (::fchown(fd_, ownerUid_, ownerGid_) != 0) {
            // Not the owner: the file becomes ours, as any rewrite by us would.
        }
        ::fchmod(fd_, static_cast<mode_t>(mode_));
    }
    // No fsync: the rename keeps the old file whole if the program stops
    // mid-save, and saves happen on every Ctrl+S of large maps.
    if (unnamed_) {
        // Give the finished file a name, then move it over the target.
        const std::string self = "/proc/self/fd/" + std::to_string(fd_);
        for (int attempt = 0; attempt < 16 && !named_; ++attempt) {
            temporary_ = temporaryName(baseName_);
            if (::linkat(AT_FDCWD, self.c_str(), folder_, temporary_.c_str(),
                         AT_SYMLINK_FOLLOW) == 0)
                named_ = true;
            else if (errno != EEXIST)
                return fail(reason, "cannot create a file in " + directory_ + " (" +
                                        errnoText(errno) + ")");
        }
        if (!named_)
            return fail(reason, "cannot create a file in " + directory_ + " (no free temporary name)");
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        return fail(reason, "write error (" + errnoText(errno) + ")");
    if (::renameat(folder_, temporary_.c_str(), folder_, baseName_.c_str()) != 0)
        return fail(reason, "cannot replace file (" + errnoText(errno) + ")");
    named_ = false;
    unnamed_ = false;
    abandon();
    return true;
}

bool writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                         std::string* reason) {
    OutputFile file;
    return file.open(path, OutputRules{}, reason) && file.write(bytes, reason) &&
           file.commit(reason);
}

bool writeOutputFile(const std::string& path, std::span<const std::uint8_t> bytes,
                     std::string* reason) {
    OutputFile file;
    OutputRules rules;
    rules.dashIsStandardOutput = true;
    rules.specialFilesInPlace = true;
    return file.open(path, rules, reason) && file.write(bytes, reason) && file.commit(reason);
}

std::optional<std::vector<std::uint8_t>> readContentFile(const ContentRoot& root,
                                                         const std::string& path,
                                                         std::size_t maxBytes,
                                                         std::string* reason) {
    return readWhole(path, maxBytes, reason, &root);
}

bool writeContentFile(const ContentRoot& root, const std::string& path,
                      std::span<const std::uint8_t> bytes, std::string* reason) {
    OutputFile file;
    OutputRules rules;
    rules.root = &root;
    return file.open(path, rules, reason) && file.write(bytes, reason) && file.commit(reason);
}
