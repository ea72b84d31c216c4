// The views' shared zoom pieces: the wheel's notches and a picture's zoom.
#include "foundation/view_zoom.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(WheelNotches, PartsOfANotchAddUpAndTheRestWaits) {
    struct Case {
        int turn;
        int notches;
    };
    // One wheel's turns in order: whole notches at once, then halves of a
    // fine wheel, then a turn back past what was kept.
    const Case turns[] = {{240, 2}, {60, 0}, {60, 1}, {90, 0}, {-150, 0}, {-60, -1}, {-119, 0},
                          {-1, -1}};
    WheelNotches wheel;
    for (const Case& c : turns)
        EXPECT_EQ(wheel.take(c.turn), c.notches) << c.turn;
    EXPECT_EQ(wheel.take(60), 0);
    wheel.reset();
    EXPECT_EQ(wheel.take(60), 0) << "the rest was dropped";
}

TEST(WheelTurn, SidewaysForASidewaysWheelOrWithShift) {
    EXPECT_EQ(wheelTurnOf(0, 120, false).eighths, 120);
    EXPECT_FALSE(wheelTurnOf(0, 120, false).sideways);
    EXPECT_TRUE(wheelTurnOf(0, -120, true).sideways);
    EXPECT_EQ(wheelTurnOf(-240, 0, false).eighths, -240);
    EXPECT_TRUE(wheelTurnOf(-240, 0, false).sideways);
    EXPECT_EQ(wheelTurnOf(30, 90, false).eighths, 90); // the vertical angle first
}

TEST(PictureZoom, StaysWithinTheUnzoomedViewAndKeepsThePointUnderThePointer) {
    const ViewExtent extent{640, 480};
    // About the middle of a 640 x 480 client: each doubling halves the view
    // around it; the factor stops at the largest given.
    ViewZoom zoom;
    zoom = zoomPictureAbout(zoom, 2, 320, 240, 640, 480, extent, 16);
    EXPECT_EQ(zoom, (ViewZoom{2, 160.0, 120.0}));
    zoom = zoomPictureAbout(zoom, 64, 320, 240, 640, 480, extent, 16);
    EXPECT_EQ(zoom, (ViewZoom{16, 300.0, 225.0}));
    // Panned past the corners: held at them.
    EXPECT_EQ(panPicture(zoom, 1e6, -1e6, 640, 480, extent, 16), (ViewZoom{16, 0.0, 0.0}));
    EXPECT_EQ(panPicture(zoom, -1e6, 1e6, 640, 480, extent, 16), (ViewZoom{16, 600.0, 450.0}));
    // A corner that is no number, or a factor below 1, comes back in range.
    EXPECT_EQ(clampPicture({0, std::nan(""), -5.0}, extent, 16), (ViewZoom{1, 0.0, 0.0}));
    // Unzoomed nothing moves.
    EXPECT_EQ(panPicture({}, 100, 100, 640, 480, extent, 16), ViewZoom{});
}

} // namespace
