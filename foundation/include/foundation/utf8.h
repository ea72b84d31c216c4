#pragma once

#include <cstddef>
#include <string_view>

// Decoding UTF-8 text one sequence at a time, for code that must show or
// check names that are a file system's bytes (valid UTF-8 or not).

// The length of the UTF-8 sequence at bytes[i] (i < bytes.size()) and its
// code point in code; 0 when the bytes there are not one: a stray
// continuation byte, a sequence cut short, an overlong form, a surrogate or a
// value beyond U+10FFFF.
std::size_t utf8Sequence(std::string_view bytes, std::size_t i, char32_t& code);
