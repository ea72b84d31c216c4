#pragma once

#include <cstdint>
#include <memory>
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

class TileMap;

// A frame that fits its cell (at most 32 x 32) ready to be drawn a whole
// cell at a time: its drawn pixels (the samples of drawFrameInto) in RGB with
// their alpha, top row first, and per row the runs of pixels that are not
// fully transparent, each either wholly opaque (copied) or blended.
struct CellArt {
    static constexpr std::uint32_t kSide = 32; // a cell's side, kTileSize
    struct Run {
        std::uint8_t start = 0;
        std::uint8_t end = 0;
        bool opaque = false;
    };
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t rgb[kSide * kSide * 3];  // width x height x 3, top row first
    std::uint8_t alpha[kSide * kSide];    // width x height, top row first
    std::uint16_t rowRuns[kSide + 1];     // row r's runs: [rowRuns[r], rowRuns[r + 1])
    // Per row: opaque over the whole width of a cell, so that nothing drawn
    // before it in that row of the cell shows.
    bool coversCell[kSide];
    std::vector<Run> runs;
};

// The art of an image's frame drawn with samples (exact, frameSamples) from
// its texels (BGRA, bottom row first); false when the frame is larger than a
// cell.
bool makeCellArt(const Image& image, const std::uint8_t* pixels, const FrameSamples& samples,
                 CellArt& art);

// The cell art of the images a map draws, made once for each picture: image
// records that show the same frame of the same texels (the records of one
// file on several layers) share it.
class CellArtSet {
public:
    // The art of image's current frame drawn from pixels with samples;
    // false when the frame is larger than a cell.
    bool add(const Image& image, const std::uint8_t* pixels, const FrameSamples& samples);
    bool contains(const Image* image) const { return ofImage_.contains(image); }
    // The art of an image added (the image must have been added).
    const CellArt& of(const Image* image) const { return *ofImage_.at(image); }

private:
    // What the art is made of: the texels, their size, the frame's size and
    // its texture rectangle's bits (the samples follow from these).
    struct Key {
        const std::uint8_t* pixels;
        std::uint32_t sizes[4]; // pixel width and height, frame width and height
        std::uint64_t frame[4];
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const;
    };
    std::unordered_map<const Image*, const CellArt*> ofImage_;
    std::unordered_map<Key, std::unique_ptr<CellArt>, KeyHash> art_;
};

// Draws picture rows [top, top + rows) of the whole map, counted from its top
// edge, into rgb (3 bytes a pixel, top row first, 32 x map.width pixels a
// row): the cells of each layer in layers, bottom layer first, each image
// through its art (every image those layers draw must be in art; cells on the
// Null Brush draw nothing), over opaque black. Gives the bytes drawFrameInto
// gives (and so the view's GL drawing) when no drawn frame is larger than its
// cell, so that the cells do not overlap and can be drawn one at a time,
// every layer at once, starting in each cell row at the topmost layer that
// covers it.
void drawCellRowsInto(const TileMap& map, const std::vector<std::uint32_t>& layers,
                      const CellArtSet& art, std::uint32_t top, std::uint32_t rows,
                      std::uint8_t* rgb);
