#pragma once

#include <cstdint>

// The extents of the two-dimensional views and the projection a client size
// gives them (no GL: the drawing state itself is set in view_state.h of the
// GL library).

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
