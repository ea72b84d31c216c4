/*
 * Matches a stripped script line against the instruction table and reads the line's arguments.
 * TokenIndex::build sorts tokens into buckets by the first character a matching line can start
 * with, and records each pattern's literal leading bytes. findFirstMatch then looks only in the
 * bucket of the line's first character, rejects candidates on those bytes and confirms with
 * matchesPattern, which gives the first match in table order. readArguments fills a prototype's
 * integers and string according to its shape, and readFirstNumber gives a module opener its
 * number. build must run on the same table that findFirstMatch is later given.
 */
#include "script/script_compiler.h"

#include <cstring>

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads the run of digits at text; false when it does not fit an i32 (value
// is then INT32_MAX). Moves text past the run.
bool readNumber(const char*& text, std::int32_t& value) {
    // number is clamped at each digit, so the int64 cannot overflow however long the run is; all
    // digits are consumed either way.
    std::int64_t number = 0;
    bool fits = true;
    while (isDigit(*text)) {
        number = number * 10 + (*text - '0');
        if (number > INT32_MAX) {
            fits = false;
            number = INT32_MAX;
        }
        ++text;
    }
    value = static_cast<std::int32_t>(number);
    return fits;
}

// Moves text past a quoted run starting at its double quote; returns the
// run's characters (without quotes) through start and length.
void skipQuoted(const char*& text, const char*& start, std::size_t& length) {
    start = text + 1;
    const char* end = std::strchr(start, '"');
    // An unterminated quote runs to the end of the text.
    if (end == nullptr) {
        length = std::strlen(start);
        text = start + length;
    } else {
        length = static_cast<std::size_t>(end - start);
        text = end + 1;
    }
}

} // namespace

// True when either string runs out while everything compared so far agrees, so a line may stop
// short of its pattern or run past it: "go$d" matches both "go12\r" and "go". "$d" needs at least
// one digit and takes them all; "$s" needs a quote and takes everything through the closing quote,
// or to the end.
bool matchesPattern(const char* pattern, const char* line) {
    while (*pattern != '\0' && *line != '\0') {
        if (pattern[0] == '$' && pattern[1] == 'd') {
            if (!isDigit(*line)) {
                return false;
            }
            while (isDigit(*line)) {
                ++line;
            }
            pattern += 2;
        } else if (pattern[0] == '$' && pattern[1] == 's') {
            if (*line != '"') {
                return false;
            }
            const char* closing = std::strchr(line + 1, '"');
            line = closing == nullptr ? line + std::strlen(line) : closing + 1;
            pattern += 2;
        } else {
            if (*pattern != *line) {
                return false;
            }
            ++pattern;
            ++line;
        }
    }
    return true;
}

ArgumentStatus readArguments(const char* line, InstructionPrototype& prototype) {
    const std::int32_t shape = prototype.shape;
    // stopCount is the number of numbers that ends the scan. For shapes 1 to 7 it is the slot
    // count; shape 8 stores no number but stops at its first one; shape 9 stores one and stops at
    // its second. Shape 1 gives 0, so nothing is read.
    const std::int32_t slots = Instruction::intCountOfShape(shape);
    const bool keepsString = shape == 8 || shape == 9;
    const std::int32_t stopCount = shape == 8 ? 1 : (shape == 9 ? 2 : slots);

    // Everything is zeroed first, so any slot or string the line does not fill stays 0 or empty.
    for (std::int32_t& value : prototype.ints) {
        value = 0;
    }
    std::memset(prototype.str, 0, sizeof prototype.str);
    if (stopCount == 0) {
        return ArgumentStatus::ok;
    }

    const char* string = nullptr;
    std::size_t stringLength = 0;
    std::int32_t numbers = 0;
    const char* p = line;
    // Scans the whole line, the command's own text included. Digits inside quotes never count, and
    // the string kept is the last quoted run read before stopping. Example, shape 9 on
    // say5"a"7"b": ints[0] is 5, "a" is kept, and the 7 ends the scan before "b" is reached.
    while (*p != '\0' && numbers < stopCount) {
        if (*p == '"') {
            const char* start = nullptr;
            std::size_t length = 0;
            skipQuoted(p, start, length);
            if (keepsString) {
                string = start;
                stringLength = length;
            }
        } else if (isDigit(*p)) {
            std::int32_t value = 0;
            const bool fits = readNumber(p, value);
            // Numbers beyond the slots only raise the count, so their size is never checked.
            if (numbers < slots) {
                if (!fits) {
                    return ArgumentStatus::numberTooLarge;
                }
                prototype.ints[numbers] = value;
            }
            ++numbers;
        } else {
            ++p;
        }
    }
    if (string != nullptr) {
        // The string must leave room for its terminator, which allows at most
        // kInstructionStringSize - 1 characters.
        if (stringLength >= kInstructionStringSize) {
            return ArgumentStatus::stringTooLong;
        }
        std::memcpy(prototype.str, string, stringLength);
    }
    return ArgumentStatus::ok;
}

