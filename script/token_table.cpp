#include "script/token_table.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "foundation/byte_io.h"
#include "foundation/utilities.h"

namespace {

constexpr std::size_t kLineSize = 256; // a line is read in pieces of at most 255 characters
constexpr std::int32_t kMaxNumberPlaceholders = 6;

// Reads tokens.txt line by line with the behaviour of a text-mode reader:
// a CR directly before a LF is dropped, a lone CR is kept.
class LineReader {
public:
    explicit LineReader(std::FILE* file) : file_(file) {}

    // Reads up to kLineSize - 1 characters into line, stopping after a line
    // feed, which is consumed and not stored. Returns false when nothing at
    // all could be read (end of file). lineNumber() is the number of the
    // physical line the piece came from, starting at 1.
    bool readLine(char* line) {
        std::size_t length = 0;
        bool readAny = false;
        number_ = nextNumber_;
        while (length < kLineSize - 1) {
            int c = get();
            if (c == EOF) {
                break;
            }
            readAny = true;
            if (c == '\n') {
                ++nextNumber_;
                break;
            }
            line[length++] = static_cast<char>(c);
        }
        line[length] = '\0';
        return readAny;
    }

    bool atEnd() {
        int c = get();
        if (c == EOF) {
            return true;
        }
        pending_ = c;
        return false;
    }

    std::int32_t lineNumber() const { return number_; }

private:
    int get() {
        if (pending_ != EOF) {
            int c = pending_;
            pending_ = EOF;
            return c;
        }
        int c = std::fgetc(file_);
        if (c == '\r') {
            int after = std::fgetc(file_);
            if (after == '\n') {
                return '\n';
            }
            if (after != EOF) {
                pending_ = after;
            }
        }
        return c;
    }

    std::FILE* file_;
    int pending_ = EOF;
    std::int32_t number_ = 1;
    std::int32_t nextNumber_ = 1;
};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

std::int32_t shapeOfPattern(const char* pattern) {
    std::int32_t numbers = 0;
    bool hasString = false;
    for (const char* p = pattern; p[0] != '\0'; ++p) {
        if (p[0] == '$' && p[1] == 'd') {
            ++numbers;
        } else if (p[0] == '$' && p[1] == 's') {
            hasString = true;
        }
    }
    if (numbers > kMaxNumberPlaceholders) {
        return 0;
    }
    if (numbers >= 2) {
        return numbers + 1;
    }
    if (hasString) {
        return numbers == 0 ? 8 : 9;
    }
    return numbers == 0 ? 1 : 2;
}

Result TokenTable::load(const char* path, Notices* notices) {
    count = 0;
    // Only a regular file is read, and no more of it than a table can use: a
    // FIFO or a link to /dev/zero must not hang the program.
    std::string reason;
    const auto bytes = readWholeFile(path, kMaxTokenFileSize, &reason);
    if (!bytes) {
        if (reason.rfind("cannot open", 0) == 0) {
            return Result::missing(reason);
        }
        return Result::failure(reason);
    }
    return read(*bytes, path, notices);
}

Result TokenTable::read(std::span<const std::uint8_t> bytes, const char* label, Notices* notices) {
    count = 0;
    if (bytes.empty()) {
        return Result::success();
    }
    std::FILE* file = fmemopen(const_cast<std::uint8_t*>(bytes.data()), bytes.size(), "rb");
    if (file == nullptr) {
        return Result::failure("cannot read");
    }
    const char* path = label;
    // A damaged or hostile file may hold thousands of bad lines: each reason
    // is listed for its first lines, then counted.
    struct Repeats {
        int listed = 0;
        int more = 0;
        int lastLine = 0;
    };
    std::map<std::string, Repeats> repeats;
    auto skip = [&](const std::string& why, std::int32_t lineNumber) {
        Repeats& seen = repeats[why];
        if (seen.listed < kMaxNoticesPerReason) {
            ++seen.listed;
            addNotice(notices, NoticeKind::tokenLineSkipped, path, why, lineNumber);
        } else {
            ++seen.more;
            seen.lastLine = lineNumber;
        }
    };
    LineReader reader(file);
    char line[kLineSize] = {};
    std::int32_t stored = 0;

    while (std::strcmp(line, "_end_") != 0) {
        if (!reader.readLine(line)) {
            break; // a file ending in a line feed has no further line
        }
        const std::size_t length = std::strlen(line);
        if (length >= 4 && line[0] != '#' && line[0] != '_') {
            const std::int32_t lineNumber = reader.lineNumber();
            std::size_t position = 0;
            std::int64_t opcode = 0;
            bool opcodeFits = true;
            while (isDigit(line[position])) {
                opcode = opcode * 10 + (line[position] - '0');
                if (opcode > INT32_MAX) {
                    opcodeFits = false;
                    opcode = INT32_MAX;
                }
                ++position;
            }
            if (line[position] != '\0') {
                ++position; // the separator, ':' in files that follow the convention
            }
            char pattern[kPatternSize] = {};
            bool tooLong = false;
            if (line[position] != '\0') {
                stripBlanks(pattern, line + position, kPatternSize, &tooLong);
            }
            const std::int32_t shape = shapeOfPattern(pattern);

            if (stored >= kMaxTokens) {
                skip("the table holds at most " + std::to_string(kMaxTokens) + " instructions",
                     lineNumber);
            } else if (tooLong) {
                skip("pattern longer than " + std::to_string(kPatternSize - 1) + " characters",
                     lineNumber);
            } else if (shape == 0) {
                skip("more than six $d in the pattern", lineNumber);
            } else if (!opcodeFits) {
                skip("opcode beyond 2147483647", lineNumber);
            } else {
                Token& token = tokens[stored];
                std::memcpy(token.pattern, pattern, kPatternSize);
                token.shape = shape;
                token.opcode = static_cast<std::int32_t>(opcode);
                ++stored;
            }
        }
        if (reader.atEnd()) {
            break;
        }
    }
    for (const auto& [why, seen] : repeats) {
        if (seen.more > 0) {
            addNotice(notices, NoticeKind::tokenLineSkipped, path,
                      why + " (and so " + std::to_string(seen.more) +
                          " further lines up to this one, not listed)",
                      seen.lastLine);
        }
    }
    const bool readError = std::ferror(file) != 0;
    std::fclose(file);
    if (readError) {
        return Result::failure("read error");
    }
    count = stored;
    return Result::success();
}
