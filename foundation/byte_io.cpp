#include "byte_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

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

std::optional<std::vector<std::uint8_t>> readWholeFile(const std::string& path,
                                                       std::size_t maxBytes, std::string* reason) {
    std::uint64_t fileBytes = 0;
    return readFilePrefix(path, maxBytes, maxBytes, fileBytes, reason);
}

std::optional<std::vector<std::uint8_t>> readFilePrefix(const std::string& path,
                                                        std::size_t maxBytes,
                                                        std::size_t prefixBytes,
                                                        std::uint64_t& fileBytes,
                                                        std::string* reason) {
    auto fail = [&](const std::string& why) -> std::optional<std::vector<std::uint8_t>> {
        if (reason != nullptr)
            *reason = why;
        return std::nullopt;
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fail(std::string("cannot open (") + std::strerror(errno) + ")");
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return fail(S_ISDIR(info.st_mode) ? "is a directory" : "not a regular file");
    }
    if (static_cast<std::uint64_t>(info.st_size) > maxBytes) {
        ::close(fd);
        return fail("larger than " + std::to_string(maxBytes) + " bytes");
    }
    fileBytes = static_cast<std::uint64_t>(info.st_size);
    std::vector<std::uint8_t> bytes(
        std::min(static_cast<std::size_t>(info.st_size), prefixBytes));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            ::close(fd);
            return fail("read error");
        }
        if (got == 0)
            break; // the file shrank while we read it
        done += static_cast<std::size_t>(got);
    }
    ::close(fd);
    if (done < bytes.size())
        fileBytes = done;
    bytes.resize(done);
    return bytes;
}

bool writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                         std::string* reason) {
    auto fail = [&](const std::string& why) {
        if (reason != nullptr)
            *reason = why;
        return false;
    };
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
        return fail("is a directory");
    std::string temporary = path + ".tmpXXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return fail(std::string("cannot create temporary file (") + std::strerror(errno) + ")");
    ::fchmod(fd, 0644);
    std::size_t done = 0;
    bool ok = true;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(put);
    }
    const std::string writeError =
        ok ? "" : std::string("write error (") + std::strerror(errno) + ")";
    // No fsync: the rename already keeps the old file whole if the program
    // stops mid-save, and saves happen on every Ctrl+S of large maps.
    if (::close(fd) != 0)
        ok = false;
    if (!ok) {
        ::unlink(temporary.c_str());
        return fail(writeError.empty() ? "write error" : writeError);
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        const std::string why = std::string("cannot replace file (") + std::strerror(errno) + ")";
        ::unlink(temporary.c_str());
        return fail(why);
    }
    return true;
}
