#include "image_files.h"

#include <GL/gl.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "byte_io.h"
#include "program.h"

#ifndef GL_BGRA_EXT
#define GL_BGRA_EXT 0x80E1
#endif

namespace {

// Folder mode keeps a copy per image on the heap; it still refuses pictures
// above 4096 x 4096 so that a damaged size cannot ask for gigabytes.
constexpr std::uint64_t kOwnedPixelLimit = 4096ull * 4096ull * 4ull;
constexpr std::size_t kBitmapFileHeaderBytes = 14;
constexpr std::size_t kBitmapInfoHeaderBytes = 40;

alignas(16) std::uint8_t g_pixelBuffer[kPixelBufferBytes];

std::uint64_t pixelLimit() {
    return imagesOwnPixels() ? kOwnedPixelLimit : kPixelBufferBytes;
}

// Logs the refusal, leaves the image released and returns false.
bool refuse(Image& image, const char* path, const std::string& reason) {
    DebugLog("Error loading: %s: %s", path, reason.c_str());
    image.release();
    return false;
}

// Reads the file; a missing file fails silently (callers report it), any
// other failure is refused with its reason. The path must fit the image's name.
bool readFile(Image& image, const char* path, std::size_t maxBytes,
              std::vector<std::uint8_t>& bytes) {
    if (std::strlen(path) >= kPathSize)
        return refuse(image, path, "path longer than 259 characters");
    std::string reason;
    auto contents = readWholeFile(toNativePath(path), maxBytes, &reason);
    if (!contents) {
        if (reason.rfind("cannot open", 0) == 0)
            return false;
        return refuse(image, path, reason);
    }
    bytes = std::move(*contents);
    return true;
}

// Where decoded pixels go: the image's own buffer in folder mode (the old one
// freed first), else the shared buffer.
std::uint8_t* pixelDestination(Image& image, std::size_t bytes) {
    if (!imagesOwnPixels())
        return g_pixelBuffer;
    std::free(image.pixels);
    image.pixels = static_cast<std::uint8_t*>(std::malloc(bytes == 0 ? 1 : bytes));
    return image.pixels;
}

} // namespace

std::uint8_t* sharedPixelBuffer() {
    return g_pixelBuffer;
}

const std::uint8_t* imagePixels(const Image& image) {
    if (image.pixels != nullptr)
        return image.pixels;
    if (imagesOwnPixels())
        return nullptr;
    const std::uint64_t bytes = std::uint64_t(image.pixelWidth) * image.pixelHeight * 4;
    return bytes <= kPixelBufferBytes ? g_pixelBuffer : nullptr;
}

bool loadImage(Image& image, const char* path) {
    // The extension comes from the file name: a dot in a folder name does not
    // count.
    const char* fileName = fileNamePart(path);
    std::string extension(std::strlen(fileName) + 1, '\0');
    getExtension(fileName, extension.data());
    extension.resize(std::strlen(extension.c_str()));
    if (extension == ".bmp")
        return readBitmap(image, path);
    if (extension == ".teif")
        return readImageFile(image, path);
    DebugLog("Error loading: %s", path);
    return false;
}

bool readBitmap(Image& image, const char* path) {
    // Largest acceptable file: headers, the raw rows, and some slack for
    // files with trailing bytes.
    const std::size_t maxFile =
        kBitmapFileHeaderBytes + kBitmapInfoHeaderBytes + pixelLimit() + 65536;
    std::vector<std::uint8_t> bytes;
    if (!readFile(image, path, maxFile, bytes))
        return false;

    ByteReader reader(bytes);
    reader.skip(10);
    const std::uint32_t dataOffset = reader.readU32LE();
    if (reader.truncated())
        return refuse(image, path, "file ends inside the file header");
    if (dataOffset < kBitmapFileHeaderBytes + 12)
        return refuse(image, path,
                      "pixel data offset " + std::to_string(dataOffset) + " inside the headers");
    const std::uint32_t infoBytes = dataOffset - kBitmapFileHeaderBytes;
    if (infoBytes != kBitmapInfoHeaderBytes)
        return refuse(image, path,
                      "information header of " + std::to_string(infoBytes) + " bytes, expected 40");
    const std::uint32_t headerSize = reader.readU32LE();
    const std::int32_t width = reader.readI32LE();
    const std::int32_t height = reader.readI32LE();
    reader.readU16LE(); // planes
    const std::uint16_t bitCount = reader.readU16LE();
    const std::uint32_t compression = reader.readU32LE();
    if (reader.truncated())
        return refuse(image, path, "file ends inside the information header");
    if (headerSize != kBitmapInfoHeaderBytes)
        return refuse(image, path,
                      "information header of " + std::to_string(headerSize) +
                          " bytes, expected 40");
    if (bitCount != 24)
        return refuse(image, path, std::to_string(bitCount) + " bits per pixel, only 24 supported");
    if (compression != 0)
        return refuse(image, path,
                      "compressed bitmap (compression " + std::to_string(compression) + ")");
    if (width <= 0 || height == 0)
        return refuse(image, path,
                      "size " + std::to_string(width) + " x " + std::to_string(height));

    const bool topDown = height < 0;
    const std::uint64_t rows =
        topDown ? std::uint64_t(-std::int64_t(height)) : std::uint64_t(height);
    const std::uint64_t rowBytes = (3ull * std::uint64_t(width) + 3ull) & ~3ull;
    const std::uint64_t rawBytes = rowBytes * rows;
    const std::uint64_t decodedBytes = std::uint64_t(width) * rows * 4ull;
    if (decodedBytes > pixelLimit() || rawBytes > pixelLimit())
        return refuse(image, path,
                      "size " + std::to_string(width) + " x " + std::to_string(rows) +
                          " exceeds the " + std::to_string(pixelLimit()) + "-byte pixel buffer");
    if (bytes.size() < dataOffset || bytes.size() - dataOffset < rawBytes)
        return refuse(image, path, "file ends inside the pixel rows");

    std::strcpy(image.name, path);
    image.pixelHeight = static_cast<std::uint32_t>(rows);
    image.pixelWidth = static_cast<std::uint32_t>(width);
    image.frameWidth = 32;
    image.frameHeight = 32;
    if (bitmapLoadAddsWholeFrame() && image.frameCount < kMaxFrames) {
        Frame& whole = image.frames[image.frameCount];
        whole.top = 1.0;
        whole.bottom = 0.0;
        whole.left = 0.0;
        whole.right = 1.0;
        ++image.frameCount;
    }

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
            dst[3] = (in[0] == 255 && in[1] == 0 && in[2] == 255) ? 0 : 255;
        }
    }
    createTexture(image, out);
    return true;
}

