#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/byte_io.h"
#include "test_support.h"
#include "tilemap/tile_map.h"
#include "foundation/utilities.h"

// Images and map files made in the test's start directory.

// A size x size 24-bit bitmap of one colour.
inline std::vector<std::uint8_t> solidBitmap(Rgb colour, std::uint32_t size = 32) {
    return bitmapBytes(size, size, [colour](std::uint32_t, std::uint32_t) { return colour; });
}

// A 32 x 32 .teif image of one colour with no frame.
inline std::vector<std::uint8_t> solidTeif(Rgb colour) {
    ByteWriter w;
    w.writeI32LE(0);  // id
    w.writeU32LE(0);  // flag
    w.writeU8(32);    // frame width
    w.writeU8(32);    // frame height
    w.writeU32LE(32); // pixel width
    w.writeU32LE(32); // pixel height
    w.writeU8(24);
    for (int i = 0; i < 4; ++i)
        w.writeI32LE(0);
    w.writeU32LE(0); // frames
    for (int i = 0; i < 32 * 32; ++i) {
        w.writeU8(colour.b);
        w.writeU8(colour.g);
        w.writeU8(colour.r);
        w.writeU8(255);
    }
    return w.bytes();
}

// Writes an image file below the start directory and returns its engine
// name (backslashes), e.g. image(dir, "teif\\t\\a.bmp").
inline std::string image(const TempStartDirectory& dir, const std::string& engineName,
                         Rgb colour = {200, 100, 50}) {
    const std::string native = toNativePath(engineName.c_str());
    const bool teif = native.size() > 5 && native.compare(native.size() - 5, 5, ".teif") == 0;
    writeBytes(dir.file(native), teif ? solidTeif(colour) : solidBitmap(colour));
    return engineName;
}

// The number of lines in debug.txt.
inline int logLines(const TempStartDirectory& dir) {
    const std::string log = dir.log();
    int lines = 0;
    for (std::size_t at = log.find("\r\n"); at != std::string::npos; at = log.find("\r\n", at + 2))
        ++lines;
    return lines;
}

// Collects a map file field by field.
struct MapFileBuilder {
    ByteWriter w;

    // Header with the given size, settings zero, no names, zero triples.
    MapFileBuilder& header(std::uint8_t width, std::uint8_t height) {
        w.writeU8(21);
        w.writeU8(width);
        w.writeU8(height);
        for (int i = 0; i < 32; ++i)
            w.writeU8(0);
        w.writeU8(0); // script name
        w.writeU8(0); // music name
        for (int i = 0; i < 6; ++i)
            w.writeU32LE(0);
        return *this;
    }
    MapFileBuilder& byte(std::uint8_t value) {
        w.writeU8(value);
        return *this;
    }
    MapFileBuilder& record(const std::string& name, std::vector<std::pair<int, int>> cells) {
        return record(name, static_cast<std::uint32_t>(cells.size()), cells);
    }
    // A record whose count field says count, followed by cells.
    MapFileBuilder& record(const std::string& name, std::uint32_t count,
                           const std::vector<std::pair<int, int>>& cells) {
        w.writeU8(1);
        w.writeU32LE(static_cast<std::uint32_t>(name.size()));
        w.writeBytes(name.data(), name.size());
        w.writeU32LE(count);
        for (auto [column, row] : cells) {
            w.writeU8(static_cast<std::uint8_t>(column));
            w.writeU8(static_cast<std::uint8_t>(row));
        }
        return *this;
    }
    const std::vector<std::uint8_t>& bytes() const { return w.bytes(); }
};
