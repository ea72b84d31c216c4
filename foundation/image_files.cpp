/*
 * Loads 24-bit .bmp and .teif pictures into an Image, from a file or from bytes in memory, and
 * serialises an Image back into .teif bytes or a file. loadImage and decodeImage choose the
 * decoder from the file name's extension. The file route goes through readAndDecode, which reads a
 * size-bounded prefix, turns read failures into reasons and notices, and passes the bytes and the
 * full file size to decodeBitmapOf or decodeImageFileOf. Both decoders run all their checks,
 * including the LoaderOptions pixel budget, before setting any image field; then they set sizes
 * and frames and, unless headerOnly is set, replace the pixel buffer. A refused file leaves the
 * image released, while a missing file or an unknown extension leaves it as it was.
 */
#include "foundation/image_files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>

#include "foundation/byte_io.h"
#include "foundation/content_root.h"

namespace {

// Byte sizes of the BMP file header and of the information header, the only information header
// size the bitmap decoder accepts.
constexpr std::size_t kBitmapFileHeaderBytes = 14;
constexpr std::size_t kBitmapInfoHeaderBytes = 40;

// Leaves the image released and returns the reason.
Result refuse(Image& image, const std::string& reason) {
    image.release();
    return Result::failure(reason);
}

// Fresh storage for an image's decoded pixels (the old ones freed first).
std::uint8_t* pixelDestination(Image& image, std::size_t bytes) {
    std::free(image.pixels);
    // A zero size is asked for as one byte, since malloc(0) may return null and a null pixels
    // pointer means the image has none.
    image.pixels = static_cast<std::uint8_t*>(std::malloc(bytes == 0 ? 1 : bytes));
    return image.pixels;
}

// The extension of the path's file name: a dot in a folder name does not
// count.
std::string fileNameExtension(const char* path) {
    const char* fileName = fileNamePart(path);
    // Sized to the whole file name plus a terminator, so whatever getExtension writes fits; the
    // resize then trims the string at the first NUL.
    std::string extension(std::strlen(fileName) + 1, '\0');
    getExtension(fileName, extension.data());
    extension.resize(std::strlen(extension.c_str()));
    return extension;
}

// Why a picture of width x height pixels is refused under budget: the
// same words for every reader and every limit.
std::string overBudgetReason(std::uint64_t width, std::uint64_t height, std::uint64_t budget) {
    // pixelBudget counts bytes of decoded pixels at 4 bytes each, so the stated limit is budget /
    // 4 pixels: a budget of 4194304 reads as 1048576 pixels.
    return std::to_string(width) + " x " + std::to_string(height) + " pixels, more than the " +
           std::to_string(budget / 4) + " pixels an image may have";
}

std::string unknownTypeReason() {
    return "not an image name: only names whose extension (from the file name's first dot) is "
           "\".bmp\" or \".teif\", in lower case, are read";
}

// Shared by readAndDecode and by loadImage, which gives it for a folder named without a recognised
// extension.
constexpr char kFolderReason[] = "is a folder, not an image file";

// An accepted bitmap's raw rows never exceed pixelBudget, so a larger file is refused by
// readFilePrefix as "larger than N bytes", and readAndDecode then probes its header for a
// size-based reason.
std::size_t largestBitmapFile(const LoaderOptions& options) {
    // Headers, the raw rows, and some slack for files with trailing bytes.
    return static_cast<std::size_t>(kBitmapFileHeaderBytes + kBitmapInfoHeaderBytes +
                                    options.pixelBudget + 65536);
}

std::size_t largestImageFile(const LoaderOptions& options) {
    return static_cast<std::size_t>(kTeifHeaderBytes + kTeifFrameBytes * kMaxFrames +
                                    options.pixelBudget);
}

Result decodeBitmapOf(Image& image, std::span<const std::uint8_t> bytes, std::uint64_t fileBytes,
                      const LoaderOptions& options);
Result decodeImageFileOf(Image& image, std::span<const std::uint8_t> bytes, std::uint64_t fileBytes,
                         const LoaderOptions& options);

enum class FileType { bitmap, engineImage };

// Reads the file and decodes it as the given type.
Result readAndDecode(Image& image, const char* path, FileType type, const LoaderOptions& options,
                     Notices* notices) {
    // Every refusal here logs an imageRefused notice naming the path, then releases the image; the
    // missing-file return below goes around it, so that case logs nothing.
    auto refused = [&](const std::string& reason) {
        addNotice(notices, NoticeKind::imageRefused, path, reason);
        return refuse(image, reason);
    };
    // Checked before anything is read; on success the path is copied whole into image.name.
    if (std::strlen(path) >= kPathSize)
        return refused("path longer than 259 characters");
    std::string reason;
    const std::size_t maxBytes =
        type == FileType::bitmap ? largestBitmapFile(options) : largestImageFile(options);
    // A header-only read stops after the largest header and frame table.
    const std::size_t prefixBytes = !options.headerOnly ? maxBytes
                                    : type == FileType::bitmap
                                        ? kBitmapFileHeaderBytes + kBitmapInfoHeaderBytes
                                        : kTeifHeaderBytes + kTeifFrameBytes * kMaxFrames;
    // Receives the file's full size, which the decoders compare with the pixel bytes they need
    // even when only a prefix was kept.
    std::uint64_t fileBytes = 0;
    auto contents =
        readFilePrefix(toNativePath(path), maxBytes, prefixBytes, fileBytes, &reason, options.root);
    if (!contents) {
        // A missing file fails quietly: callers report it. Any other reason
        // (permission denied, a name too long) is said as it is.
        if (reason == "cannot open (" + std::string(std::strerror(ENOENT)) + ")")
            return Result::missing(reason);
        if (reason == "is a directory")
            return refused(kFolderReason);
        // The first read gave only a byte count, so the header alone is read again with no size
        // limit and decoded header-only into a throwaway probe. For .teif just kTeifHeaderBytes
        // are read: decodeImageFileOf checks the budget before it reaches the frame table, so that
        // short read still yields the size reason. A file that is large for another reason, such
        // as trailing bytes, keeps the original reason.
        if (reason.rfind("larger than", 0) == 0) {
            // Mostly a picture over the budget: its header says how large.
            std::uint64_t headerFileBytes = 0;
            const std::size_t headerBytes = type == FileType::bitmap
                                                ? kBitmapFileHeaderBytes + kBitmapInfoHeaderBytes
                                                : kTeifHeaderBytes;
            LoaderOptions headerOnly = options;
            headerOnly.headerOnly = true;
            Image probe;
            // Opened as the first read was (beneath the root, when given).
            const auto header = readFilePrefix(toNativePath(path), SIZE_MAX, headerBytes,
                                               headerFileBytes, nullptr, options.root);
            if (header) {
                const Result probed =
                    type == FileType::bitmap
                        ? decodeBitmapOf(probe, *header, headerFileBytes, headerOnly)
                        : decodeImageFileOf(probe, *header, headerFileBytes, headerOnly);
                probe.release();
                // Only a budget refusal, recognised by the wording overBudgetReason produces,
                // replaces the byte-count reason; any other probe failure is ignored.
                if (!probed &&
                    probed.reason().find("pixels an image may have") != std::string::npos)
                    return refused(probed.reason());
            }
        }
        return refused(reason);
    }
    // The decoders get fileBytes rather than the kept prefix size, so a header-only read still
    // refuses a file too short for its pixels.
    Result result = type == FileType::bitmap
                        ? decodeBitmapOf(image, *contents, fileBytes, options)
                        : decodeImageFileOf(image, *contents, fileBytes, options);
    if (!result)
        return refused(result.reason());
    // The name is recorded only after a successful decode; a refusal has already released the
    // image.
    std::strcpy(image.name, path);
    return result;
}

} // namespace

