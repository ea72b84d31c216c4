#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "foundation/utilities.h"

// The drawable image record: a texture, the frames cut out of it, the size
// at which a frame is drawn, a small looping animation and the values the
// image handlers edit. Drawing an image is the GL library's (image_draw.h).

constexpr std::uint32_t kMaxFrames = 64;

// Ticks are readings of the program clock (g_clock's counter). A tick no
// animation reaches: the picture never changes by itself.
constexpr std::int64_t kNoFrameChange = std::numeric_limits<std::int64_t>::max();

// A rectangle of texture space, fractions of the texture (0.0 to 1.0).
// Memory order is top, bottom, left, right; text and file forms use
// left, bottom, right, top.
struct Frame {
    double top = 0.0;
    double bottom = 0.0;
    double left = 0.0;
    double right = 0.0;
};

// Where an image's texels lie in its texture, in fractions of the texture:
// the whole texture (the default), or a rectangle of a texture that several
// images share (TextureOwner::uploadPacked, textures.h). A frame's texture
// coordinate s is drawn at left + s * width, t at bottom + t * height.
struct TextureArea {
    double left = 0.0;
    double bottom = 0.0;
    double width = 1.0;
    double height = 1.0;
};

// Copied by value (lists take a field-by-field copy and become the owner of
// the texture and pixels named in it): a copy does not duplicate ownership;
// exactly one of the copies may be released. Image has no destructor.
struct Image {
    std::uint32_t frameHeight = 0; // drawn quad height, view units
    std::uint32_t frameWidth = 0;  // drawn quad width, view units
    std::uint32_t pixelHeight = 0;
    std::uint32_t pixelWidth = 0;
    std::uint32_t texture = 0;      // GL texture name, 0 for none
    std::uint32_t textureOwner = 0; // the TextureOwner that made texture (textures.h)
    // Which of textureOwner's uploads made texture (never reused, so an image
    // uploaded again, even to a texture of the same name, has another); 0 for
    // none.
    std::uint32_t upload = 0;
    TextureArea textureArea;        // where texture holds the image's texels
    // Every texel of the texture fully opaque (set when the texture is made,
    // from the pixels): a frame of it hides whatever it is drawn over.
    bool opaque = false;
    std::uint32_t flag = 0;         // 0 to 7
    std::uint32_t firstFrame = 0;
    std::uint32_t endFrame = 0; // exclusive
    std::uint32_t currentFrame = 0;
    std::int32_t useCount = 0; // map cells referring to this image
    std::int32_t animationMode = 0;
    std::int32_t id = 0;
    std::uint32_t frameCount = 0;
    double frameDelay = 1.0; // seconds between animation steps
    std::int32_t x = 0;      // lower-left corner of the drawn quad, view units
    std::int32_t y = 0;
    std::int64_t lastTick = 0;
    char name[kPathSize] = {};
    // The decoded pixels (BGRA, bottom-up), owned; null once the upload has
    // dropped them (see LoaderOptions::keepPixels) or when there are none.
    std::uint8_t* pixels = nullptr;
    Frame frames[kMaxFrames] = {};
    std::int32_t params[4] = {};

    // Cleared record, frameDelay 1.0, lastTick = a fresh clock reading.
    Image();

    // Gives the texture back to the TextureOwner that made it (which deletes
    // it when its context is current again, a shared texture once the last
    // image on it is released; no GL call here), frees pixels,
    // zeroes frameCount, pixel size, id and params. useCount and the frame
    // table stay.
    void release();
    // Takes fresh's picture (a file read again): its pixels, sizes, frame
    // table, animation range and values; the texture made from the old
    // pixels goes back to its owner as release gives it, so that the next
    // upload makes one from the new pixels. The name, useCount and the
    // animation's clock stay; the current frame stays when it still lies in
    // the range. fresh is left owning nothing.
    void takePicture(Image& fresh);
    // One animation step at tick (the pass's clock reading): the next frame
    // once more than frameDelay seconds have passed since lastTick; true when
    // the range end was reached on this call (currentFrame is then back at
    // firstFrame).
    bool stepAnimation(std::int64_t tick);
    // The earliest tick at which stepAnimation would show another frame than
    // currentFrame; a tick at or before lastTick when the next step comes at
    // once, kNoFrameChange when the frame never changes (a range of one
    // frame or none, a delay that is not a number or beyond a million
    // seconds).
    std::int64_t nextFrameChange() const;
};

