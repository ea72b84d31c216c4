/*
 * Converts between window pixels, view units and texture fractions for the image view, and holds
 * the pane and view layout rules and the frame stepping. A client point passes through
 * viewUnitsAt, then the zoom, then the SpriteFit that places the whole texture in the view, and
 * comes out as a texture point. texelEdges and snapToTexelEdge line positions up with texel
 * boundaries. steppedFrame cycles through the frame range kept in Image (firstFrame, endFrame,
 * currentFrame), and applyViewCommand resets or narrows that range.
 */
#include "image_handler_core/view_rules.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

ViewExtent extentFor(std::int32_t width, std::int32_t height) {
    return projectionExtent(width > 0 ? std::uint32_t(width) : 1u,
                            height > 0 ? std::uint32_t(height) : 1u, kViewUnitsWide,
                            kViewUnitsHigh);
}

// Client pixel (x, y), y down, in unzoomed view units (y up).
std::pair<double, double> viewUnitsAt(double x, double y, std::int32_t width, std::int32_t height) {
    // Sizes of zero or below count as 1, so the divisions stay defined.
    const double w = width > 0 ? double(width) : 1.0;
    const double h = height > 0 ? double(height) : 1.0;
    const ViewExtent extent = extentFor(width, height);
    return {x / w * extent.right, (h - y) / h * extent.top};
}

} // namespace

// Fits the texture at one scale for both axes and centres it. In a square view, a 200×100 image
// gets scaleX 1, scaleY 0.5 and a bottom offset of a quarter of the view's height. The offsets
// come back in view units and the scales as fractions of the view.
SpriteFit fullSpriteFit(std::uint32_t pixelWidth, std::uint32_t pixelHeight) {
    if (pixelWidth == 0 || pixelHeight == 0)
        return {};
    const double wide = kViewUnitsWide, high = kViewUnitsHigh;
    // Units per texel: the largest that fits both ways.
    const double perTexel = std::min(wide / pixelWidth, high / pixelHeight);
    const double width = perTexel * pixelWidth, height = perTexel * pixelHeight;
    return {(wide - width) / 2.0, (high - height) / 2.0, width / wide, height / high};
}

TexturePoint texturePointAt(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                            const ViewZoom& zoom, const SpriteFit& fit) {
    const auto [sx, sy] = viewUnitsAt(x, y, width, height);
    // A zoom factor of zero or below counts as 1. The zoom's left and bottom give the view units
    // at the window's lower left corner.
    const double factor = zoom.factor > 0 ? double(zoom.factor) : 1.0;
    const double unitX = zoom.left + sx / factor, unitY = zoom.bottom + sy / factor;
    return {(unitX - fit.left) / fit.scaleX / double(kViewUnitsWide),
            (unitY - fit.bottom) / fit.scaleY / double(kViewUnitsHigh)};
}

TexturePoint clampToTexture(TexturePoint point) {
    // NaN goes to 0 rather than into clamp.
    const auto inside = [](double t) { return std::isnan(t) ? 0.0 : std::clamp(t, 0.0, 1.0); };
    return {inside(point.u), inside(point.v)};
}

// Finds each whole texel k between t0 and t1 and places it on the from–to span by linear
// interpolation. With 4 texels, t0 0, t1 0.5 and a span from 0 to 100, edges fall at 0, 50 and
// 100.
std::vector<double> texelEdges(double from, double to, double t0, double t1, std::uint32_t texels) {
    std::vector<double> edges;
    if (texels == 0 || t0 == t1 || !std::isfinite(t0) || !std::isfinite(t1))
        return edges;
    const double low = std::min(t0, t1) * texels;
    const double high = std::max(t0, t1) * texels;
    const double first = std::ceil(low);
    const double last = std::floor(high);
    // Allows at most 4096 edges; the negated test also turns away a span that is not finite.
    if (!(last - first < 4096.0))
        return edges;
    for (double k = first; k <= last; k += 1.0)
        edges.push_back(from + (k / texels - t0) / (t1 - t0) * (to - from));
    return edges;
}

// At 64 pixels, 0.51 snaps to 33/64 = 0.515625.
double snapToTexelEdge(double coordinate, std::uint32_t pixels) {
    if (pixels == 0)
        return coordinate;
    return std::round(coordinate * double(pixels)) / double(pixels);
}