// The extension comparison is exact, so ".BMP" is an unknown type. An unknown type logs a notice
// and fails without releasing the image; a path naming a folder gets the folder reason instead,
// and a path of kPathSize characters or more skips that check.
Result loadImage(Image& image, const char* path, const LoaderOptions& options, Notices* notices) {
    const std::string extension = fileNameExtension(path);
    if (extension == ".bmp")
        return readAndDecode(image, path, FileType::bitmap, options, notices);
    if (extension == ".teif")
        return readAndDecode(image, path, FileType::engineImage, options, notices);
    addNotice(notices, NoticeKind::imageUnknownType, path);
    struct stat info {};
    if (std::strlen(path) < kPathSize && ::stat(toNativePath(path).c_str(), &info) == 0 &&
        S_ISDIR(info.st_mode))
        return Result::failure(kFolderReason);
    return Result::failure(unknownTypeReason());
}

// Decodes the path as a bitmap whatever its extension says; notices and refusals are as in
// readAndDecode.
Result readBitmap(Image& image, const char* path, const LoaderOptions& options, Notices* notices) {
    return readAndDecode(image, path, FileType::bitmap, options, notices);
}

// The .teif counterpart of readBitmap: the extension is not looked at.
Result readImageFile(Image& image, const char* path, const LoaderOptions& options,
                     Notices* notices) {
    return readAndDecode(image, path, FileType::engineImage, options, notices);
}

