#pragma once

#include <cstdint>

#include "foundation/view_extent.h"

// Zoom and pan of the two-dimensional views, as plain functions over numbers,
// and the mouse wheel's notches. The tile view (tilemap/gui/tile_view.h) is
// the one user: it zooms a map through the map's camera (view_mapping.h) and
// a view without a map (the single-file image view) through a picture
// corner (below); both read the wheel the same way.

// ---- The wheel ----------------------------------------------------------------

// Angles come in eighths of a degree, 120 a notch.
constexpr int kWheelNotch = 120;

// One wheel event: its turn (the vertical angle, else the horizontal one of
// a sideways wheel) and whether it goes sideways (a sideways wheel, or the
// wheel with Shift, which some systems turn into a sideways turn themselves).
struct WheelTurn {
    int eighths = 0;
    bool sideways = false;
};
WheelTurn wheelTurnOf(int angleX, int angleY, bool shift);

// Whole notches out of turns that may be parts of one (fine-grained wheels):
// take() adds a turn and gives the whole notches reached (negative towards
// the user), keeping the rest for the next turn; reset() drops the rest.
class WheelNotches {
public:
    int take(int eighths);
    void reset() { rest_ = 0; }

private:
    int rest_ = 0;
};

// ---- A picture's zoom -----------------------------------------------------------

// A view without a map shows a picture of its unzoomed extent (the
// projection for its client size, projectionExtent) magnified by factor, a
// power of two of 1 or more: (left, bottom) is the point in view units at
// the view's bottom-left corner, and the view shows extent.right / factor x
// extent.top / factor units from there. The corner stays within the
// unzoomed extent: every part of the picture can be reached and nothing
// beyond it is shown.
struct ViewZoom {
    std::int32_t factor = 1;
    double left = 0.0;
    double bottom = 0.0;
    bool operator==(const ViewZoom&) const = default;
};

// zoom with its factor a power of two from 1 to maxFactor (rounded down)
// and its corner moved the least that keeps the view within extent; a
// corner that is not a number goes to 0.
ViewZoom clampPicture(ViewZoom zoom, ViewExtent extent, std::int32_t maxFactor);

// The zoom at a new factor that keeps the view point under client pixel
// (x, y) (y down) of a width x height client, whose unzoomed extent is
// extent, where it is.
ViewZoom zoomPictureAbout(const ViewZoom& zoom, std::int32_t factor, double x, double y,
                          std::int32_t width, std::int32_t height, ViewExtent extent,
                          std::int32_t maxFactor);

// The zoom after the picture was moved by (dx, dy) client pixels (y down):
// what was under the pointer stays under it, within the clamp.
ViewZoom panPicture(const ViewZoom& zoom, double dx, double dy, std::int32_t width,
                    std::int32_t height, ViewExtent extent, std::int32_t maxFactor);
