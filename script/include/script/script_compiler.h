#pragma once

#include <cstdint>

#include "script/instruction_list.h"
#include "script/token_table.h"

// The pieces of the script compiler that work on one line: matching a line
// against a pattern, reading a line's arguments, and finding the first
// matching token of a table. Lines and patterns are already without blanks
// (stripBlanks).

// True when line follows pattern as far as either goes: the match succeeds as
// soon as the end of the line or of the pattern is reached, so a line may carry
// more characters after a complete pattern, and a line that ends early still
// matches. "$d" needs a non-empty run of digits; "$s" needs a double quote and
// moves past the closing one (or to the end of the line); any other character
// must be equal, case included.
bool matchesPattern(const char* pattern, const char* line);

enum class ArgumentStatus {
    ok,
    numberTooLarge, // a number to be stored exceeds 2147483647
    stringTooLong,  // the string to be stored exceeds 255 characters
};

// Fills the payload of prototype (whose shape is set, 1 to 9) from line.
// Scans from the first character: a double quote starts a quoted run that
// ends at the next double quote or at the end of the line; shapes 8 and 9 keep
// the last such run in str, others skip it. Runs of digits outside quotes are
// numbers and go into ints in order. The scan stops at the end of the line or
// once it has met the shape's stop count of numbers (shape - 1 for shapes 2 to
// 7, 1 for shape 8, 2 for shape 9); numbers beyond the integer slots are not
// stored. Slots the line leaves unfilled hold 0 and the empty string.
ArgumentStatus readArguments(const char* line, InstructionPrototype& prototype);

// The first run of digits outside quotes, as a module index: false when the
// line has none. Values beyond the i32 range read as INT32_MAX.
bool readFirstNumber(const char* line, std::int32_t& value);

// Finds, for a line, the first token in table order whose pattern matches it,
// looking only at the tokens whose pattern can match the line's first
// character, and matching in full only those whose literal start (up to eight
// characters before the first placeholder) agrees with the line. Fixed
// storage: building and searching allocate nothing.
class TokenIndex {
public:
    // Indexes table as it is now; rebuild after the table changes.
    void build(const TokenTable& table);
    // Index of the first matching token of table, or -1. line is not empty.
    std::int32_t findFirstMatch(const TokenTable& table, const char* line) const;

private:
    static constexpr std::int32_t kDigitCount = 10;
    // Token indexes grouped by the first line character they accept, each group
    // in table order: group b is entries_[start_[b] .. start_[b + 1] - 1].
    std::uint16_t start_[257] = {};
    std::uint16_t entries_[kMaxTokens * kDigitCount] = {};
    // Per token: its literal start as eight bytes, and which of them count.
    std::uint64_t start8_[kMaxTokens] = {};
    std::uint64_t mask8_[kMaxTokens] = {};
    // The first token with an empty pattern, which matches every line; count
    // of the table when there is none.
    std::int32_t firstEmpty_ = 0;
    std::int32_t count_ = 0; // entries of the table when built
};
