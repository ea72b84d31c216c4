/*
 * Builds a PNG band by band. Each band's rows are Up-filtered against the row above, summed with
 * Adler-32 and compressed into a deflate segment, and the segments follow a zlib header as one
 * zlib stream. addBand encodes on the calling thread. queueBand hands non-final bands to a worker
 * pool that starts on first use, and keeps their futures in pending_ so results are written in
 * band order. After open() the stream goes out as IDAT chunks and finish commits the file; without
 * open() everything collects in memory and finish emits it whole. Per-band Adler sums are merged
 * with zlib's adler32_combine into the stream's trailer.
 */
#include "tolm_commands/png_writer.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <thread>

#include "tolm_commands/deflate_segments.h"

namespace tolm {

namespace {

// The filter type byte that starts each row; Up stores each byte minus the byte directly above it.
constexpr std::uint8_t kFilterUp = 2;
// A chunk holds less than 2^31 bytes.
constexpr std::size_t kMaxChunk = std::size_t(1) << 30;

// PNG stores lengths, dimensions and CRCs most significant byte first.
void putU32BE(std::uint8_t* out, std::uint32_t value) {
    out[0] = static_cast<std::uint8_t>(value >> 24);
    out[1] = static_cast<std::uint8_t>(value >> 16);
    out[2] = static_cast<std::uint8_t>(value >> 8);
    out[3] = static_cast<std::uint8_t>(value);
}

// The zlib stream's header: deflate with a 32 KiB window and the level's hint
// (0 fastest ... 3 slowest), as libdeflate marks its own zlib streams.
std::array<std::uint8_t, 2> zlibHeader(int level) {
    const unsigned hint = level < 2 ? 0 : level < 6 ? 1 : level < 8 ? 2 : 3;
    unsigned header = 0x7800 | hint << 6;
    // The check bits make the 16-bit header a multiple of 31, as zlib requires. For level 6:
    // 0x7880 is 30848, and 30848 % 31 is 3, so 28 is added, giving 0x789C.
    header |= 31 - header % 31;
    return {static_cast<std::uint8_t>(header >> 8), static_cast<std::uint8_t>(header)};
}

// Copies width pixels of sourceChannels bytes into pixels of channels bytes
// (a fourth source byte that is not written is dropped). The map render's
// RGBA to RGB case is spelled out: it runs over every pixel of the picture.
void copyPixels(std::uint8_t* out, const std::uint8_t* source, std::size_t width,
                std::uint32_t channels, std::uint32_t sourceChannels) {
    if (sourceChannels == channels) {
        // Same layout on both sides, so each row is one block copy.
        std::memcpy(out, source, width * channels);
    } else if (channels == 3 && sourceChannels == 4) {
        for (std::size_t x = 0; x < width; ++x) {
            out[x * 3] = source[x * 4];
            out[x * 3 + 1] = source[x * 4 + 1];
            out[x * 3 + 2] = source[x * 4 + 2];
        }
    } else {
        // Fewer channels than the source keeps each pixel's leading bytes and drops the rest.
        for (std::size_t x = 0; x < width; ++x)
            for (std::size_t c = 0; c < channels; ++c)
                out[x * channels + c] = source[x * sourceChannels + c];
    }
}

} // namespace

PngWriter::PngWriter(std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                     std::uint32_t sourceChannels, int level)
    : width_(width), height_(height), channels_(channels), sourceChannels_(sourceChannels),
      level_(level), previousRow_(std::size_t(width) * channels, 0) {
    // The worker count and the bound on bands in flight are the same number, at least 2 even when
    // hardware_concurrency reports 0.
    maxPending_ = std::max(2u, std::thread::hardware_concurrency());
    const auto header = zlibHeader(level);
    // The stream begins with the zlib header. In memory it waits in stream_ until finish; in file
    // mode, open writes it as the first IDAT.
    stream_.assign(header.begin(), header.end());
}

// Pending bands are waited on first. Then stopWorkers lets each thread leave once the queue is
// empty, and joins them.
PngWriter::~PngWriter() {
    abandon();
    stopWorkers();
}

// Runs on failure and on destruction: waits out each encode still in flight, drops the results,
// then abandons the output.
void PngWriter::abandon() {
    for (auto& future : pending_)
        if (future.valid())
            future.wait();
    pending_.clear();
    output_.abandon();
}

void PngWriter::runOnWorker(std::function<void()> job) {
    // Threads start with the first job, maxPending_ of them. Each takes jobs in queue order and
    // leaves only when stopping_ is set and the queue is empty, so jobs queued before a stop still
    // run.
    if (workers_.empty())
        for (std::size_t i = 0; i < maxPending_; ++i)
            workers_.emplace_back([this] {
                for (;;) {
                    std::function<void()> next;
                    {
                        std::unique_lock<std::mutex> lock(jobsLock_);
                        jobsReady_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
                        // After the wait, an empty queue can only mean stopping_ was set.
                        if (jobs_.empty())
                            return;
                        next = std::move(jobs_.front());
                        jobs_.pop_front();
                    }
                    // Run outside the lock, so other workers can take jobs meanwhile.
                    next();
                }
            });
    {
        std::lock_guard<std::mutex> lock(jobsLock_);
        jobs_.push_back(std::move(job));
    }
    jobsReady_.notify_one();
}

void PngWriter::stopWorkers() {
    {
        std::lock_guard<std::mutex> lock(jobsLock_);
        // Set under the lock so a worker cannot test the predicate, miss the change and then sleep
        // through the notify.
        stopping_ = true;
    }
    jobsReady_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
    workers_.clear();
}

// Returns a pixel buffer that a finished queued band left in spare_, or an empty vector, so a
// caller can refill an existing allocation for its next band.
std::vector<std::uint8_t> PngWriter::takeBandBuffer() {
    if (spare_.empty())
        return {};
    std::vector<std::uint8_t> buffer = std::move(spare_.back());
    spare_.pop_back();
    return buffer;
}

bool PngWriter::fail(std::string& reason, const std::string& why) {
    // Once set, every later acceptBand and finish call fails at once.
    failed_ = true;
    reason = why;
    abandon();
    return false;
}

bool PngWriter::writeRaw(std::span<const std::uint8_t> data) {
    if (!toFile_) {
        bytes_.insert(bytes_.end(), data.begin(), data.end());
        return true;
    }
    // An empty span skips the write and counts as success.
    return data.empty() || output_.write(data, &writeError_);
}

bool PngWriter::writeChunk(const char type[4], std::span<const std::uint8_t> data) {
    std::uint8_t head[8];
    putU32BE(head, static_cast<std::uint32_t>(data.size()));
    std::memcpy(head + 4, type, 4);
    // A chunk's CRC covers its type and data, not its length.
    std::uint32_t crc = libdeflate_crc32(0, head + 4, 4);
    if (!data.empty()) // libdeflate answers 0 for a null buffer
        crc = libdeflate_crc32(crc, data.data(), data.size());
    std::uint8_t tail[4];
    putU32BE(tail, crc);
    return writeRaw(head) && writeRaw(data) && writeRaw(tail);
}

bool PngWriter::writeHead() {
    static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // The last three bytes stay 0: deflate compression, the standard filter set, no interlacing.
    std::uint8_t header[13] = {};
    putU32BE(header, width_);
    putU32BE(header + 4, height_);
    header[8] = 8;                      // bits per channel
    header[9] = channels_ == 4 ? 6 : 2; // RGBA or RGB
    return writeRaw(kSignature) && writeChunk("IHDR", header);
}

// A part of the zlib stream: held for the one chunk in memory, its own
// chunks in a file.
bool PngWriter::writeStream(std::span<const std::uint8_t> data) {
    if (!toFile_) {
        stream_.insert(stream_.end(), data.begin(), data.end());
        return true;
    }
    // In file mode each piece becomes one or more IDAT chunks as it arrives.
    return writeIdat(data);
}

bool PngWriter::writeIdat(std::span<const std::uint8_t> data) {
    // Splits data into chunks of at most kMaxChunk bytes; for example 2^30 + 10 bytes gives chunks
    // of 2^30 and 10. Empty data writes no chunk.
    for (std::size_t offset = 0; offset < data.size(); offset += kMaxChunk)
        if (!writeChunk("IDAT", data.subspan(offset, std::min(kMaxChunk, data.size() - offset))))
            return false;
    return true;
}

bool PngWriter::open(const std::string& path, std::string& reason) {
    // open must come before any band and only once.
    if (failed_ || toFile_ || rowsAdded_ > 0)
        return fail(reason, "the picture is already being written");
    std::string why;
    OutputRules rules;
    rules.dashIsStandardOutput = true;
    rules.specialFilesInPlace = true;
    if (!output_.open(path, rules, &why))
        return fail(reason, why);
    toFile_ = true;
    // The zlib header held in stream_ goes out as a 2-byte IDAT. stream_ is then emptied so later
    // writes do not repeat it.
    if (!writeHead() || !writeChunk("IDAT", stream_))
        return fail(reason, writeError_);
    stream_.clear();
    return true;
}

PngWriter::Encoded PngWriter::encode(const std::uint8_t* pixels, std::uint32_t rows,
                                     bool bottomRowFirst, std::uint32_t width,
                                     std::uint32_t channels, std::uint32_t sourceChannels,
                                     int level, bool last, std::vector<std::uint8_t> above) {
    // Filtered rows are one filter byte longer than a row of pixels.
    const std::size_t rowBytes = std::size_t(width) * channels;
    // Kept by each thread from band to band: every byte is written below.
    thread_local std::vector<std::uint8_t> filtered;
    thread_local std::vector<std::uint8_t> row;
    // Resized per call; the loop below overwrites every byte, so contents left from an earlier
    // band never leak through.
    filtered.resize((rowBytes + 1) * rows);
    row.resize(rowBytes);
    const std::uint8_t* previous = above.data();
    for (std::uint32_t y = 0; y < rows; ++y) {
        // With bottomRowFirst, output row y is read from memory row rows-1-y; for 3 rows, output
        // row 0 comes from memory row 2.
        const std::uint8_t* source =
            pixels + std::size_t(bottomRowFirst ? rows - 1 - y : y) * width * sourceChannels;
        // Rows of the written layout are filtered where they lie.
        const std::uint8_t* current = source;
        if (sourceChannels != channels) {
            // When channels must be converted, two buffers alternate. At y = 0 previous still
            // points at above's original contents, so the new row goes into row; after that, each
            // buffer holds the previous row while the other takes the new one.
            std::uint8_t* copy = y % 2 == 0 ? row.data() : above.data();
            copyPixels(copy, source, width, channels, sourceChannels);
            current = copy;
        }
        std::uint8_t* out = filtered.data() + std::size_t(y) * (rowBytes + 1);
        out[0] = kFilterUp;
        for (std::size_t i = 0; i < rowBytes; ++i)
            out[1 + i] = static_cast<std::uint8_t>(current[i] - previous[i]);
        previous = current;
    }
    Encoded encoded;
    encoded.filteredBytes = (rowBytes + 1) * rows;
    // Each band's sum starts at 1 on its own bytes; writeEncoded merges it into the running sum in
    // band order.
    encoded.adler = libdeflate_adler32(1, filtered.data(), encoded.filteredBytes);
    // last is passed only for the band that completes the picture.
    encoded.deflate = compressDeflateSegment(filtered.data(), encoded.filteredBytes, level, last);
    return encoded;
}

bool PngWriter::acceptBand(const std::uint8_t* pixels, std::size_t size, std::uint32_t rows,
                           bool bottomRowFirst, std::string& reason) {
    if (failed_)
        return fail(reason, "the file is not open");
    // height_ - rowsAdded_ cannot wrap, because rowsAdded_ never exceeds height_. The size must
    // match exactly; for example width 100, 4 source channels and 10 rows need 4000 bytes.
    if (rows == 0 || rows > height_ - rowsAdded_ ||
        size != std::size_t(rows) * width_ * sourceChannels_)
        return fail(reason, "band size and picture size disagree");
    rowsAdded_ += rows;
    // The next band filters its first row against this band's last one.
    const std::uint8_t* lastRow =
        pixels + std::size_t(bottomRowFirst ? 0 : rows - 1) * width_ * sourceChannels_;
    // Stored in the written layout, because encode filters the next band against it directly.
    copyPixels(previousRow_.data(), lastRow, width_, channels_, sourceChannels_);
    return true;
}

bool PngWriter::writeEncoded(Encoded encoded) {
    // Returned pixel buffers are kept for reuse, at most maxPending_ + 2 of them.
    if (!encoded.spent.empty() && spare_.size() < maxPending_ + 2)
        spare_.push_back(std::move(encoded.spent));
    adler_ = static_cast<std::uint32_t>(
        adler32_combine(adler_, encoded.adler, static_cast<z_off_t>(encoded.filteredBytes)));
    return writeStream(encoded.deflate);
}

bool PngWriter::drainPending(std::size_t keep, std::string& reason) {
    // Takes the oldest futures first, blocking on each, so the stream keeps band order. Stops once
    // at most keep remain.
    while (pending_.size() > keep) {
        Encoded encoded = pending_.front().get();
        pending_.pop_front();
        if (!writeEncoded(std::move(encoded)))
            return fail(reason, writeError_);
    }
    return true;
}

bool PngWriter::addBand(std::span<const std::uint8_t> pixels, std::uint32_t rows,
                        bool bottomRowFirst, std::string& reason) {
    // Copied before acceptBand replaces previousRow_ with this band's own last row.
    std::vector<std::uint8_t> above = previousRow_;
    if (!acceptBand(pixels.data(), pixels.size(), rows, bottomRowFirst, reason))
        return false;
    // Encoded while the workers finish the bands before it.
    Encoded encoded = encode(pixels.data(), rows, bottomRowFirst, width_, channels_,
                             sourceChannels_, level_, rowsAdded_ == height_, std::move(above));
    // Every band queued earlier has to reach the stream before this one.
    if (!drainPending(0, reason))
        return false;
    if (!writeEncoded(std::move(encoded)))
        return fail(reason, writeError_);
    return true;
}

bool PngWriter::queueBand(std::vector<std::uint8_t> pixels, std::uint32_t rows, bool bottomRowFirst,
                          std::string& reason) {
    // The final band goes through addBand so it is encoded with last set and written after all
    // queued bands. A failed writer falls through, so acceptBand reports the failure.
    if (!failed_ && rows > 0 && rows == height_ - rowsAdded_)
        return addBand(pixels, rows, bottomRowFirst, reason); // the last band: nothing follows
    std::vector<std::uint8_t> above = previousRow_;
    if (!acceptBand(pixels.data(), pixels.size(), rows, bottomRowFirst, reason))
        return false;
    // Held by shared_ptr because std::function needs a copyable callable, and a packaged_task can
    // only be moved.
    auto task = std::make_shared<std::packaged_task<Encoded()>>(
        [pixels = std::move(pixels), above = std::move(above), rows, bottomRowFirst, width = width_,
         channels = channels_, sourceChannels = sourceChannels_, level = level_]() mutable {
            Encoded encoded = encode(pixels.data(), rows, bottomRowFirst, width, channels,
                                     sourceChannels, level, false, std::move(above));
            // The pixel buffer rides back with the result so writeEncoded can place it in spare_.
            encoded.spent = std::move(pixels);
            return encoded;
        });
    pending_.push_back(task->get_future());
    runOnWorker([task] { (*task)(); });
    // Blocks only when more than maxPending_ bands are in flight.
    return drainPending(maxPending_, reason);
}

bool PngWriter::finish(std::string& reason) {
    if (failed_)
        return fail(reason, "the file is not open");
    if (!drainPending(0, reason))
        return false;
    // Checked after draining, so bands still queued are already written out.
    if (rowsAdded_ != height_)
        return fail(reason, "the picture's bands do not add up to its height");
    std::uint8_t adler[4];
    putU32BE(adler, adler_);
    // The big-endian Adler-32 of all filtered bytes closes the zlib stream.
    if (!writeStream(adler))
        return fail(reason, writeError_);
    if (!toFile_) // the header, then the whole stream as one chunk
        return writeHead() && writeIdat(stream_) && writeChunk("IEND", {});
    if (!writeChunk("IEND", {}))
        return fail(reason, writeError_);
    std::string why;
    // The target is replaced only after IEND is written.
    if (!output_.commit(&why))
        return fail(reason, why);
    return true;
}

} // namespace tolm