bool readImageFile(Image& image, const char* path) {
    const std::size_t maxFile = kTeifHeaderBytes + kTeifFrameBytes * kMaxFrames + pixelLimit();
    std::vector<std::uint8_t> bytes;
    if (!readFile(image, path, maxFile, bytes))
        return false;

    ByteReader reader(bytes);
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
        return refuse(image, path, "file ends inside the header");
    if (depth != 24)
        return refuse(image, path, "depth " + std::to_string(depth) + ", expected 24");
    if (frameCount > kMaxFrames)
        return refuse(image, path, std::to_string(frameCount) + " frames, at most 64");
    if (pixelWidth == 0 || pixelHeight == 0)
        return refuse(image, path,
                      "size " + std::to_string(pixelWidth) + " x " + std::to_string(pixelHeight));
    const std::uint64_t pixelBytes = std::uint64_t(pixelWidth) * pixelHeight * 4ull;
    if (pixelBytes > pixelLimit())
        return refuse(image, path,
                      "size " + std::to_string(pixelWidth) + " x " + std::to_string(pixelHeight) +
                          " exceeds the " + std::to_string(pixelLimit()) + "-byte pixel buffer");
    Frame frames[kMaxFrames];
    for (std::uint32_t i = 0; i < frameCount; ++i) {
        frames[i].left = reader.readF64LE();
        frames[i].bottom = reader.readF64LE();
        frames[i].right = reader.readF64LE();
        frames[i].top = reader.readF64LE();
    }
    if (reader.truncated() || reader.remaining() < pixelBytes)
        return refuse(image, path,
                      reader.truncated() ? "file ends inside the frame table"
                                         : "file ends inside the pixels");

    std::strcpy(image.name, path);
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
    if (programKind() != ProgramKind::ImageHandler) {
        image.firstFrame = 0;
        image.endFrame = frameCount;
        if (image.currentFrame > frameCount)
            image.currentFrame = 0;
    }
    std::uint8_t* out = pixelDestination(image, static_cast<std::size_t>(pixelBytes));
    reader.readBytes(out, static_cast<std::size_t>(pixelBytes));
    createTexture(image, out);
    return true;
}

bool encodeImageFile(const Image& image, std::vector<std::uint8_t>& bytes, std::string* reason) {
    auto fail = [&](const std::string& why) {
        if (reason != nullptr)
            *reason = why;
        return false;
    };
    if (image.frameCount > kMaxFrames)
        return fail(std::to_string(image.frameCount) + " frames, at most 64");
    const std::uint64_t pixelBytes = std::uint64_t(image.pixelWidth) * image.pixelHeight * 4ull;
    const std::uint8_t* pixels = imagePixels(image);
    if (pixelBytes > 0 && pixels == nullptr)
        return fail("no pixels for a " + std::to_string(image.pixelWidth) + " x " +
                    std::to_string(image.pixelHeight) + " image");

    ByteWriter writer;
    writer.bytes().reserve(kTeifHeaderBytes + kTeifFrameBytes * image.frameCount + pixelBytes);
    writer.writeI32LE(image.id);
    writer.writeU32LE(image.flag);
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
    bytes = std::move(writer.bytes());
    return true;
}

bool writeImageFile(const Image& image, const char* path) {
    std::vector<std::uint8_t> bytes;
    if (!encodeImageFile(image, bytes))
        return false;
    return writeFileAtomically(toNativePath(path), bytes);
}

void createTexture(Image& image, const std::uint8_t* pixels) {
    GLuint name = 0;
    glGenTextures(1, &name);
    image.texture = name;
    glBindTexture(GL_TEXTURE_2D, name);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, 4, static_cast<GLsizei>(image.pixelWidth),
                 static_cast<GLsizei>(image.pixelHeight), 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE, pixels);
}
