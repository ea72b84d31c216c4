#include "tolm_commands/deflate_segments.h"

#include <libdeflate.h>
#include <zlib.h>

#include <array>
#include <cstring>

namespace tolm {

namespace {

// Reads a deflate stream's bits, least significant first, 64 at a time.
// Reading past the end yields zero bits and marks the reader overrun.
class BitReader {
public:
    BitReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint32_t peek(unsigned count) {
        refill();
        return static_cast<std::uint32_t>(buffer_ & ((std::uint64_t(1) << count) - 1));
    }
    void consume(unsigned count) {
        buffer_ >>= count;
        available_ -= count;
    }
    std::uint32_t take(unsigned count) {
        const std::uint32_t value = peek(count);
        consume(count);
        return value;
    }
    // Bit position of the next bit to read.
    std::uint64_t position() const { return std::uint64_t(next_) * 8 - available_; }
    // Continues at a byte offset (after a stored block).
    void seekByte(std::uint64_t offset) {
        next_ = offset;
        buffer_ = 0;
        available_ = 0;
    }
    bool overrun() const { return position() > std::uint64_t(size_) * 8; }

private:
    // Keeps at least 32 bits ready: one literal, or a length and distance
    // with their extra bits, needs at most 48 after a refill to 56 or more.
    void refill() {
        if (available_ >= 32)
            return;
        if (next_ + 8 <= size_) {
            std::uint64_t word;
            std::memcpy(&word, data_ + next_, 8);
            buffer_ |= word << available_;
            const unsigned bytes = (63 - available_) >> 3;
            next_ += bytes;
            available_ += bytes * 8;
            return;
        }
        while (available_ <= 56) {
            const std::uint64_t byte = next_ < size_ ? data_[next_] : 0;
            buffer_ |= byte << available_;
            ++next_;
            available_ += 8;
        }
    }

    const std::uint8_t* data_;
    std::size_t size_;
    std::uint64_t next_ = 0; // next byte to load
    std::uint64_t buffer_ = 0;
    unsigned available_ = 0;
};

constexpr std::uint32_t kInvalid = 0xffffffffu;

// A canonical Huffman code as a table indexed by the next maxLength bits:
// entry = symbol | length << 16.
struct HuffmanTable {
    std::vector<std::uint32_t> entries;
    unsigned maxLength = 0;

    bool build(const std::uint8_t* lengths, std::size_t count) {
        std::array<std::uint32_t, 16> perLength{};
        maxLength = 0;
        for (std::size_t i = 0; i < count; ++i) {
            ++perLength[lengths[i]];
            if (lengths[i] > maxLength)
                maxLength = lengths[i];
        }
        perLength[0] = 0;
        std::array<std::uint32_t, 16> nextCode{};
        std::uint32_t code = 0;
        for (unsigned length = 1; length <= 15; ++length) {
            code = (code + perLength[length - 1]) << 1;
            nextCode[length] = code;
        }
        entries.assign(std::size_t(1) << maxLength, kInvalid);
        for (std::size_t symbol = 0; symbol < count; ++symbol) {
            const unsigned length = lengths[symbol];
            if (length == 0)
                continue;
            const std::uint32_t value = nextCode[length]++;
            if (value >= (1u << length))
                return false; // over-subscribed
            std::uint32_t reversed = 0;
            for (unsigned bit = 0; bit < length; ++bit)
                reversed |= ((value >> bit) & 1u) << (length - 1 - bit);
            for (std::size_t index = reversed; index < entries.size();
                 index += std::size_t(1) << length)
                entries[index] = static_cast<std::uint32_t>(symbol) | (length << 16);
        }
        return true;
    }