OutlineD frameOutline(double x, double y, double x2, double y2) {
    return {x * kViewUnitsWide, y * kViewUnitsHigh, x2 * kViewUnitsWide, y2 * kViewUnitsHigh};
}

std::int32_t paneScrollMaximum(std::int32_t paneHeight) {
    // The bar shows only when the pane is shorter than its full height, and the maximum counts
    // whole steps, rounded down.
    return paneScrollBarShown(paneHeight)
               ? (kPaneFullHeight - std::max(0, paneHeight)) / kPaneScrollStep
               : 0;
}

bool paneScrollBarShown(std::int32_t paneHeight) {
    return paneHeight < kPaneFullHeight;
}

WindowRect paneRect(std::int32_t clientHeight) {
    return {0, 0, kPaneWidth, std::max(0, clientHeight)};
}

WindowRect viewRect(std::int32_t clientWidth, std::int32_t clientHeight) {
    // Starts one pixel left of the pane's right edge, so the two overlap by a column.
    return {kPaneWidth - 1, 0, std::max(0, clientWidth - kPaneWidth), std::max(0, clientHeight)};
}

// Cycles from firstFrame up to endFrame (capped at frameCount) and wraps at both ends: with first
// 2 and end 5, forward from 4 gives 2 and back from 2 gives 4. A range of one frame or none leaves
// the current frame as it is. A current frame outside the range is first clamped into it.
std::uint32_t steppedFrame(const Image& image, bool forward) {
    const std::uint32_t first = image.firstFrame, end = std::min(image.endFrame, image.frameCount);
    if (end <= first + 1)
        return image.currentFrame;
    const std::uint32_t current = std::clamp(image.currentFrame, first, end - 1);
    if (forward)
        return current + 1 >= end ? first : current + 1;
    return current <= first ? end - 1 : current - 1;
}

std::vector<std::uint32_t> onionFrames(const Image& image) {
    const std::uint32_t count = std::min(image.frameCount, kMaxFrames);
    if (count < 2 || image.currentFrame >= count)
        return {};
    // With two frames, previous and next are the same frame and it is returned once: current 0 of
    // 2 gives {1}.
    const std::uint32_t previous = image.currentFrame == 0 ? count - 1 : image.currentFrame - 1;
    const std::uint32_t next = image.currentFrame + 1 >= count ? 0 : image.currentFrame + 1;
    if (previous == next)
        return {previous};
    return {previous, next};
}

namespace {
void resetRange(Image& image) {
    image.firstFrame = 0;
    image.endFrame = image.frameCount;
    if (image.currentFrame > image.frameCount)
        image.currentFrame = 0;
}
} // namespace

bool applyViewCommand(Image& image, std::int32_t& viewMode, ViewCommand command,
                      std::int32_t proportionX, std::int32_t proportionY,
                      std::int32_t selectedFrame) {
    switch (command) {
    case ViewCommand::stretch1:
    case ViewCommand::stretch2:
    case ViewCommand::stretch4: {
        // A stretch sizes the frame to a multiple of the given proportions and plays the full
        // frame range again.
        const std::uint32_t factor = command == ViewCommand::stretch1   ? 1u
                                     : command == ViewCommand::stretch2 ? 2u
                                                                        : 4u;
        image.frameWidth = std::uint32_t(proportionX) * factor;
        image.frameHeight = std::uint32_t(proportionY) * factor;
        resetRange(image);
        viewMode = kViewAnimate;
        return true;
    }
    case ViewCommand::stretchFill:
        image.frameWidth = kViewUnitsWide;
        image.frameHeight = kViewUnitsHigh;
        resetRange(image);
        viewMode = kViewAnimate;
        return true;
    // Unlike the stretches, the whole-texture view keeps the frame range.
    case ViewCommand::fullSprite:
        image.frameWidth = kViewUnitsWide;
        image.frameHeight = kViewUnitsHigh;
        viewMode = kViewWholeTexture;
        return true;
    case ViewCommand::currentSelection:
        if (selectedFrame < 0)
            return false;
        image.frameWidth = kViewUnitsWide;
        image.frameHeight = kViewUnitsHigh;
        // First and end are equal, so steppedFrame leaves the selected frame where it is and that
        // frame is held.
        image.firstFrame = image.endFrame = image.currentFrame = std::uint32_t(selectedFrame);
        viewMode = kViewAnimate;
        return true;
    }
    return false;
}
