#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "foundation/image.h"
#include "foundation/notices.h"
#include "foundation/result.h"

class ContentRoot;

// Decoding 24-bit bitmaps and .teif engine images into an Image, and encoding
// and writing .teif files. Nothing here calls GL: a decoded image carries its
// pixels, and the program uploads them as a texture in the view whose context
// it makes current (TextureOwner, textures.h).
//
// Decoded pixels are 4 bytes per pixel (blue, green, red, alpha), rows
// bottom-up, no padding, in image.pixels: owned by the image, freed by
// Image::release (or by the upload when the loader options do not keep them).
// Pure magenta (255, 0, 255) in a bitmap gets alpha 0.
//
// The decoders do not release what the image held: callers release first when
// they reuse an image (a bitmap's whole-texture frame is appended to the
// frames already there). A refused file leaves the image released and returns
// the reason.

constexpr std::size_t kPixelBufferBytes = 1048576;
constexpr std::size_t kTeifHeaderBytes = 39;
constexpr std::size_t kTeifFrameBytes = 32;
// Folder mode reads pictures up to 4096 x 4096 so that a damaged size cannot
// ask for gigabytes.
constexpr std::uint64_t kFolderPixelBudget = 4096ull * 4096ull * 4ull;

// How a program loads images: what the three programs do differently.
struct LoaderOptions {
    // The image keeps its pixels after its texture is made (the image
    // handlers write them back to .teif files); otherwise the upload frees
    // them.
    bool keepPixels = false;
    // A bitmap load appends a frame covering the whole texture.
    bool bitmapAddsWholeFrame = true;
    // A .teif load sets firstFrame 0 and endFrame frameCount, and currentFrame
    // 0 when it lies beyond the frames.
    bool teifResetsAnimation = true;
    // Largest decoded picture, in bytes (width * height * 4); a bitmap's raw
    // rows must fit it too.
    std::uint64_t pixelBudget = kPixelBufferBytes;
    // Only the header values and frames: the file is checked as a full load
    // checks it (its size included), but no pixel is read, and the image is
    // left without pixels.
    bool headerOnly = false;
    // In a map, where each layer has its own record of a file, only the
    // first record made gets the file's pixels; the others get none (for
    // tools that draw or copy each file once, by name).
    bool pixelsOncePerFile = false;
    // When set, the file is opened beneath this root by the kernel
    // (ContentRoot::open): a link leading out of it is refused.
    const ContentRoot* root = nullptr;
    // A map load keeps the cells of an image that cannot be read, under a
    // record of that name without pixels (TileMap::isUnreadable): they are
    // drawn as a "missing image" marker and saved as the file had them.
    // Otherwise such cells are left empty.
    bool keepUnreadableImages = false;
};

constexpr LoaderOptions kMapEditorLoading{false, true, true, kPixelBufferBytes};
constexpr LoaderOptions kFolderImageHandlerLoading{true, true, true, kFolderPixelBudget};
constexpr LoaderOptions kImageHandlerLoading{true, false, false, kPixelBufferBytes};
// What a map's summary needs: sizes and frames.
constexpr LoaderOptions kHeaderLoading{false, true, true, kPixelBufferBytes, true};

// Header values, frames and pixels from the bytes of a bitmap / a .teif file.
// image.name is left alone.
Result decodeBitmap(Image& image, std::span<const std::uint8_t> bytes,
                    const LoaderOptions& options);
Result decodeImageFile(Image& image, std::span<const std::uint8_t> bytes,
                       const LoaderOptions& options);
// Chooses the decoder by the extension of fileName's file-name part: ".bmp"
// or ".teif", case-sensitive; anything else fails with a reason that says
// which names are read.
Result decodeImage(Image& image, const char* fileName, std::span<const std::uint8_t> bytes,
                   const LoaderOptions& options);

// Reads the file at path (an engine name's backslashes become '/') and
// decodes it by its extension; image.name = path on success. A file that
// does not exist gives Result::missing and no notice (callers report it).
// A refused file adds one notice, imageRefused with the reason (also one that
// cannot be opened for another reason: "cannot open (Permission denied)"; a
// FIFO or device: "not a regular file"), or imageUnknownType for an extension
// other than .bmp and .teif (the reason then says which names are read, or
// that the path is a folder). A picture over options.pixelBudget is refused
// as "W x H pixels, more than the N pixels an image may have", also when the
// file is too large to be read whole; a folder as "is a folder, not an image
// file".
Result loadImage(Image& image, const char* path, const LoaderOptions& options,
                 Notices* notices = nullptr);
// loadImage for a path known to be a bitmap / a .teif file.
Result readBitmap(Image& image, const char* path, const LoaderOptions& options,
                  Notices* notices = nullptr);
Result readImageFile(Image& image, const char* path, const LoaderOptions& options,
                     Notices* notices = nullptr);

// Serialises an image as a .teif file with its own pixels (none for a 0 x 0
// image). Fails when frameCount is above 64 or the image has no pixels.
Result encodeImageFile(const Image& image, std::vector<std::uint8_t>& bytes);
// Writes a .teif file atomically as writeContentFile does (beneath root
// unless it is empty); on failure nothing is changed.
Result writeImageFile(const ContentRoot& root, const Image& image, const char* path);
