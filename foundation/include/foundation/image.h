#pragma once

#include <cstdint>
#include <limits>

#include "foundation/utilities.h"

// The drawable image record: a texture, the frames cut out of it, the size
// at which a frame is drawn, a small looping animation and the values the
// image handlers edit.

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
    // it when its context is current again; no GL call here), frees pixels,
    // zeroes frameCount, pixel size, id and params. useCount and the frame
    // table stay.
    void release();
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
    // stepAnimation(tick), then drawFrame(currentFrame). Requires the current
    // GL context to be the one that made the texture, with texturing and
    // blending set up by the view (setUpViewState, view_state.h). The drawing
    // functions live in the foundation_gl library.
    bool draw(std::int64_t tick);
    // Draws frames[index] as one textured quad at (x, y). An index at or above
    // kMaxFrames draws nothing.
    void drawFrame(std::uint32_t index);
};

// Outline of the rectangle with corners (x0, y0), (x1, y1) as one line strip
// in the current colour. The caller disables texturing and blending first.
void drawOutline(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1);
