#pragma once

#include "foundation/image.h"

// Drawing images beyond Image::draw, in the current GL context (the view has
// set up its drawing state, view_state.h).

// The image's whole texture (all its frames, texture coordinates 0 to 1) as
// one quad of frameWidth x frameHeight units at the image's x and y.
void drawWholeTexture(const Image& image);
