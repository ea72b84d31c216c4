#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "image.h"

// Reading 24-bit bitmaps and .teif engine images into an Image, writing .teif
// files, and uploading decoded pixels as a texture.
//
// Decoded pixels are 4 bytes per pixel (blue, green, red, alpha), rows
// bottom-up, no padding. Pure magenta (255, 0, 255) in a bitmap gets alpha 0.
//
// The readers do not release what the image held: callers release first when
// they reuse an image. On a refused file a reader logs one debug.txt line
// naming the file and the reason, releases the image and returns false. A
// missing file returns false without a log line (callers report it).

constexpr std::size_t kPixelBufferBytes = 1048576;
constexpr std::size_t kTeifHeaderBytes = 39;
constexpr std::size_t kTeifFrameBytes = 32;

// The shared static buffer that holds decoded pixels in the map editor and
// image_handler (until the texture is made; in image_handler also for saving).
std::uint8_t* sharedPixelBuffer();

// The pixels of an image as last decoded: its own copy in folder mode, else
// the shared buffer. Null when there are none.
const std::uint8_t* imagePixels(const Image& image);

// Chooses the reader by the extension of the path's file name: ".bmp" or
// ".teif", case-sensitive. Anything else logs "Error loading: %s".
bool loadImage(Image& image, const char* path);
bool readBitmap(Image& image, const char* path);
bool readImageFile(Image& image, const char* path);

// Serialises an image as a .teif file (pixels from imagePixels, or none when
// the image has no pixels). Returns the bytes; false when the image cannot be
// written (frameCount above 64, pixels missing or larger than the buffers).
bool encodeImageFile(const Image& image, std::vector<std::uint8_t>& bytes,
                     std::string* reason = nullptr);
// Writes a .teif file atomically; false with nothing changed on failure.
bool writeImageFile(const Image& image, const char* path);

// Creates image.texture from pixelWidth x pixelHeight BGRA pixels. Needs a
// current GL context.
void createTexture(Image& image, const std::uint8_t* pixels);
