#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "foundation/byte_io.h"

// A PNG file (8-bit RGB or RGBA) written a band of rows at a time, top band
// first, into memory or streamed to a file. A picture of one band written to
// memory is a small image; a map render streams hundreds of bands to a file,
// each filtered and compressed on a worker thread while the caller prepares
// the next one, so memory stays bounded by a few bands and the work spreads
// over the cores. The workers (one a core) live as long as the writer, each
// with its compressor and scratch memory, and the bands' memory goes back to
// the caller for the next band (takeBandBuffer).
//
// Encoding: every row with the Up filter (the first row of a band against the
// last row of the band above), each band deflated on its own by libdeflate,
// the bands' segments joined into the one zlib stream PNG asks for. In memory
// the stream is one IDAT chunk; a file gets the zlib header, each band's
// segment and the checksum as IDAT chunks of their own as they are made.
//
// A file is written as writeOutputFile writes ("-" is standard output;
// devices and pipes are written in place; a regular file is written under a
// temporary name and replaces the target only when finish() succeeds, so a
// writer destroyed before that leaves the target as it was).

namespace tolm {

class PngWriter {
public:
    // A picture of width x height pixels written with channels (3: RGB, 4:
    // RGBA) from bands of sourceChannels bytes per pixel (3 or 4, at least
    // channels; a fourth byte that is not written is dropped), compressed at
    // deflate level (1 fastest ... 12).
    PngWriter(std::uint32_t width, std::uint32_t height, std::uint32_t channels,
              std::uint32_t sourceChannels, int level);
    ~PngWriter();
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;

    // Streams the picture to path instead of memory: creates the (temporary)
    // file and writes the header. False with the reason.
    bool open(const std::string& path, std::string& reason);

    // Adds the next band of rows, encoded on this thread. pixels holds rows x
    // width pixels, top row first, or bottom row first (as a GL read gives
    // them) when bottomRowFirst is set. Bands must add up to the height.
    // False with the reason when writing fails (later calls then fail too).
    bool addBand(std::span<const std::uint8_t> pixels, std::uint32_t rows, bool bottomRowFirst,
                 std::string& reason);
    // addBand that encodes the band on a worker thread while the caller goes
    // on (the last band is encoded on this thread).
    bool queueBand(std::vector<std::uint8_t> pixels, std::uint32_t rows, bool bottomRowFirst,
                   std::string& reason);
    // The memory of a band already encoded, for the next band (its bytes are
    // left as they were: the caller writes every byte it hands back), or an
    // empty vector when there is none.
    std::vector<std::uint8_t> takeBandBuffer();

    // Writes what is left: the checksum and the end, and replaces the target
    // when streaming to a file. False with the reason.
    bool finish(std::string& reason);
    // The whole PNG written to memory, after finish().
    std::vector<std::uint8_t> takeBytes() { return std::move(bytes_); }

private:
    struct Encoded {
        std::vector<std::uint8_t> deflate;
        std::uint32_t adler = 1;
        std::uint64_t filteredBytes = 0;
        std::vector<std::uint8_t> spent; // the band's pixels, for reuse
    };
    // Filters and compresses one band; above is the row above it (channels
    // bytes per pixel).
    static Encoded encode(const std::uint8_t* pixels, std::uint32_t rows, bool bottomRowFirst,
                          std::uint32_t width, std::uint32_t channels, std::uint32_t sourceChannels,
                          int level, bool last, std::vector<std::uint8_t> above);
    // Checks a band and notes its last row as the row above the next one.
    bool acceptBand(const std::uint8_t* pixels, std::size_t size, std::uint32_t rows,
                    bool bottomRowFirst, std::string& reason);
    bool writeRaw(std::span<const std::uint8_t> data);
    bool writeChunk(const char type[4], std::span<const std::uint8_t> data);
    bool writeHead(); // the signature and the IHDR chunk
    bool writeIdat(std::span<const std::uint8_t> data);
    bool writeStream(std::span<const std::uint8_t> data);
    bool writeEncoded(Encoded encoded);
    bool drainPending(std::size_t keep, std::string& reason);
    bool fail(std::string& reason, const std::string& why);
    void abandon();
    // Runs job on a worker (started when first needed).
    void runOnWorker(std::function<void()> job);
    void stopWorkers();

    std::uint32_t width_;
    std::uint32_t height_;
    std::uint32_t channels_;
    std::uint32_t sourceChannels_;
    int level_;
    std::uint32_t rowsAdded_ = 0;
    bool toFile_ = false;
    OutputFile output_;
    std::vector<std::uint8_t> bytes_;  // in memory: the PNG so far
    std::vector<std::uint8_t> stream_; // in memory: the zlib stream so far
    std::string writeError_;
    bool failed_ = false;
    std::uint32_t adler_ = 1;
    std::vector<std::uint8_t> previousRow_; // the row above the next band, as written
    std::deque<std::future<Encoded>> pending_;
    std::size_t maxPending_ = 2;
    std::vector<std::vector<std::uint8_t>> spare_; // band memory to reuse
    std::vector<std::thread> workers_;
    std::mutex jobsLock_;
    std::condition_variable jobsReady_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
};

} // namespace tolm
