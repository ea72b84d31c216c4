#pragma once

#include <cstdint>
#include <deque>
#include <future>
#include <string>
#include <vector>

#include "byte_io.h"

// An RGB PNG file of any size written a band of rows at a time, top band
// first. Each band is filtered and compressed on a worker thread while the
// caller prepares the next one, so memory stays bounded by a few bands and the
// work spreads over the cores. A regular file is written beside the target
// under a temporary name and replaces the target only when finish()
// succeeds; a writer destroyed before that leaves the target as it was.
//
// Encoding: every row with the Up filter, deflate by libdeflate at a fast
// level; the bands' deflate segments are joined into the one zlib stream PNG
// asks for. On drawn tile maps this is several times faster than zlib at a
// comparable size. The output is written as writeOutputFile writes ("-" is
// standard output; devices and pipes are written in place).

namespace tolm {

class PngBandWriter {
public:
    PngBandWriter(std::uint32_t width, std::uint32_t height);
    ~PngBandWriter();
    PngBandWriter(const PngBandWriter&) = delete;
    PngBandWriter& operator=(const PngBandWriter&) = delete;

    // Creates the temporary file and writes the header. False with the reason.
    bool open(const std::string& path, std::string& reason);
    // rgba holds rows x width pixels of 4 bytes (alpha is not written), top
    // row first, or bottom row first (as a GL read gives them) when
    // bottomRowFirst is set. Bands must add up to the height. False with the
    // reason when writing fails (later calls then fail too).
    bool addBand(std::vector<std::uint8_t> rgba, std::uint32_t rows, bool bottomRowFirst,
                 std::string& reason);
    // Writes what is left and replaces the target. False with the reason.
    bool finish(std::string& reason);

private:
    struct Encoded {
        std::vector<std::uint8_t> deflate;
        std::uint32_t adler = 1;
        std::uint64_t filteredBytes = 0;
    };
    bool writeChunk(const char type[4], const std::uint8_t* data, std::size_t size);
    bool writeEncoded(Encoded encoded);
    bool fail(std::string& reason, const std::string& why);
    void abandon();

    std::uint32_t width_;
    std::uint32_t height_;
    std::uint32_t rowsAdded_ = 0;
    OutputFile output_;
    bool open_ = false;
    std::string writeError_;
    bool failed_ = false;
    std::uint32_t adler_ = 1;
    std::vector<std::uint8_t> previousRow_; // RGB, the row above the next band
    std::deque<std::future<Encoded>> pending_;
    std::size_t maxPending_ = 2;
};

} // namespace tolm