bool readFirstNumber(const char* line, std::int32_t& value) {
    const char* p = line;
    while (*p != '\0') {
        if (*p == '"') {
            const char* start = nullptr;
            std::size_t length = 0;
            skipQuoted(p, start, length);
        } else if (isDigit(*p)) {
            // Overflow still returns true, with value set to INT32_MAX.
            readNumber(p, value);
            return true;
        } else {
            ++p;
        }
    }
    return false;
}

void TokenIndex::build(const TokenTable& table) {
    const std::int32_t count =
        table.count < 0 ? 0 : (table.count > kMaxTokens ? kMaxTokens : table.count);
    count_ = count;
    // matchesPattern accepts any line for an empty pattern, so the first empty pattern becomes
    // findFirstMatch's fallback and the tokens after it are never indexed.
    firstEmpty_ = count;
    for (std::int32_t i = 0; i < count; ++i) {
        if (table.tokens[i].pattern[0] == '\0') {
            firstEmpty_ = i;
            break;
        }
    }

    // Counting sort of (first character, token) pairs: tokens that no line can
    // reach past the first empty pattern are left out.
    auto forEachFirstCharacter = [&](std::int32_t token, auto&& visit) {
        const char* pattern = table.tokens[token].pattern;
        // A "$d" start can meet any digit, so that token enters all ten digit buckets; a "$s"
        // start enters only the quote's bucket.
        if (pattern[0] == '$' && pattern[1] == 'd') {
            for (char digit = '0'; digit <= '9'; ++digit) {
                visit(static_cast<unsigned char>(digit));
            }
        } else if (pattern[0] == '$' && pattern[1] == 's') {
            visit(static_cast<unsigned char>('"'));
        } else {
            visit(static_cast<unsigned char>(pattern[0]));
        }
    };
    // Each pattern's literal prefix runs to at most eight bytes and stops at the first
    // placeholder, with a mask over the bytes it has; a '$' not followed by d or s counts as
    // literal, as it does in matchesPattern.
    for (std::int32_t i = 0; i < firstEmpty_; ++i) {
        unsigned char bytes[8] = {};
        unsigned char mask[8] = {};
        const char* pattern = table.tokens[i].pattern;
        for (int k = 0; k < 8 && pattern[k] != '\0'; ++k) {
            if (pattern[k] == '$' && (pattern[k + 1] == 'd' || pattern[k + 1] == 's')) {
                break;
            }
            bytes[k] = static_cast<unsigned char>(pattern[k]);
            mask[k] = 0xff;
        }
        std::memcpy(&start8_[i], bytes, 8);
        std::memcpy(&mask8_[i], mask, 8);
    }

    // Bucket sizes; afterwards start_[c] to start_[c + 1] is bucket c's range in entries_.
    std::uint16_t sizes[256] = {};
    for (std::int32_t i = 0; i < firstEmpty_; ++i) {
        forEachFirstCharacter(i, [&](unsigned char c) { ++sizes[c]; });
    }
    start_[0] = 0;
    for (int c = 0; c < 256; ++c) {
        start_[c + 1] = static_cast<std::uint16_t>(start_[c] + sizes[c]);
    }
    std::uint16_t fill[256];
    std::memcpy(fill, start_, sizeof fill);
    // Tokens are placed in rising index order, so each bucket is in table order and the first
    // match found in it is the table's first.
    for (std::int32_t i = 0; i < firstEmpty_; ++i) {
        forEachFirstCharacter(
            i, [&](unsigned char c) { entries_[fill[c]++] = static_cast<std::uint16_t>(i); });
    }
}

std::int32_t TokenIndex::findFirstMatch(const TokenTable& table, const char* line) const {
    // The line's first eight characters; a line that ends earlier still
    // matches as far as it goes, so only the characters it has are compared.
    unsigned char bytes[8] = {};
    unsigned char mask[8] = {};
    for (int k = 0; k < 8 && line[k] != '\0'; ++k) {
        bytes[k] = static_cast<unsigned char>(line[k]);
        mask[k] = 0xff;
    }
    std::uint64_t line8 = 0;
    std::uint64_t lineMask = 0;
    std::memcpy(&line8, bytes, 8);
    std::memcpy(&lineMask, mask, 8);

    const unsigned char first = static_cast<unsigned char>(line[0]);
    for (std::uint16_t e = start_[first]; e < start_[first + 1]; ++e) {
        const std::int32_t token = entries_[e];
        // Skips a token when a byte present in both the line and the pattern's literal prefix
        // differs; a token that passes still needs matchesPattern.
        if (((line8 ^ start8_[token]) & mask8_[token] & lineMask) != 0) {
            continue;
        }
        if (matchesPattern(table.tokens[token].pattern, line)) {
            return token;
        }
    }
    // When no indexed token matched, the result is the first empty pattern if there is one, else
    // -1.
    return firstEmpty_ < count_ ? firstEmpty_ : -1;
}
