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

constexpr std::array<std::uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint8_t, 30> kDistanceExtra = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                         4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                         9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr std::array<std::uint8_t, 19> kCodeLengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                           11, 4,  12, 3, 13, 2, 14, 1, 15};

// The extra bits that follow a symbol of each alphabet.
enum class Extra { none, lengths, distances };

std::uint32_t extraBits(Extra alphabet, std::size_t symbol) {
    if (alphabet == Extra::lengths && symbol >= 257 && symbol - 257 < kLengthExtra.size())
        return kLengthExtra[symbol - 257];
    if (alphabet == Extra::distances && symbol < kDistanceExtra.size())
        return kDistanceExtra[symbol];
    return 0;
}

// The low `length` bits of value in reverse order (deflate sends a code's
// bits first to last; the tables are indexed by the bits as they come).
std::uint32_t reverseBits(std::uint32_t value, unsigned length) {
    static constexpr auto kReversedBytes = [] {
        std::array<std::uint8_t, 256> table{};
        for (unsigned byte = 0; byte < 256; ++byte)
            for (unsigned bit = 0; bit < 8; ++bit)
                table[byte] |= static_cast<std::uint8_t>(((byte >> bit) & 1u) << (7 - bit));
        return table;
    }();
    const std::uint32_t reversed16 =
        std::uint32_t(kReversedBytes[value & 0xffu]) << 8 | kReversedBytes[(value >> 8) & 0xffu];
    return reversed16 >> (16 - length);
}

// A canonical Huffman code as a table indexed by its next bits: a primary
// table of up to kPrimaryBits bits and, for longer codes, a subtable per
// primary entry indexed by the bits after those. An entry is the symbol
// (bits 0-15) and the bits to consume for it with its extra bits (16-23);
// a primary entry with kLink set gives its subtable's start (bits 0-15) and
// index bits (16-23). Small tables keep building them (once a block) cheap.
struct HuffmanTable {
    static constexpr unsigned kPrimaryBits = 10;
    static constexpr std::uint32_t kLink = 0x80000000u;
    std::vector<std::uint32_t> entries;
    unsigned primaryBits = 0;

    bool build(const std::uint8_t* lengths, std::size_t count, Extra alphabet) {
        std::array<std::uint32_t, 16> perLength{};
        unsigned maxLength = 0;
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
        primaryBits = std::min(maxLength, kPrimaryBits);
        const unsigned subBits = maxLength > kPrimaryBits ? maxLength - kPrimaryBits : 0;
        entries.assign(std::size_t(1) << primaryBits, kInvalid);
        for (std::size_t symbol = 0; symbol < count; ++symbol) {
            const unsigned length = lengths[symbol];
            if (length == 0)
                continue;
            const std::uint32_t value = nextCode[length]++;
            if (value >= (1u << length))
                return false; // over-subscribed
            const std::uint32_t reversed = reverseBits(value, length);
            const std::uint32_t entry = static_cast<std::uint32_t>(symbol) |
                                        (length + extraBits(alphabet, symbol)) << 16;
            if (length <= primaryBits) {
                for (std::size_t index = reversed; index < (std::size_t(1) << primaryBits);
                     index += std::size_t(1) << length)
                    entries[index] = entry;
                continue;
            }
            // A long code: its first primaryBits bits lead to a subtable of
            // subBits bits (made when first needed) indexed by the rest.
            const std::uint32_t prefix = reversed & ((1u << primaryBits) - 1);
            if (entries[prefix] == kInvalid) {
                entries[prefix] = kLink | static_cast<std::uint32_t>(entries.size()) | subBits << 16;
                entries.resize(entries.size() + (std::size_t(1) << subBits), kInvalid);
            }
            const std::size_t start = entries[prefix] & 0xffffu;
            for (std::size_t index = reversed >> primaryBits; index < (std::size_t(1) << subBits);
                 index += std::size_t(1) << (length - primaryBits))
                entries[start + index] = entry;
        }
        return entries.size() <= 0xffffu;
    }

    // The entry of the next symbol (kInvalid for bits that are no code, such
    // as every bit pattern of an empty code), without consuming its bits.
    std::uint32_t lookup(BitReader& bits) const {
        const std::uint32_t ahead = bits.peek(31);
        const std::uint32_t entry = entries[ahead & ((1u << primaryBits) - 1)];
        if (entry == kInvalid || (entry & kLink) == 0)
            return entry;
        const std::uint32_t subBits = (entry >> 16) & 0xffu;
        return entries[(entry & 0xffffu) + ((ahead >> primaryBits) & ((1u << subBits) - 1))];
    }

    // The next symbol with its bits (and extra bits) consumed, or kInvalid.
    std::uint32_t decode(BitReader& bits) const {
        const std::uint32_t entry = lookup(bits);
        if (entry == kInvalid)
            return kInvalid;
        bits.consume((entry >> 16) & 0xffu);
        return entry & 0xffffu;
    }
};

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
        if (distances.decode(bits) >= kDistanceExtra.size() || bits.overrun())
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
    if (!codeLengths.build(codeLengthLengths.data(), codeLengthLengths.size(), Extra::none))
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
    return !bits.overrun() && literals.build(lengths.data(), literalCount, Extra::lengths) &&
           distances.build(lengths.data() + literalCount, distanceCount, Extra::distances);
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
                fixedLiterals.build(lengths.data(), lengths.size(), Extra::lengths);
                fixedDistances.build(distanceLengths.data(), distanceLengths.size(),
                                     Extra::distances);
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
        // Compressed into memory the thread keeps (its bytes are not cleared
        // first), then copied out at its size.
        thread_local std::vector<std::uint8_t> scratch;
        const std::size_t bound = libdeflate_deflate_compress_bound(compressor, size) + 8;
        if (scratch.size() < bound)
            scratch.resize(bound);
        const std::size_t written =
            libdeflate_deflate_compress(compressor, data, size, scratch.data(), scratch.size());
        out.reserve(written + 8); // room for the joining block
        out.assign(scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(written));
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
