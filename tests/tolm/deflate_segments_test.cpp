// Deflate segments compressed apart and joined into one stream: what the PNG
// writer of map render relies on to compress bands on several threads.

#include <gtest/gtest.h>
#include <libdeflate.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "tolm_commands/deflate_segments.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes inflateRaw(const Bytes& stream, std::size_t expected) {
    Bytes out(expected + 16);
    z_stream zlib{};
    inflateInit2(&zlib, -15);
    zlib.next_in = const_cast<std::uint8_t*>(stream.data());
    zlib.avail_in = static_cast<uInt>(stream.size());
    zlib.next_out = out.data();
    zlib.avail_out = static_cast<uInt>(out.size());
    const int status = inflate(&zlib, Z_FINISH);
    EXPECT_EQ(status, Z_STREAM_END);
    EXPECT_EQ(zlib.avail_in, 0u); // nothing after the final block
    out.resize(zlib.total_out);
    inflateEnd(&zlib);
    return out;
}

// Data that makes libdeflate write each kind of block: stored (random),
// fixed codes (a few bytes), dynamic codes (repetitive text, skewed bytes).
std::vector<Bytes> sampleData() {
    std::mt19937 random(11);
    Bytes noise(100000);
    for (auto& byte : noise)
        byte = static_cast<std::uint8_t>(random());
    Bytes text;
    for (int i = 0; i < 5000; ++i) {
        const std::string line = "row " + std::to_string(i % 97) + " of tiles\n";
        text.insert(text.end(), line.begin(), line.end());
    }
    // Byte k about twice as often as k + 1: codes of every length up to 15
    // bits, longer than the readers' first table level.
    Bytes skewed(200000);
    for (auto& byte : skewed) {
        const std::uint32_t bits = static_cast<std::uint32_t>(random()) | 0x80000000u;
        byte = static_cast<std::uint8_t>(__builtin_ctz(bits));
    }
    return {noise, Bytes{'a', 'b', 'a'}, text, Bytes(300000, 7), Bytes{0}, skewed};
}

TEST(DeflateSegments, JoinedSegmentsInflateToTheWholeData) {
    const std::vector<Bytes> samples = sampleData();
    for (int level : {1, 6}) {
        for (std::size_t first = 0; first < samples.size(); ++first) {
            SCOPED_TRACE("level " + std::to_string(level) + ", first sample " +
                         std::to_string(first));
            Bytes whole;
            Bytes joined;
            for (std::size_t k = 0; k < samples.size(); ++k) {
                const Bytes& data = samples[(first + k) % samples.size()];
                const bool last = k + 1 == samples.size();
                const Bytes segment =
                    tolm::compressDeflateSegment(data.data(), data.size(), level, last);
                whole.insert(whole.end(), data.begin(), data.end());
                joined.insert(joined.end(), segment.begin(), segment.end());
            }
            EXPECT_TRUE(inflateRaw(joined, whole.size()) == whole);
        }
    }
}

TEST(DeflateSegments, LibdeflateOutputOfEveryBlockKindIsMadeJoinable) {
    for (const Bytes& data : sampleData()) {
        libdeflate_compressor* compressor = libdeflate_alloc_compressor(1);
        Bytes stream(libdeflate_deflate_compress_bound(compressor, data.size()));
        stream.resize(libdeflate_deflate_compress(compressor, data.data(), data.size(),
                                                  stream.data(), stream.size()));
        libdeflate_free_compressor(compressor);
        Bytes joinable = stream;
        ASSERT_TRUE(tolm::makeDeflateJoinable(joinable)) << data.size() << " bytes";
        // A final empty block after it ends the stream.
        joinable.insert(joinable.end(), {0x03, 0x00});
        EXPECT_TRUE(inflateRaw(joinable, data.size()) == data);
    }
    // Not a deflate stream: refused, unchanged.
    Bytes garbage = {0xff, 0xff, 0xff};
    EXPECT_FALSE(tolm::makeDeflateJoinable(garbage));
    EXPECT_EQ(garbage, (Bytes{0xff, 0xff, 0xff}));
}

} // namespace
