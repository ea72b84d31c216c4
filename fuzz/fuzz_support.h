#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/content_root.h"

// A private start directory for the fuzzing process, the content root over
// it that the loaders and savers are handed, and a helper that puts the input
// bytes into a file below it.
const std::string& fuzzStartDirectory();
const ContentRoot& fuzzRoot();
std::string writeFuzzInput(const std::string& relative, const std::uint8_t* data, std::size_t size);
// Creates a folder (and its parents) below the start directory.
void makeFuzzFolder(const std::string& relative);
// Two real 1 x 1 bitmaps for fuzzed records to name, teif/f/a.bmp and
// teif/f/b.bmp; made once per process.
void makeFuzzImages();
