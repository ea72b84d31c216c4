// The deflate work of map render's PNG on the largest map: 255 x 255 cells of
// 32 x 32 tile art (8160 x 8160 RGB pixels), filtered with Up and compressed
// in bands of 32 rows, each band on its own so that bands can be compressed
// on several threads, and the bands joined into one zlib stream.
//
// joined libdeflate: libdeflate's level 1, each band's stream made joinable
//                    (its final mark cleared, ended on a byte boundary).
// zlib full flush:   zlib's level 1, each band ended with Z_FULL_FLUSH (the
//                    last with Z_FINISH), one stream reused with deflateReset.
//
// Both run on one thread; the time is per whole picture, "bytes" is the
// compressed size. The map is drawn like bench/map_tools_bench.py's: every
// cell shows one of 1024 distinct pictures with a shaded base colour, a
// pattern and a little noise.

#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "tolm_commands/deflate_segments.h"

namespace {

constexpr std::uint32_t kCells = 255;
constexpr std::uint32_t kTile = 32;
constexpr std::uint32_t kImages = 1024;
constexpr std::uint32_t kWidth = kCells * kTile;
constexpr std::uint32_t kBandRows = 32; // map render's default
constexpr std::size_t kRowBytes = std::size_t(kWidth) * 3;

using Bytes = std::vector<std::uint8_t>;

// One 32 x 32 RGB tile picture, top row first.
Bytes tilePicture(std::uint32_t index) {
    std::mt19937 random(index);
    auto between = [&random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    const int base[3] = {between(40, 215), between(40, 215), between(40, 215)};
    const int stripe = between(2, 8);
    Bytes pixels;
    for (std::uint32_t y = 0; y < kTile; ++y)
        for (std::uint32_t x = 0; x < kTile; ++x) {
            const int shade = int(x + y) / 4 + (((x / stripe + y / stripe) % 2) != 0 ? 24 : 0);
            const int noise = between(0, 9) < 3 ? between(-6, 6) : 0;
            for (int c = 0; c < 3; ++c)
                pixels.push_back(
                    static_cast<std::uint8_t>(std::clamp(base[c] - 16 + shade + noise, 0, 255)));
        }
    return pixels;
}

// The picture's bands, each row with its filter byte (Up, against the row
// above, the first row of the picture against zeros).
const std::vector<Bytes>& filteredBands() {
    static const std::vector<Bytes> bands = [] {
        std::vector<Bytes> tiles;
        for (std::uint32_t i = 0; i < kImages; ++i)
            tiles.push_back(tilePicture(i));
        std::mt19937 random(11);
        std::vector<std::uint32_t> cells(std::size_t(kCells) * kCells);
        for (auto& cell : cells)
            cell = std::uniform_int_distribution<std::uint32_t>(0, kImages - 1)(random);
        std::vector<Bytes> result;
        Bytes above(kRowBytes, 0);
        Bytes row(kRowBytes);
        for (std::uint32_t top = 0; top < kWidth; top += kBandRows) {
            Bytes band;
            band.reserve((kRowBytes + 1) * kBandRows);
            for (std::uint32_t y = top; y < top + kBandRows; ++y) {
                for (std::uint32_t column = 0; column < kCells; ++column) {
                    const Bytes& tile = tiles[cells[std::size_t(y / kTile) * kCells + column]];
                    const std::uint8_t* source = tile.data() + std::size_t(y % kTile) * kTile * 3;
                    std::copy(source, source + kTile * 3, row.begin() + column * kTile * 3);
                }
                band.push_back(2); // Up
                for (std::size_t i = 0; i < kRowBytes; ++i)
                    band.push_back(static_cast<std::uint8_t>(row[i] - above[i]));
                above.swap(row);
            }
            result.push_back(std::move(band));
        }
        return result;
    }();
    return bands;
}

void joinedLibdeflate(benchmark::State& state) {
    const std::vector<Bytes>& bands = filteredBands();
    std::size_t compressed = 0;
    for (auto _ : state) {
        compressed = 0;
        for (std::size_t i = 0; i < bands.size(); ++i) {
            const Bytes segment = tolm::compressDeflateSegment(bands[i].data(), bands[i].size(), 1,
                                                               i + 1 == bands.size());
            compressed += segment.size();
        }
        benchmark::DoNotOptimize(compressed);
    }
    state.counters["bytes"] = double(compressed);
    state.SetBytesProcessed(state.iterations() * std::int64_t(bands.size() * bands[0].size()));
}

void zlibFullFlush(benchmark::State& state) {
    const std::vector<Bytes>& bands = filteredBands();
    z_stream zlib{};
    deflateInit2(&zlib, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    Bytes out(deflateBound(&zlib, bands[0].size()) + 16);
    std::size_t compressed = 0;
    for (auto _ : state) {
        compressed = 0;
        for (std::size_t i = 0; i < bands.size(); ++i) {
            deflateReset(&zlib);
            zlib.next_in = const_cast<std::uint8_t*>(bands[i].data());
            zlib.avail_in = static_cast<uInt>(bands[i].size());
            zlib.next_out = out.data();
            zlib.avail_out = static_cast<uInt>(out.size());
            deflate(&zlib, i + 1 == bands.size() ? Z_FINISH : Z_FULL_FLUSH);
            compressed += out.size() - zlib.avail_out;
        }
        benchmark::DoNotOptimize(compressed);
    }
    deflateEnd(&zlib);
    state.counters["bytes"] = double(compressed);
    state.SetBytesProcessed(state.iterations() * std::int64_t(bands.size() * bands[0].size()));
}

BENCHMARK(joinedLibdeflate)->Name("joined libdeflate level 1")->Unit(benchmark::kMillisecond);
BENCHMARK(zlibFullFlush)->Name("zlib level 1 full flush")->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
