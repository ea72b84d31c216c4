// The floor of map render's time on one picture: the rows of a rendered PNG
// deflated at the render's level with nothing else: libdeflate on the
// render's bands (32 rows, each row with its Up filter byte, filtered before
// the clock starts), a compressor and an output buffer per thread made
// before it starts. Making the segments joinable, the checksums and the file
// are left out.
//
//   build-release/bench/tolm/render_floor OUT.png
//
// Prints "one core: S" (every band on this thread, thread CPU seconds) and
// "wall: S" (the bands shared out over every core, wall seconds), the median
// of three rounds each. bench/map_tools_bench.py --floor runs it after each
// render.

#include <time.h>

#include <libdeflate.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tolm_commands/png_file.h"

namespace {

constexpr std::uint32_t kBandRows = 32; // map render's default
constexpr int kLevel = 1;               // map render's level
constexpr int kRounds = 3;

using Bytes = std::vector<std::uint8_t>;

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// RGB rows with their Up filter byte, in bands.
std::vector<Bytes> filteredBands(const tolm::PngPicture& picture) {
    const std::size_t rowBytes = std::size_t(picture.width) * 3;
    std::vector<Bytes> bands;
    Bytes above(rowBytes, 0);
    Bytes row(rowBytes);
    for (std::uint32_t top = 0; top < picture.height; top += kBandRows) {
        Bytes band;
        const std::uint32_t end = std::min(picture.height, top + kBandRows);
        band.reserve((rowBytes + 1) * (end - top));
        for (std::uint32_t y = top; y < end; ++y) {
            const std::uint8_t* source = picture.pixels.data() + std::size_t(y) * picture.width * 4;
            for (std::size_t x = 0; x < picture.width; ++x)
                std::copy(source + x * 4, source + x * 4 + 3, row.begin() + std::ptrdiff_t(x * 3));
            band.push_back(2);
            for (std::size_t i = 0; i < rowBytes; ++i)
                band.push_back(static_cast<std::uint8_t>(row[i] - above[i]));
            above.swap(row);
        }
        bands.push_back(std::move(band));
    }
    return bands;
}

// A thread's compressor and output buffer.
struct Deflater {
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(kLevel);
    Bytes out;
    explicit Deflater(const std::vector<Bytes>& bands) {
        out.resize(libdeflate_deflate_compress_bound(compressor, bands.front().size()));
    }
    ~Deflater() { libdeflate_free_compressor(compressor); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    std::size_t deflate(const Bytes& band) {
        return libdeflate_deflate_compress(compressor, band.data(), band.size(), out.data(),
                                           out.size());
    }
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s RENDER.png\n", argv[0]);
        return 2;
    }
    tolm::PngPicture picture;
    std::string reason;
    if (!tolm::readPngFile(argv[1], picture, &reason)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], reason.c_str());
        return 1;
    }
    const std::vector<Bytes> bands = filteredBands(picture);
    picture.pixels = {};
    std::vector<double> oneCore;
    std::vector<double> wall;
    std::size_t compressed = 0;
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::unique_ptr<Deflater>> deflaters;
    for (unsigned t = 0; t < threads; ++t)
        deflaters.push_back(std::make_unique<Deflater>(bands));
    for (int round = 0; round < kRounds; ++round) {
        const double start = threadSeconds();
        compressed = 0;
        for (const Bytes& band : bands)
            compressed += deflaters[0]->deflate(band);
        oneCore.push_back(threadSeconds() - start);

        const auto wallStart = std::chrono::steady_clock::now();
        std::atomic<std::size_t> next{0};
        std::vector<std::thread> workers;
        for (unsigned t = 0; t < threads; ++t)
            workers.emplace_back([&, t] {
                for (std::size_t i = next++; i < bands.size(); i = next++)
                    deflaters[t]->deflate(bands[i]);
            });
        for (std::thread& worker : workers)
            worker.join();
        wall.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count());
    }
    std::printf("picture: %u x %u\n", picture.width, picture.height);
    std::printf("deflated bytes: %zu\n", compressed);
    std::printf("one core: %.3f\n", median(oneCore));
    std::printf("wall: %.3f\n", median(wall));
    return 0;
}