// How far (in texels) every drawing moves its samples up and to the right
// of where the frame puts them. A pixel whose sample falls on the edge
// between two texels (a picture drawn 1.5 times its size, say) would take
// the texel that single-precision rounding happens to give, and differently
// for an image in a texture of its own and one packed into a shared texture
// (the same coordinates at another magnitude). Moved by this much (far more
// than that rounding, far less than a drawn pixel at any zoom the programs
// offer) such a sample takes the texel above or right of the edge in every
// drawing, as exact arithmetic takes it; a sample clear of the edges takes
// the texel it took.
constexpr double kSampleShift = 1.0 / 256.0;

// A frame coordinate (a fraction of an image `texels` texels wide, or high)
// moved by kSampleShift of a texel.
inline double shiftedFrameCoordinate(double coordinate, std::uint32_t texels) {
    return texels == 0 ? coordinate : coordinate + kSampleShift / texels;
}

// The texture coordinates at which frame is drawn: the frame's fractions of
// the image, moved by kSampleShift, mapped into the image's area of its
// texture (for an image with a texture of its own, the whole texture).
inline Frame frameInTexture(const Image& image, const Frame& frame) {
    const TextureArea& area = image.textureArea;
    const auto across = [&](double coordinate) {
        return area.left + shiftedFrameCoordinate(coordinate, image.pixelWidth) * area.width;
    };
    const auto up = [&](double coordinate) {
        return area.bottom + shiftedFrameCoordinate(coordinate, image.pixelHeight) * area.height;
    };
    Frame mapped;
    mapped.left = across(frame.left);
    mapped.right = across(frame.right);
    mapped.bottom = up(frame.bottom);
    mapped.top = up(frame.top);
    return mapped;
}

// True when the image has pixels and every texel's alpha is 255.
bool everyTexelOpaque(const Image& image);

// Where an image's texels are read from: BGRA, bottom row first, `stride`
// texels a row, `texels` pointing at the image's own texel (0, 0) (its pixels,
// or its part of a texture shared with other images read back).
struct TexelSource {
    const std::uint8_t* texels = nullptr;
    std::uint32_t stride = 0;
};

// A frame reduced: square texels of `unit` view units (the frame drawn at its
// own size, nearest texels, as a view at zoom 1 draws it, then each texel the
// mean of its unit x unit pixels), from the frame's lower-left corner;
// premultiplied RGBA (red, green, blue scaled by alpha), bottom row first.
// What the frame does not cover of a texel counts as transparent.
struct ReducedFrame {
    std::uint32_t width = 0; // texels
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

// image.frames[frame] reduced to texels of `unit` units (1 or more) from its
// texels (image.pixelWidth x pixelHeight of them, repeating beyond them as a
// texture repeats). Empty for a frame index past the table, an empty frame or
// no texels.
ReducedFrame reduceFrame(const Image& image, std::uint32_t frame, std::uint32_t unit,
                         const TexelSource& source);

// reduceFrame at `levels` units at once: unit, 2 * unit, 4 * unit and so
// on, each the same as reduceFrame gives at its unit. The frame's texels are
// read once, each larger reduction summed from the one before.
std::vector<ReducedFrame> reduceFrameLevels(const Image& image, std::uint32_t frame,
                                            std::uint32_t unit, std::uint32_t levels,
                                            const TexelSource& source);

// The mean colour of an image's frame as drawn at its own size: one texel of
// reduceFrame over the whole frame (premultiplied RGBA; alpha 0 for nothing).
struct MeanColour {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
};
MeanColour meanColour(const Image& image, std::uint32_t frame, const TexelSource& source);
