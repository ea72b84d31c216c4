/*
 * Turns wheel input into whole notches and keeps a zoomed picture view valid. clampPicture snaps
 * the factor to a power of two and limits the lower-left corner so the visible window stays inside
 * the extent. Zooming about a pointer and panning both clamp before and after they move.
 */
#include "foundation/view_zoom.h"

#include <algorithm>

WheelTurn wheelTurnOf(int angleX, int angleY, bool shift) {
    return {angleY != 0 ? angleY : angleX, (angleY == 0 && angleX != 0) || shift};
}

// A partial turn stays in rest_ and adds to the next call's eighths.
int WheelNotches::take(int eighths) {
    rest_ += eighths;
    const int notches = rest_ / kWheelNotch; // towards zero: the rest keeps its sign
    rest_ -= notches * kWheelNotch;
    return notches;
}

ViewZoom clampPicture(ViewZoom zoom, ViewExtent extent, std::int32_t maxFactor) {
    std::int32_t factor = 1;
    // Doubles from 1 while below maxFactor and while the double still fits zoom.factor: factor 6
    // with maxFactor 8 gives 4.
    while (factor < maxFactor && factor * 2 <= zoom.factor)
        factor *= 2;
    zoom.factor = factor;
    // The visible width is right / factor, so with right 640 and factor 4 the left corner may
    // reach 480.
    const double maxLeft = extent.right - extent.right / factor;
    const double maxBottom = extent.top - extent.top / factor;
    // NaN (a corner never set from numbers) goes to 0 as well.
    zoom.left = zoom.left > 0.0 ? std::min(zoom.left, maxLeft) : 0.0;
    zoom.bottom = zoom.bottom > 0.0 ? std::min(zoom.bottom, maxBottom) : 0.0;
    return zoom;
}

namespace {
// Client pixel (x, y), y down, in unzoomed view units (y up).
struct Units {
    double x, y;
};
Units unitsAt(double x, double y, std::int32_t width, std::int32_t height, ViewExtent extent) {
    const double w = width > 0 ? double(width) : 1.0;
    const double h = height > 0 ? double(height) : 1.0;
    return {x / w * extent.right, (h - y) / h * extent.top};
}
} // namespace

ViewZoom zoomPictureAbout(const ViewZoom& zoom, std::int32_t factor, double x, double y,
                          std::int32_t width, std::int32_t height, ViewExtent extent,
                          std::int32_t maxFactor) {
    const ViewZoom from = clampPicture(zoom, extent, maxFactor);
    ViewZoom to = clampPicture({factor, 0.0, 0.0}, extent, maxFactor);
    const Units at = unitsAt(x, y, width, height, extent);
    // Keeps the picture point under the pointer fixed: left 0, factor 1 going to 2, pointer at 320
    // units gives left 160.
    to.left = from.left + at.x / from.factor - at.x / to.factor;
    to.bottom = from.bottom + at.y / from.factor - at.y / to.factor;
    return clampPicture(to, extent, maxFactor);
}

ViewZoom panPicture(const ViewZoom& zoom, double dx, double dy, std::int32_t width,
                    std::int32_t height, ViewExtent extent, std::int32_t maxFactor) {
    ViewZoom to = clampPicture(zoom, extent, maxFactor);
    const double w = width > 0 ? double(width) : 1.0;
    const double h = height > 0 ? double(height) : 1.0;
    to.left -= dx / w * extent.right / to.factor;
    // Screen y runs opposite to view y, so dy is added where dx is subtracted.
    to.bottom += dy / h * extent.top / to.factor;
    return clampPicture(to, extent, maxFactor);
}
