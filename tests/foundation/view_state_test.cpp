/*
 * Checks projectionExtent for the map and palette bases. Each axis of the extent is a whole
 * multiple of its base, at least one, e.g. a 1400 × 600 client over 640 × 480 gives 1280 × 480. A
 * zero height is treated as one, which stretches the width as the table shows.
 */
#include <gtest/gtest.h>

#include "foundation_gl/view_state.h"

TEST(ViewState, ProjectionKeepsTheBaseExtentAndGrowsByWholeMultiples) {
    const struct {
        std::uint32_t width, height, baseWidth, baseHeight;
        double right, top;
    } cases[] = {
        {800, 600, kMapViewWidth, kMapViewHeight, 640, 480},
        {1300, 600, kMapViewWidth, kMapViewHeight, 1280, 480},
        {1400, 600, kMapViewWidth, kMapViewHeight, 1280, 480},
        {600, 1300, kMapViewWidth, kMapViewHeight, 640, 960},
        {600, 800, kMapViewWidth, kMapViewHeight, 640, 480},
        {640, 0, kMapViewWidth, kMapViewHeight, 640 * 640, 480}, // a height of 0 counts as 1
        {500, 500, kPaletteViewWidth, kPaletteViewHeight, 384, 320},
        {1200, 400, kPaletteViewWidth, kPaletteViewHeight, 1152, 320},
    };
    for (const auto& c : cases) {
        const ViewExtent extent = projectionExtent(c.width, c.height, c.baseWidth, c.baseHeight);
        EXPECT_EQ(extent.right, c.right) << c.width << " x " << c.height;
        EXPECT_EQ(extent.top, c.top) << c.width << " x " << c.height;
    }
}