    // The next symbol, or kInvalid for bits that are no code (every bit
    // pattern of an empty code, such as the distances of a block without
    // matches).
    std::uint32_t decode(BitReader& bits) const {
        const std::uint32_t entry = entries[bits.peek(maxLength)];
        if (entry == kInvalid)
            return kInvalid;
        bits.consume(entry >> 16);
        return entry & 0xffffu;
    }
};

constexpr std::array<std::uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint8_t, 30> kDistanceExtra = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                         4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                         9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr std::array<std::uint8_t, 19> kCodeLengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                           11, 4,  12, 3, 13, 2, 14, 1, 15};

// Skips the symbols of one compressed block up to its end-of-block code.
bool skipSymbols(BitReader& bits, const HuffmanTable& literals, const HuffmanTable& distances) {
    for (;;) {
        const std::uint32_t symbol = literals.decode(bits);
        if (symbol < 256)
            continue;
        if (symbol == 256)
            return !bits.overrun();
        if (symbol == kInvalid || symbol > 285)
            return false;
        bits.consume(kLengthExtra[symbol - 257]);
        const std::uint32_t distance = distances.decode(bits);
        if (distance >= kDistanceExtra.size())
            return false;
        bits.consume(kDistanceExtra[distance]);
        if (bits.overrun())
            return false;
    }
}

bool readDynamicTables(BitReader& bits, HuffmanTable& literals, HuffmanTable& distances) {
    const std::uint32_t literalCount = bits.take(5) + 257;
    const std::uint32_t distanceCount = bits.take(5) + 1;
    const std::uint32_t codeLengthCount = bits.take(4) + 4;
    std::array<std::uint8_t, 19> codeLengthLengths{};
    for (std::uint32_t i = 0; i < codeLengthCount; ++i)
        codeLengthLengths[kCodeLengthOrder[i]] = static_cast<std::uint8_t>(bits.take(3));
    HuffmanTable codeLengths;
    if (!codeLengths.build(codeLengthLengths.data(), codeLengthLengths.size()))
        return false;
    std::array<std::uint8_t, 320> lengths{};
    const std::uint32_t total = literalCount + distanceCount;
    for (std::uint32_t i = 0; i < total;) {
        const std::uint32_t symbol = codeLengths.decode(bits);
        if (symbol < 16) {
            lengths[i++] = static_cast<std::uint8_t>(symbol);
            continue;
        }
        std::uint32_t repeat = 0;
        std::uint8_t value = 0;
        if (symbol == 16) {
            if (i == 0)
                return false;
            value = lengths[i - 1];
            repeat = 3 + bits.take(2);
        } else if (symbol == 17) {
            repeat = 3 + bits.take(3);
        } else if (symbol == 18) {
            repeat = 11 + bits.take(7);
        } else {
            return false;
        }
        if (i + repeat > total)
            return false;
        for (; repeat > 0; --repeat)
            lengths[i++] = value;
    }
    return !bits.overrun() && literals.build(lengths.data(), literalCount) &&
           distances.build(lengths.data() + literalCount, distanceCount);
}

// libdeflate's compressors, one per level and thread, made when first used.
libdeflate_compressor* threadCompressor(int level) {
    struct Compressors {
        std::array<libdeflate_compressor*, 13> byLevel{};
        ~Compressors() {
            for (libdeflate_compressor* compressor : byLevel)
                if (compressor != nullptr)
                    libdeflate_free_compressor(compressor);
        }
    };
    thread_local Compressors compressors;
    if (level < 0 || level > 12)
        return nullptr;
    if (compressors.byLevel[level] == nullptr)
        compressors.byLevel[level] = libdeflate_alloc_compressor(level);
    return compressors.byLevel[level];
}

} // namespace

bool makeDeflateJoinable(std::vector<std::uint8_t>& stream) {
    BitReader bits(stream.data(), stream.size());
    HuffmanTable fixedLiterals;
    HuffmanTable fixedDistances;
    HuffmanTable literals;
    HuffmanTable distances;
    for (;;) {
        const std::uint64_t header = bits.position();
        const bool final = bits.take(1) != 0;
        const std::uint32_t type = bits.take(2);
        if (type == 0) {
            const std::uint64_t byte = (bits.position() + 7) / 8;
            if (byte + 4 > stream.size())
                return false;
            const std::uint32_t length = stream[byte] | (stream[byte + 1] << 8);
            const std::uint32_t complement = stream[byte + 2] | (stream[byte + 3] << 8);
            if ((length ^ 0xffffu) != complement || byte + 4 + length > stream.size())
                return false;
            bits.seekByte(byte + 4 + length);
        } else if (type == 1) {
            if (fixedLiterals.entries.empty()) {
                std::array<std::uint8_t, 288> lengths{};
                for (std::size_t i = 0; i < lengths.size(); ++i)
                    lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
                std::array<std::uint8_t, 30> distanceLengths{};
                distanceLengths.fill(5);
                fixedLiterals.build(lengths.data(), lengths.size());
                fixedDistances.build(distanceLengths.data(), distanceLengths.size());
            }
            if (!skipSymbols(bits, fixedLiterals, fixedDistances))
                return false;
        } else if (type == 2) {
            if (!readDynamicTables(bits, literals, distances) ||
                !skipSymbols(bits, literals, distances))
                return false;
        } else {
            return false;
        }
        if (bits.overrun())
            return false;
        if (final) {
            const std::uint64_t end = bits.position();
            stream[header / 8] &= static_cast<std::uint8_t>(~(1u << (header % 8)));
            // An empty stored block: three zero header bits, zero bits to the
            // byte boundary, then its length 0 and the length's complement.
            const std::uint64_t aligned = (end + 3 + 7) / 8;
            stream.resize(aligned, 0);
            if (end % 8 != 0) // clear what follows the end-of-block code
                stream[end / 8] &= static_cast<std::uint8_t>((1u << (end % 8)) - 1);
            for (std::uint8_t byte : {0x00, 0x00, 0xff, 0xff})
                stream.push_back(byte);
            return true;
        }
    }
}

std::vector<std::uint8_t> compressDeflateSegment(const std::uint8_t* data, std::size_t size,
                                                 int level, bool last) {
    std::vector<std::uint8_t> out;
    libdeflate_compressor* compressor = threadCompressor(level);
    if (compressor != nullptr) {
        out.resize(libdeflate_deflate_compress_bound(compressor, size) + 8);
        const std::size_t written =
            libdeflate_deflate_compress(compressor, data, size, out.data(), out.size());
        out.resize(written);
        if (written > 0 && (last || makeDeflateJoinable(out)))
            return out;
    }
    // zlib ends a segment the same way with a full flush.
    z_stream zlib{};
    deflateInit2(&zlib, level > 9 ? 9 : level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    out.resize(deflateBound(&zlib, size) + 16);
    zlib.next_in = const_cast<std::uint8_t*>(data);
    zlib.avail_in = static_cast<uInt>(size);
    zlib.next_out = out.data();
    zlib.avail_out = static_cast<uInt>(out.size());
    deflate(&zlib, last ? Z_FINISH : Z_FULL_FLUSH);
    out.resize(zlib.total_out);
    deflateEnd(&zlib);
    return out;
}

} // namespace tolm
