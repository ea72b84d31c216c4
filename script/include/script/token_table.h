#pragma once

#include "foundation/notices.h"
#include "foundation/result.h"

#include <cstddef>
#include <cstdint>
#include <span>

// The instruction table read from tokens.txt: for each instruction a script
// may use, the pattern a script line must follow, the argument shape the
// pattern implies and the opcode stored in compiled scripts.

constexpr std::int32_t kMaxTokens = 1024;
constexpr std::size_t kPatternSize = 128; // at most 127 characters, terminating zero included
// Largest tokens.txt read: 1,024 entries of 255 characters with room for
// comments; a larger file is refused rather than read on.
constexpr std::size_t kMaxTokenFileSize = 1048576;
// Skipped lines listed one by one per reason; further ones are counted.
constexpr int kMaxNoticesPerReason = 20;

// Placeholders in a pattern: "$d" a decimal integer, "$s" a string in double
// quotes; every other character stands for itself.
struct Token {
    char pattern[kPatternSize] = {}; // blanks outside double quotes removed
    std::int32_t shape = 0;          // 1 to 9, see shapeOfPattern
    std::int32_t opcode = 0;
};

// The argument shape of a pattern from its "$d" and "$s" placeholders:
//   no $d, no $s -> 1;  one $d, no $s -> 2;  n $d (2 <= n <= 6) -> n + 1
//   (with or without $s: such instructions keep no string);
//   no $d with $s -> 8;  one $d with $s -> 9.
// Returns 0 for a pattern with more than six $d, which has no shape.
std::int32_t shapeOfPattern(const char* pattern);

struct TokenTable {
    Token tokens[kMaxTokens];
    std::int32_t count = 0; // valid entries are tokens[0 .. count - 1], in file order

    // Reads the table from the file at path, replacing what it held. Each line
    // is "<opcode digits><one separator character><pattern>"; lines shorter
    // than four characters and lines starting with '#' or '_' are skipped;
    // reading stops at a line "_end_" or at the end of the file. A CR before a
    // line feed is dropped; lines longer than 255 characters are cut and the
    // rest is read as the next line.
    //
    // Entries that cannot be stored are skipped with one notice each
    // (tokenLineSkipped: the file, the line and the reason): beyond the
    // 1,024th entry, a pattern over 127 characters, more than six "$d", an
    // opcode beyond the i32 range. Every stored entry therefore has a shape
    // of 1 to 9.
    //
    // Repeated skips of one kind are bounded: after kMaxNoticesPerReason
    // notices for a reason, one more says how many further lines it skipped.
    //
    // Fails when the file cannot be opened (Result::missing), is not a
    // regular file, cannot be read or is larger than kMaxTokenFileSize (count
    // is then 0); succeeds otherwise, also for an empty file.
    Result load(const char* path, Notices* notices = nullptr);
    // The same from the file's bytes; label names the file in notices.
    Result read(std::span<const std::uint8_t> bytes, const char* label, Notices* notices = nullptr);
};