// The in-memory counterpart of loadImage: fileName only picks the decoder, is neither stored in
// image.name nor logged, and an unknown extension leaves the image as it was.
Result decodeImage(Image& image, const char* fileName, std::span<const std::uint8_t> bytes,
                   const LoaderOptions& options) {
    const std::string extension = fileNameExtension(fileName);
    if (extension == ".bmp")
        return decodeBitmap(image, bytes, options);
    if (extension == ".teif")
        return decodeImageFile(image, bytes, options);
    return Result::failure(unknownTypeReason());
}

// The span is the whole file, so its size serves as the file size.
Result decodeBitmap(Image& image, std::span<const std::uint8_t> bytes,
                    const LoaderOptions& options) {
    return decodeBitmapOf(image, bytes, bytes.size(), options);
}

Result decodeImageFile(Image& image, std::span<const std::uint8_t> bytes,
                       const LoaderOptions& options) {
    return decodeImageFileOf(image, bytes, bytes.size(), options);
}

namespace {

// The decoders proper. bytes holds the file's first bytes, fileBytes is its
// size: with options.headerOnly, bytes may stop before the pixels.
Result decodeBitmapOf(Image& image, std::span<const std::uint8_t> bytes, std::uint64_t fileBytes,
                      const LoaderOptions& options) {
    const std::uint64_t pixelLimit = options.pixelBudget;
    ByteReader reader(bytes);
    // Bytes 0 to 9 hold the BMP signature, file size and reserved fields; none is read, and the
    // reader lands on the pixel-data offset.
    reader.skip(10);
    const std::uint32_t dataOffset = reader.readU32LE();
    if (reader.truncated())
        return refuse(image, "file ends inside the file header");
    // The lower bound keeps the subtraction below from wrapping; together with the next check only
    // an offset of 54 (14 + 40) passes, so any gap between the headers and the pixels is refused.
    if (dataOffset < kBitmapFileHeaderBytes + 12)
        return refuse(image,
                      "pixel data offset " + std::to_string(dataOffset) + " inside the headers");
    const std::uint32_t infoBytes = dataOffset - kBitmapFileHeaderBytes;
    if (infoBytes != kBitmapInfoHeaderBytes)
        return refuse(image,
                      "information header of " + std::to_string(infoBytes) + " bytes, expected 40");
    // The reader is now at byte 14, the start of the information header, whose own size field must
    // also say 40.
    const std::uint32_t headerSize = reader.readU32LE();
    const std::int32_t width = reader.readI32LE();
    const std::int32_t height = reader.readI32LE();
    reader.readU16LE(); // planes
    const std::uint16_t bitCount = reader.readU16LE();
    const std::uint32_t compression = reader.readU32LE();
    // Every field read so far lies within a 54-byte header-only prefix, so truncation here means
    // the file itself is that short.
    if (reader.truncated())
        return refuse(image, "file ends inside the information header");
    if (headerSize != kBitmapInfoHeaderBytes)
        return refuse(image, "information header of " + std::to_string(headerSize) +
                                 " bytes, expected 40");
    if (bitCount != 24)
        return refuse(image, std::to_string(bitCount) + " bits per pixel, only 24 supported");
    if (compression != 0)
        return refuse(image, "compressed bitmap (compression " + std::to_string(compression) + ")");
    // A negative height marks rows stored top-down, handled below; zero height or a width below
    // one is refused.
    if (width <= 0 || height == 0)
        return refuse(image, "size " + std::to_string(width) + " x " + std::to_string(height));

    const bool topDown = height < 0;
    // The negation is done in 64 bits, so a height of INT32_MIN gives 2147483648 rows instead of
    // overflowing.
    const std::uint64_t rows =
        topDown ? std::uint64_t(-std::int64_t(height)) : std::uint64_t(height);
    // Each stored row is 3 bytes per pixel padded up to a multiple of 4: width 5 gives 15 bytes,
    // and (15 + 3) & ~3 = 16.
    const std::uint64_t rowBytes = (3ull * std::uint64_t(width) + 3ull) & ~3ull;
    const std::uint64_t rawBytes = rowBytes * rows;
    const std::uint64_t decodedBytes = std::uint64_t(width) * rows * 4ull;
    // Both the decoded size (4 bytes per pixel) and the raw rows must fit the budget; the 64-bit
    // products cannot overflow for any 32-bit width and height.
    if (decodedBytes > pixelLimit || rawBytes > pixelLimit)
        return refuse(image, overBudgetReason(std::uint64_t(width), rows, pixelLimit));
    // Compared with the full file size; the first clause keeps the unsigned subtraction from
    // wrapping. Bytes after the rows are allowed.
    if (fileBytes < dataOffset || fileBytes - dataOffset < rawBytes)
        return refuse(image, "file ends inside the pixel rows");

    image.pixelHeight = static_cast<std::uint32_t>(rows);
    image.pixelWidth = static_cast<std::uint32_t>(width);
    // Bitmaps always get a 32 x 32 frame size, whatever their pixel size.
    image.frameWidth = 32;
    image.frameHeight = 32;
    // The whole-texture frame is appended to the existing table, so decoding again into an image
    // that was not released adds another entry, until kMaxFrames.
    if (options.bitmapAddsWholeFrame && image.frameCount < kMaxFrames) {
        Frame& whole = image.frames[image.frameCount];
        whole.top = 1.0;
        whole.bottom = 0.0;
        whole.left = 0.0;
        whole.right = 1.0;
        ++image.frameCount;
    }
    // A header-only decode frees any previous pixels, so the image ends with sizes and frames set
    // but a null pixels pointer.
    if (options.headerOnly) {
        std::free(image.pixels);
        image.pixels = nullptr;
        return Result::success();
    }

    // Decoded rows are packed at width * 4 bytes with no padding, unlike the stored rows.
    std::uint8_t* out = pixelDestination(image, static_cast<std::size_t>(decodedBytes));
    const std::uint8_t* raw = bytes.data() + dataOffset;
    for (std::uint64_t row = 0; row < rows; ++row) {
        // Decoded rows are bottom-up; a top-down file stores the top row first.
        const std::uint64_t sourceRow = topDown ? rows - 1 - row : row;
        const std::uint8_t* in = raw + sourceRow * rowBytes;
        std::uint8_t* dst = out + row * std::uint64_t(width) * 4;
        for (std::int32_t column = 0; column < width; ++column, in += 3, dst += 4) {
            dst[0] = in[0];
            dst[1] = in[1];
            dst[2] = in[2];
            // BMP stores blue, green, red, so this tests for pure magenta; every other pixel is
            // opaque.
            dst[3] = (in[0] == 255 && in[1] == 0 && in[2] == 255) ? 0 : 255;
        }
    }
    return Result::success();
}

Result decodeImageFileOf(Image& image, std::span<const std::uint8_t> bytes, std::uint64_t fileBytes,
                         const LoaderOptions& options) {
    const std::uint64_t pixelLimit = options.pixelBudget;
    ByteReader reader(bytes);
    // The header is read field by field: 4 + 4 + 1 + 1 + 4 + 4 + 1 + 16 + 4 = 39 bytes, matching
    // kTeifHeaderBytes, ending with the frame count.
    const std::int32_t id = reader.readI32LE();
    const std::uint32_t flag = reader.readU32LE();
    const std::uint8_t frameWidth = reader.readU8();
    const std::uint8_t frameHeight = reader.readU8();
    const std::uint32_t pixelWidth = reader.readU32LE();
    const std::uint32_t pixelHeight = reader.readU32LE();
    const std::uint8_t depth = reader.readU8();
    std::int32_t params[4];
    for (std::int32_t& param : params)
        param = reader.readI32LE();
    const std::uint32_t frameCount = reader.readU32LE();
    if (reader.truncated())
        return refuse(image, "file ends inside the header");
    if (depth != 24)
        return refuse(image, "depth " + std::to_string(depth) + ", expected 24");
    // Checked before the frame table is read, so the fixed local array below cannot be overrun.
    if (frameCount > kMaxFrames)
        return refuse(image, std::to_string(frameCount) + " frames, at most 64");
    if (pixelWidth == 0 || pixelHeight == 0)
        return refuse(image,
                      "size " + std::to_string(pixelWidth) + " x " + std::to_string(pixelHeight));
    // Pixels are stored unpadded at 4 bytes each: 64 x 32 needs 8192 bytes.
    const std::uint64_t pixelBytes = std::uint64_t(pixelWidth) * pixelHeight * 4ull;
    if (pixelBytes > pixelLimit)
        return refuse(image, overBudgetReason(pixelWidth, pixelHeight, pixelLimit));
    Frame frames[kMaxFrames];
    for (std::uint32_t i = 0; i < frameCount; ++i) {
        // Each entry is four doubles (left, bottom, right, top), 32 bytes in all.
        frames[i].left = reader.readF64LE();
        frames[i].bottom = reader.readF64LE();
        frames[i].right = reader.readF64LE();
        frames[i].top = reader.readF64LE();
    }
    // read covers the header plus the frame table: with 2 frames, 39 + 64 = 103, so a 64 x 32
    // image needs a file of at least 103 + 8192 = 8295 bytes; more is allowed.
    const std::uint64_t read = bytes.size() - reader.remaining();
    if (reader.truncated() || fileBytes - read < pixelBytes)
        return refuse(image, reader.truncated() ? "file ends inside the frame table"
                                                : "file ends inside the pixels");

    image.id = id;
    image.flag = flag;
    image.frameWidth = frameWidth;
    image.frameHeight = frameHeight;
    image.pixelWidth = pixelWidth;
    image.pixelHeight = pixelHeight;
    for (int i = 0; i < 4; ++i)
        image.params[i] = params[i];
    image.frameCount = frameCount;
    for (std::uint32_t i = 0; i < frameCount; ++i)
        image.frames[i] = frames[i];
    // With the option set, the animation runs over every frame; currentFrame is kept when it is at
    // most frameCount.
    if (options.teifResetsAnimation) {
        image.firstFrame = 0;
        image.endFrame = frameCount;
        if (image.currentFrame > frameCount)
            image.currentFrame = 0;
    }
    if (options.headerOnly) {
        std::free(image.pixels);
        image.pixels = nullptr;
        return Result::success();
    }
    std::uint8_t* out = pixelDestination(image, static_cast<std::size_t>(pixelBytes));
    // The pixel bytes are copied as stored, right after the frame table; without headerOnly the
    // bytes are the whole file, so the fileBytes check above guarantees they are there.
    reader.readBytes(out, static_cast<std::size_t>(pixelBytes));
    return Result::success();
}

} // namespace

