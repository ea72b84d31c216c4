#pragma once

#include <cstdint>

// The drawing state of the two-dimensional views: what every view (the map
// view, the palette view, the image handlers' view, the command-line tool's
// offscreen renderer and the drawing tests) sets before drawing images.

// View extents in view units: the map view and the image handlers' view show
// 640 x 480 units, the palette view 384 x 320 (12 x 10 cells).
constexpr std::uint32_t kMapViewWidth = 640;
constexpr std::uint32_t kMapViewHeight = 480;
constexpr std::uint32_t kPaletteViewWidth = 384;
constexpr std::uint32_t kPaletteViewHeight = 320;

// The right and top edges of the orthographic projection (left and bottom
// are 0).
struct ViewExtent {
    double right = 0.0;
    double top = 0.0;
};

// The projection a view of clientWidth x clientHeight pixels uses for a base
// extent (for example kMapViewWidth x kMapViewHeight). A client size of 0 is
// taken as 1. Wider than high: q = width / height (integer division), right
// = q * baseWidth, top = baseHeight; otherwise q = height / width, right =
// baseWidth, top = q * baseHeight. The products are formed in single
// precision, as the views always have.
ViewExtent projectionExtent(std::uint32_t clientWidth, std::uint32_t clientHeight,
                            std::uint32_t baseWidth, std::uint32_t baseHeight);

// Sets the whole drawing state in the current GL context: viewport (0, 0,
// clientWidth, clientHeight); projection = orthographic 0..right x 0..top,
// near 0, far 3 (y up); model-view identity; depth test off; blending on with
// source alpha / one minus source alpha; GL_TEXTURE_2D on. Clearing is left
// to the caller.
void setUpViewState(std::uint32_t clientWidth, std::uint32_t clientHeight, ViewExtent extent);

class TextureOwner;

// A view's set-up once its context is current (after a resize, before the
// images of its map are made and before each pass): deletes the textures
// the view's owner retired, then sets the drawing state for the client size
// with the base extent scaled along the longer side (projectionExtent).
void setUpView(TextureOwner& textures, std::uint32_t clientWidth, std::uint32_t clientHeight,
               std::uint32_t baseWidth, std::uint32_t baseHeight);

// One pass of a view whose context is current and set up: clears to opaque
// black, runs content() with blending (source alpha / one minus source
// alpha) and texturing on, then outlines() with both off. Swapping is left
// to the caller.
void beginViewContent();
void beginViewOutlines();
template <typename Content, typename Outlines>
void drawViewPass(Content&& content, Outlines&& outlines) {
    beginViewContent();
    content();
    beginViewOutlines();
    outlines();
}
