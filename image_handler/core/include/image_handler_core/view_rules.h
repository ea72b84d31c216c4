#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/image.h"
#include "foundation/view_extent.h"
#include "foundation/view_zoom.h"

// Coordinate rules of the image handlers' view and editor pane, as plain
// functions over numbers: the windows call them, the tests call them too.

// Extent of the view in view units (the same as the map view's); the
// projection for a client size is projectionExtent of view_state.h.
constexpr std::uint32_t kViewUnitsWide = kMapViewWidth;
constexpr std::uint32_t kViewUnitsHigh = kMapViewHeight;

// Where View Full Sprite shows the whole texture: the 640 x 480 units the
// texture is drawn in (its quad, the outline and the texel grid, "sprite
// units") are placed at (left, bottom) and scaled by scaleX and scaleY into
// view units, so that the image keeps its proportions: a 64 x 32 image is
// 640 x 320 units, 80 units above the view's bottom. One of left and bottom
// is 0; the scales are equal unless the image is empty (then the identity:
// the texture fills the 640 x 480 units as it used to).
struct SpriteFit {
    double left = 0.0;
    double bottom = 0.0;
    double scaleX = 1.0;
    double scaleY = 1.0;
    bool operator==(const SpriteFit&) const = default;
};
SpriteFit fullSpriteFit(std::uint32_t pixelWidth, std::uint32_t pixelHeight);

// Point in texture space under a client point (y down) of the single-file
// view, where the whole texture fills 640 x 480 sprite units (placed by fit)
// of the projection the view has for its client size (projectionExtent):
// with the identity fit u = x / width * right / 640, v = (height - y) /
// height * top / 480, unclamped. In a view twice as wide as high the texture
// fills the left half and u is 1 at its middle. Through a zoomed view the
// point is the one drawn there.
struct TexturePoint {
    double u = 0.0;
    double v = 0.0;
};
TexturePoint texturePointAt(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                            const ViewZoom& zoom = {}, const SpriteFit& fit = {});
// The point moved the least that puts it inside the texture (0 to 1 on each
// axis): a drag past the image's edge stops at the edge. Not a number: 0.
TexturePoint clampToTexture(TexturePoint point);

// A texture coordinate moved to the nearest texel edge of an image `pixels`
// wide (or high): a multiple of 1 / pixels. Unchanged when pixels is 0.
double snapToTexelEdge(double coordinate, std::uint32_t pixels);

// A rectangle outline in view units (folder mode: around a grid cell).
struct Outline {
    std::int32_t left = 0;
    std::int32_t bottom = 0;
    std::int32_t right = 0;
    std::int32_t top = 0;
    bool operator==(const Outline&) const = default;
};

// The single-file view's outline: the four corner values scaled by 640
// horizontally and 480 vertically.
struct OutlineD {
    double left = 0.0, bottom = 0.0, right = 0.0, top = 0.0;
};
OutlineD frameOutline(double x, double y, double x2, double y2);

// ---- Zoom of the single-file view --------------------------------------------

// The single-file view is a tile view without a map: it zooms the picture of
// its unzoomed extent (ViewZoom, view_zoom.h) by powers of two from 1 to
// kMaxZoom (zoom levels 0 to kMaxZoomLevelOfPicture).
constexpr std::int32_t kMaxZoom = 16;
constexpr int kMaxZoomLevelOfPicture = 4;
static_assert(std::int32_t(1) << kMaxZoomLevelOfPicture == kMaxZoom);
// From this factor on the view draws a grid on the texel edges, where the
// texels are at least kGridMinPixels pixels apart.
constexpr std::int32_t kGridZoom = 4;
constexpr double kGridMinPixels = 4.0;

// Where the grid lines of a drawn quad go: the quad spans `from` .. `to`
// view units along one axis and shows texture coordinates t0 .. t1 of an
// image `texels` wide (or high) along it. Gives the view-unit positions of
// the texel edges from t0 to t1, both ends included; none when texels is 0,
// t0 equals t1 or there would be more than 4096 of them.
std::vector<double> texelEdges(double from, double to, double t0, double t1, std::uint32_t texels);

// ---- Editor pane layout ----------------------------------------------------

constexpr std::int32_t kPaneWidth = 320;
constexpr std::int32_t kPaneFullHeight = 810; // below this height the pane scrolls
constexpr std::int32_t kPaneScrollStep = 10;  // pixels per scroll position

// The scroll bar's maximum for a pane height: (810 - height) / 10 below 810,
// else 0 with the bar hidden.
std::int32_t paneScrollMaximum(std::int32_t paneHeight);
bool paneScrollBarShown(std::int32_t paneHeight);

// ---- Main window layout ----------------------------------------------------

// Editor pane (0, 0, 320, height) and view (319, 0, width - 320, height) in a
// client area of width x height; the view's width is at least 0.
struct WindowRect {
    std::int32_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const WindowRect&) const = default;
};
WindowRect paneRect(std::int32_t clientHeight);
WindowRect viewRect(std::int32_t clientWidth, std::int32_t clientHeight);

// ---- Single-file view modes ------------------------------------------------

// Commands of the View menu (ids of menu 102).
enum class ViewCommand {
    stretch1 = 40008,
    stretch2 = 40009,
    stretch4 = 40010,
    stretchFill = 40011,
    fullSprite = 40012,
    currentSelection = 40013,
};

// viewMode: 0 animates the open image's frame range, 1 shows its whole texture.
constexpr std::int32_t kViewAnimate = 0;
constexpr std::int32_t kViewWholeTexture = 1;

// ---- The preview (viewMode 0) ------------------------------------------------

// The frame one step on (forward) or back from the current one within the
// image's range (firstFrame up to endFrame), wrapping at its ends; the
// current frame when the range holds one frame or none.
std::uint32_t steppedFrame(const Image& image, bool forward);
// Onion skin: the frames drawn faintly over the current one, the previous
// and the next in the frame table (wrapping), each once and never the
// current one; none with fewer than two frames.
std::vector<std::uint32_t> onionFrames(const Image& image);
constexpr float kOnionOpacity = 0.3f;

// Applies a View command to the open image. proportionX/Y are the "X-Y
// proportions" boxes as integers; selectedFrame is the frame list's selected
// index or -1. Current Selection with no frame selected changes nothing and
// returns false; every other command returns true.
bool applyViewCommand(Image& image, std::int32_t& viewMode, ViewCommand command,
                      std::int32_t proportionX, std::int32_t proportionY,
                      std::int32_t selectedFrame);