// Writes the layout decodeImageFileOf reads: the 39-byte header with depth fixed at 24, one
// 32-byte entry per frame, then pixelWidth * pixelHeight * 4 bytes copied from image.pixels.
Result encodeImageFile(const Image& image, std::vector<std::uint8_t>& bytes) {
    if (image.frameCount > kMaxFrames)
        return Result::failure(std::to_string(image.frameCount) + " frames, at most 64");
    const std::uint64_t pixelBytes = std::uint64_t(image.pixelWidth) * image.pixelHeight * 4ull;
    const std::uint8_t* pixels = image.pixels;
    // A zero-area image may have null pixels; then no pixel bytes are written.
    if (pixelBytes > 0 && pixels == nullptr)
        return Result::failure("no pixels for a " + std::to_string(image.pixelWidth) + " x " +
                               std::to_string(image.pixelHeight) + " image");

    ByteWriter writer;
    // The reservation is the exact final size.
    writer.bytes().reserve(kTeifHeaderBytes + kTeifFrameBytes * image.frameCount + pixelBytes);
    writer.writeI32LE(image.id);
    writer.writeU32LE(image.flag);
    // frameWidth and frameHeight take one byte each in the header.
    writer.writeU8(static_cast<std::uint8_t>(image.frameWidth));
    writer.writeU8(static_cast<std::uint8_t>(image.frameHeight));
    writer.writeU32LE(image.pixelWidth);
    writer.writeU32LE(image.pixelHeight);
    writer.writeU8(24);
    for (std::int32_t param : image.params)
        writer.writeI32LE(param);
    writer.writeU32LE(image.frameCount);
    for (std::uint32_t i = 0; i < image.frameCount; ++i) {
        writer.writeF64LE(image.frames[i].left);
        writer.writeF64LE(image.frames[i].bottom);
        writer.writeF64LE(image.frames[i].right);
        writer.writeF64LE(image.frames[i].top);
    }
    writer.writeBytes(pixels, static_cast<std::size_t>(pixelBytes));
    // The caller's vector is replaced only here, after every check has passed.
    bytes = std::move(writer.bytes());
    return Result::success();
}

// Encodes first, so an image that cannot be encoded touches no file; the write goes through
// writeContentFile beneath root.
Result writeImageFile(const ContentRoot& root, const Image& image, const char* path) {
    std::vector<std::uint8_t> bytes;
    if (Result encoded = encodeImageFile(image, bytes); !encoded)
        return encoded;
    std::string reason;
    if (!writeContentFile(root, toNativePath(path), bytes, &reason))
        return Result::failure(reason);
    return Result::success();
}
