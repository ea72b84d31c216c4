#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

class ContentRoot;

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

// Reads a whole regular file of at most maxBytes bytes. Anything else (a FIFO,
// a device, a directory) is refused before it can block, and a file that grows
// while it is read is read no further than maxBytes + 1 bytes. On failure
// returns nothing and, when reason is given, stores why ("cannot open
// (Permission denied)", "is a directory", "not a regular file", "larger than N
// bytes", "read error (...)").
std::optional<std::vector<std::uint8_t>>
readWholeFile(const std::string& path, std::size_t maxBytes, std::string* reason = nullptr);
// readWholeFile that keeps only the first prefixBytes bytes; fileBytes gets
// the file's full size. The same checks and reasons; with a root, opened as
// ContentRoot::open opens.
std::optional<std::vector<std::uint8_t>>
readFilePrefix(const std::string& path, std::size_t maxBytes, std::size_t prefixBytes,
               std::uint64_t& fileBytes, std::string* reason = nullptr,
               const ContentRoot* root = nullptr);

// How an output path may be written.
struct OutputRules {
    // "-" is standard output.
    bool dashIsStandardOutput = false;
    // A device, a pipe or the name of an open descriptor (/dev/stdout) is
    // written in place, as a command-line tool's output may be. Otherwise
    // only a regular file or a new name is written, anything else refused
    // before it is opened ("not a regular file").
    bool specialFilesInPlace = false;
    // When set, the folder of the file is opened beneath this root by the
    // kernel (ContentRoot::open) and every later step works inside that
    // folder: no link swapped in meanwhile leads the write out.
    const ContentRoot* root = nullptr;
};

// Writes bytes to path so that a reader sees the previous file or the new one,
// whole, whatever happens to the program meanwhile:
// - a regular file (or a new name) is written to a temporary file beside it,
//   then renamed over it. A replaced file keeps its mode (and owner where the
//   process may set it); a new file gets 0666 less the umask. A symbolic link
//   is written through: the file it names is replaced, the link stays.
// - a file the user may not write (no write permission for this user, or no
//   write permission at all, as mode 0444) is refused ("is read-only ..."):
//   a rename would otherwise replace it.
// - a writable file in a folder the user may not write is rewritten in place
//   at commit (the bytes are held until then).
// - anything else that exists (a device, a FIFO) is refused unless the rules
//   say it is written in place.
// The temporary file is unnamed while it is written where the system allows
// (O_TMPFILE); otherwise it is a hidden name ".<name>.XXXXXXXX.tmp". Such
// names left behind by a killed save, older than a few minutes and owned by
// this user, are removed by the next save in that folder. On failure the
// previous file is left as it was, no temporary file remains, and false is
// returned with the reason.
bool writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                         std::string* reason = nullptr);

// A file written piece by piece with the guarantees of writeFileAtomically:
// open() decides how the path is written (by the rules), write() adds bytes,
// commit() puts the finished file in place. Destroyed or abandoned before
// commit(), it leaves the previous file as it was and no temporary file
// behind. Every call returns false with the reason on failure.
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile() { abandon(); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool open(const std::string& path, const OutputRules& rules, std::string* reason = nullptr);
    bool write(std::span<const std::uint8_t> bytes, std::string* reason = nullptr);
    bool commit(std::string* reason = nullptr);
    void abandon();

private:
    bool fail(std::string* reason, const std::string& why);
    bool openSpecial(const std::string& path, std::string* reason);
    bool openTemporary(std::string* reason);

    int fd_ = -1;
    int folder_ = -1; // the target's folder (O_PATH)
    bool standardOutput_ = false;
    bool inPlace_ = false;        // a device or a pipe, written as it goes
    bool heldInPlace_ = false;    // a regular file rewritten at commit from held_
    bool unnamed_ = false;
    bool named_ = false; // temporary_ exists on disk and must not be left behind
    bool existing_ = false;
    unsigned ownerUid_ = 0;
    unsigned ownerGid_ = 0;
    unsigned mode_ = 0;
    std::string target_;
    std::string directory_;
    std::string baseName_;
    std::string temporary_; // a name in folder_
    std::vector<std::uint8_t> held_;
};

// An output named on a command line: "-" is standard output, a device or a
// pipe is written in place, anything else as writeFileAtomically.
bool writeOutputFile(const std::string& path, std::span<const std::uint8_t> bytes,
                     std::string* reason = nullptr);

// readWholeFile and writeFileAtomically for a file named below the content
// root (a map, a script, an image of a folder): every component is resolved
// beneath the root by the kernel, so a path that leads
// out of it through a symbolic link, now or swapped in meanwhile, is refused
// with the reason ("leads outside the content root (to ...)") and nothing is
// read or written outside.
std::optional<std::vector<std::uint8_t>> readContentFile(const ContentRoot& root,
                                                         const std::string& path,
                                                         std::size_t maxBytes,
                                                         std::string* reason = nullptr);
bool writeContentFile(const ContentRoot& root, const std::string& path,
                      std::span<const std::uint8_t> bytes, std::string* reason = nullptr);
