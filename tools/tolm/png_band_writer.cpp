/*
 * Streams an RGB PNG in horizontal bands, so a tall picture never has to be held whole. open
 * writes the signature, the IHDR chunk, and the two-byte zlib header as an IDAT chunk of its own.
 * Each addBand turns RGBA rows into Up-filtered RGB rows and deflates them on a worker thread, and
 * the finished bands are written in order as further IDAT chunks; PNG readers join the IDAT data,
 * so one zlib stream spans all the chunks. The stream's Adler-32 is built up band by band and
 * written by finish before IEND. Calls go open, addBand until the rows reach the height, then
 * finish; after any failure the output is abandoned and later calls fail.
 */
#include "png_band_writer.h"

#include <libdeflate.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "deflate_segments.h"

namespace tolm {

namespace {

// libdeflate's level 1 with the Up filter: on drawn tile maps about 10% larger
// than the TMX rasterizer's files and several times faster than zlib.
constexpr int kDeflateLevel = 1;
// PNG filter type 2: each byte is stored as its difference from the byte directly above it.
constexpr std::uint8_t kFilterUp = 2;

// PNG stores lengths, sizes and checksums big-endian.
void putU32BE(std::uint8_t* out, std::uint32_t value) {
    out[0] = static_cast<std::uint8_t>(value >> 24);
    out[1] = static_cast<std::uint8_t>(value >> 16);
    out[2] = static_cast<std::uint8_t>(value >> 8);
    out[3] = static_cast<std::uint8_t>(value);
}

} // namespace

// previousRow_ starts as zeros, which is what the Up filter uses above the picture's first row.
PngBandWriter::PngBandWriter(std::uint32_t width, std::uint32_t height)
    : width_(width), height_(height), previousRow_(std::size_t(width) * 3, 0) {
    // hardware_concurrency may return 0, so at least two bands are allowed to be compressing at
    // once.
    maxPending_ = std::max(2u, std::thread::hardware_concurrency());
}

PngBandWriter::~PngBandWriter() {
    abandon();
}

// Waits for every running encoder, drops their results and discards the partly written output.
void PngBandWriter::abandon() {
    for (auto& future : pending_)
        if (future.valid())
            future.wait();
    pending_.clear();
    output_.abandon();
    open_ = false;
}

// failed_ makes every later addBand or finish refuse as well.
bool PngBandWriter::fail(std::string& reason, const std::string& why) {
    failed_ = true;
    reason = why;
    abandon();
    return false;
}

bool PngBandWriter::open(const std::string& path, std::string& reason) {
    std::string why;
    OutputRules rules;
    rules.dashIsStandardOutput = true;
    rules.specialFilesInPlace = true;
    if (!output_.open(path, rules, &why))
        return fail(reason, why);
    open_ = true;
    static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::uint8_t header[13] = {};
    putU32BE(header, width_);
    putU32BE(header + 4, height_);
    header[8] = 8; // bits per channel
    header[9] = 2; // RGB
    static constexpr std::uint8_t kZlibHeader[2] = {0x78, 0x01}; // deflate, fastest
    // The zlib header goes out alone because each band's deflate segment follows as separate
    // chunks; the stream's Adler-32 trailer is added by finish.
    if (!output_.write(kSignature, &writeError_) || !writeChunk("IHDR", header, sizeof header) ||
        !writeChunk("IDAT", kZlibHeader, 2))
        return fail(reason, writeError_);
    return true;
}

// Chunk layout: a 4-byte length, the 4-byte type, the data, then a CRC-32 over the type and the
// data.
bool PngBandWriter::writeChunk(const char type[4], const std::uint8_t* data, std::size_t size) {
    std::uint8_t head[8];
    putU32BE(head, static_cast<std::uint32_t>(size));
    std::memcpy(head + 4, type, 4);
    std::uint32_t crc = libdeflate_crc32(0, head + 4, 4);
    if (size > 0) // libdeflate answers 0 for a null buffer
        crc = libdeflate_crc32(crc, data, size);
    std::uint8_t tail[4];
    putU32BE(tail, crc);
    return output_.write(head, &writeError_) &&
           (size == 0 || output_.write({data, size}, &writeError_)) &&
           output_.write(tail, &writeError_);
}

bool PngBandWriter::writeEncoded(Encoded encoded) {
    // adler32_combine joins this band's checksum onto the running one, so the trailer covers the
    // whole filtered stream without reading it again.
    adler_ = static_cast<std::uint32_t>(
        adler32_combine(adler_, encoded.adler, static_cast<z_off_t>(encoded.filteredBytes)));
    // A chunk holds less than 2^31 bytes.
    constexpr std::size_t kChunk = std::size_t(1) << 30;
    // For example, 1.5 GiB of deflate output is written as a 1 GiB chunk followed by a 0.5 GiB
    // chunk.
    for (std::size_t offset = 0; offset < encoded.deflate.size(); offset += kChunk)
        if (!writeChunk("IDAT", encoded.deflate.data() + offset,
                        std::min(kChunk, encoded.deflate.size() - offset)))
            return false;
    return true;
}

bool PngBandWriter::addBand(std::vector<std::uint8_t> rgba, std::uint32_t rows,
                            bool bottomRowFirst, std::string& reason) {
    if (failed_ || !open_)
        return fail(reason, "the file is not open");
    // rowsAdded_ never exceeds height_, so the subtraction cannot wrap: with a height of 100 and
    // 90 rows already added, a band of 16 rows is refused.
    if (rows == 0 || rows > height_ - rowsAdded_ ||
        rgba.size() != std::size_t(rows) * width_ * 4)
        return fail(reason, "band size and picture size disagree");
    rowsAdded_ += rows;
    const bool last = rowsAdded_ == height_;
    const std::uint32_t width = width_;
    // The previous band's last row is copied before previousRow_ is overwritten with this band's,
    // because the worker filters this band's first row against it.
    std::vector<std::uint8_t> above = previousRow_;
    // The next band filters its first row against this band's last one.
    auto sourceRow = [bottomRowFirst, rows, width](const std::uint8_t* pixels, std::uint32_t y) {
        // With bottomRowFirst, output row y is read from buffer row rows-1-y, so a band read
        // bottom-up, as readRows returns it, can be passed as it is.
        return pixels + std::size_t(bottomRowFirst ? rows - 1 - y : y) * width * 4;
    };
    const std::uint8_t* lastRow = sourceRow(rgba.data(), rows - 1);
    for (std::size_t x = 0; x < width; ++x)
        for (std::size_t c = 0; c < 3; ++c)
            previousRow_[x * 3 + c] = lastRow[x * 4 + c];

    // The worker owns the moved pixels and its copy of the row above, so later calls can change
    // previousRow_ while it runs.
    pending_.push_back(std::async(std::launch::async, [rgba = std::move(rgba), above =
                                                                                   std::move(above),
                                                       rows, width, last, sourceRow]() {
        const std::size_t rowBytes = std::size_t(width) * 3;
        std::vector<std::uint8_t> filtered((rowBytes + 1) * rows);
        std::vector<std::uint8_t> row(rowBytes);
        const std::uint8_t* up = above.data();
        std::vector<std::uint8_t> previous(rowBytes);
        for (std::uint32_t y = 0; y < rows; ++y) {
            const std::uint8_t* source = sourceRow(rgba.data(), y);
            for (std::size_t x = 0; x < width; ++x) {
                row[x * 3] = source[x * 4];
                row[x * 3 + 1] = source[x * 4 + 1];
                row[x * 3 + 2] = source[x * 4 + 2];
            }
            std::uint8_t* out = filtered.data() + std::size_t(y) * (rowBytes + 1);
            out[0] = kFilterUp;
            for (std::size_t i = 0; i < rowBytes; ++i)
                out[1 + i] = static_cast<std::uint8_t>(row[i] - up[i]);
            // The unfiltered row becomes the next row's "above"; the filtered output cannot serve
            // that purpose.
            previous.swap(row);
            up = previous.data();
        }
        Encoded encoded;
        encoded.filteredBytes = filtered.size();
        encoded.adler = libdeflate_adler32(1, filtered.data(), filtered.size());
        // last tells compressDeflateSegment that this band ends the picture.
        encoded.deflate =
            compressDeflateSegment(filtered.data(), filtered.size(), kDeflateLevel, last);
        return encoded;
    }));
    // Results are written oldest first, keeping at most maxPending_ bands in flight; the last band
    // drains them all. With maxPending_ at 8, the ninth band makes the first one be written.
    while (pending_.size() > (last ? 0 : maxPending_)) {
        Encoded encoded = pending_.front().get();
        pending_.pop_front();
        if (!writeEncoded(std::move(encoded)))
            return fail(reason, writeError_);
    }
    return true;
}

bool PngBandWriter::finish(std::string& reason) {
    if (failed_ || !open_)
        return fail(reason, "the file is not open");
    // The last band already emptied pending_, so a band still pending here means the rows fell
    // short of the height.
    if (rowsAdded_ != height_ || !pending_.empty())
        return fail(reason, "the picture's bands do not add up to its height");
    std::uint8_t adler[4];
    putU32BE(adler, adler_);
    // The Adler-32 trailer closes the zlib stream, and IEND, a chunk with no data, ends the file.
    if (!writeChunk("IDAT", adler, 4) || !writeChunk("IEND", nullptr, 0))
        return fail(reason, writeError_);
    std::string why;
    // Nothing is kept at the destination until commit succeeds; a failure here abandons it like
    // any earlier one.
    if (!output_.commit(&why))
        return fail(reason, why);
    open_ = false;
    return true;
}

} // namespace tolm
