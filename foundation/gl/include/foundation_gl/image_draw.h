#pragma once

#include <cstdint>

#include "foundation/image.h"

// Drawing images in the current GL context. The context must be the one that
// made the image's texture, with texturing and blending set up by the view
// (setUpViewState, view_state.h).

// image.stepAnimation(tick), then drawImageFrame(image, image.currentFrame);
// returns what the step returned.
bool drawImage(Image& image, std::int64_t tick);

// Draws image.frames[index] as one textured quad at the image's x and y,
// its alpha scaled by opacity (1: as it is). An index at or above
// kMaxFrames draws nothing.
void drawImageFrame(const Image& image, std::uint32_t index, float opacity = 1.0f);

// The image's whole texture (all its frames, texture coordinates 0 to 1) as
// one quad of frameWidth x frameHeight units at the image's x and y.
void drawWholeTexture(const Image& image);

// Outline of the rectangle with corners (x0, y0), (x1, y1) as one line strip
// in the current colour. The caller disables texturing and blending first.
void drawOutline(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1);
