#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "foundation/image.h"

// Drawing a map view into memory without GL, giving the bytes the view's GL
// drawing gives (TileMap::render on a context set up by setUpViewState) for
// the quads it can reproduce exactly: one texel per sample with a clear
// margin from texel edges, nearest sampling with repeat, the texture colour
// modulated by white and blended by source alpha on 8-bit channels. A quad
// it cannot reproduce (samples on texel edges, no pixels, an oversized
// texture) is reported by exactlyDrawable; callers then draw with GL.

// One 8-bit channel blended as the view blends it (source alpha, one minus
// source alpha), rounded as the software rasteriser rounds.
inline std::uint8_t blendChannel(std::uint32_t source, std::uint32_t alpha,
                                 std::uint32_t destination) {
    const auto scaled = [](std::uint32_t a, std::uint32_t b) {
        const std::uint32_t product = a * b;
        return (product + (product >> 8) + 0x80) >> 8;
    };
    const std::uint32_t sum = scaled(source, alpha) + scaled(destination, 255 - alpha);
    return static_cast<std::uint8_t>(sum > 255 ? 255 : sum);
}

// A band of the view in memory: RGBA bytes, bottom row first (as GL reads a
// framebuffer). Row r holds view row bottom + r.
struct RasterBand {
    std::uint8_t* rgba = nullptr;
    std::uint32_t width = 0;
    std::uint32_t rows = 0;
    std::int64_t bottom = 0;
};

// The texels sampled by each column and row of one frame drawn at its frame
// size, or empty when the samples are not certain (see exactlyDrawable).
struct FrameSamples {
    std::vector<std::uint32_t> columns; // texel column per drawn column, left to right
    std::vector<std::uint32_t> rows;    // texel row per drawn row, bottom to top
    bool exact = false;
};

// The samples of frames[frame] of an image of pixelWidth x pixelHeight texels
// drawn at frameWidth x frameHeight. exact is false when a sample lies within
// a margin of a texel edge (where the rasteriser's single-precision
// arithmetic decides; the margin grows with the coordinates' magnitude, so
// that frames at large coordinates are left to GL),
// when the image has no texels or more than GL textures are sure to hold, or
// the frame index is out of range. The pixels themselves are not read.
FrameSamples frameSamples(const Image& image, std::uint32_t frame);

// Remembers frameSamples per image and frame.
class FrameSampleCache {
public:
    const FrameSamples& samples(const Image& image, std::uint32_t frame);

private:
    std::unordered_map<const Image*, std::unordered_map<std::uint32_t, FrameSamples>> cache_;
};

// Draws the image's frame with its lower-left corner at (image.x, image.y) of
// the view into the band, clipped to it. pixels are the image's texels (BGRA,
// bottom row first, pixelWidth x pixelHeight); samples must be exact. The
// band's alpha bytes are left as they are.
void drawFrameInto(const Image& image, const std::uint8_t* pixels, const FrameSamples& samples,
                   RasterBand& band);
