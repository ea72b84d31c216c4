#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Bounded little-endian reading and writing, and whole-file I/O.
// A cursor over a byte span. Reads never pass the end: a read that needs more
// bytes than remain returns 0 (or leaves the destination zeroed) and sets
// truncated(). Once truncated, every further read also fails.
class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::uint8_t readU8();
    std::uint16_t readU16LE();
    std::uint32_t readU32LE();
    std::int32_t readI32LE() { return static_cast<std::int32_t>(readU32LE()); }
    double readF64LE();
    // Copies count bytes into destination; false (destination untouched) when
    // fewer remain.
    bool readBytes(void* destination, std::size_t count);
    // Skips count bytes; false when fewer remain.
    bool skip(std::size_t count);

    std::size_t position() const { return position_; }
    std::size_t remaining() const { return bytes_.size() - position_; }
    bool atEnd() const { return position_ >= bytes_.size(); }
    bool truncated() const { return truncated_; }
    // Pointer to the unread bytes (valid while the span lives).
    const std::uint8_t* cursor() const { return bytes_.data() + position_; }

private:
    bool take(std::size_t count);

    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
    bool truncated_ = false;
};

// Collects bytes for a file, field by field, little-endian.
class ByteWriter {
public:
    void writeU8(std::uint8_t value) { bytes_.push_back(value); }
    void writeU32LE(std::uint32_t value);
    void writeI32LE(std::int32_t value) { writeU32LE(static_cast<std::uint32_t>(value)); }
    void writeF64LE(double value);
    void writeBytes(const void* data, std::size_t count);

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::vector<std::uint8_t>& bytes() { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

// Reads a whole regular file of at most maxBytes bytes. On failure returns
// nothing and, when reason is given, stores why ("cannot open", "is a
// directory", "larger than N bytes", "read error").
std::optional<std::vector<std::uint8_t>>
readWholeFile(const std::string& path, std::size_t maxBytes, std::string* reason = nullptr);
// readWholeFile that keeps only the first prefixBytes bytes; fileBytes gets
// the file's full size. The same checks and reasons.
std::optional<std::vector<std::uint8_t>> readFilePrefix(const std::string& path,
                                                        std::size_t maxBytes,
                                                        std::size_t prefixBytes,
                                                        std::uint64_t& fileBytes,
                                                        std::string* reason = nullptr);

// Writes bytes to path atomically: a temporary file beside it is written,
// and renamed over the target. On any failure the previous file is
// left as it was, the temporary is removed, and false is returned with reason.
bool writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                         std::string* reason = nullptr);
