#pragma once

#include <cstdint>
#include <vector>

// Independent deflate segments that join into one stream: each piece of data
// is compressed on its own (so pieces can be compressed on several threads)
// and the pieces are written one after another, as a parallel gzip does.
// Every segment but the last must end without the final-block mark and on a
// byte boundary.
//
// libdeflate has no way to end a segment like that, so its streams are
// rewritten here. On a 255 x 255 map render that takes about 30% less time
// than zlib's level 1 with full flushes, for a 7% smaller file
// (bench/tolm/png_deflate_bench).

namespace tolm {

// Compresses data as raw deflate at level (1 fastest ... 12) with libdeflate.
// A segment that will not be the last is made joinable: its final-block mark
// is cleared and an empty stored block (00 00 ff ff) ends it on a byte
// boundary. Falls back to zlib when the segment cannot be made joinable.
std::vector<std::uint8_t> compressDeflateSegment(const std::uint8_t* data, std::size_t size,
                                                 int level, bool last);

// Turns a complete raw deflate stream into one that continues: clears the
// final mark of its last block and appends an empty stored block. False (the
// stream unchanged) when the bytes are not a valid deflate stream.
bool makeDeflateJoinable(std::vector<std::uint8_t>& stream);

} // namespace tolm
