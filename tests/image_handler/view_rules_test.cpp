// The single-file view's rules: where View Full Sprite draws the texture and
// which texture point lies under the pointer.
#include "image_handler_core/view_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(FullSprite, KeepsTheImagesProportionsCentred) {
    const struct {
        std::uint32_t width, height;
        SpriteFit fit;
    } cases[] = {
        {64, 32, {0, 80, 1, 640.0 / 960}},  // 640 x 320 units, 80 above the bottom
        {32, 64, {200, 0, 240.0 / 640, 1}}, // 240 x 480 units, 200 from the left
        {128, 96, {0, 0, 1, 1}},            // 4:3 fills the view
        {512, 512, {80, 0, 480.0 / 640, 1}},
        {0, 32, {}}, // nothing open: as it always was
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const SpriteFit fit = fullSpriteFit(c.width, c.height);
        EXPECT_DOUBLE_EQ(fit.left, c.fit.left);
        EXPECT_DOUBLE_EQ(fit.bottom, c.fit.bottom);
        EXPECT_DOUBLE_EQ(fit.scaleX, c.fit.scaleX);
        EXPECT_DOUBLE_EQ(fit.scaleY, c.fit.scaleY);
        if (c.width > 0 && c.height > 0) {
            // Square texels: as many units a texel each way.
            EXPECT_DOUBLE_EQ(fit.scaleX * 640 / c.width, fit.scaleY * 480 / c.height);
        }
    }
}

TEST(FullSprite, ThePointerMapsToTheTexturePointDrawnUnderIt) {
    // A 64 x 32 image in a 640 x 480 view: drawn from y 80 to 400 (client
    // rows 400 down to 80).
    const SpriteFit fit = fullSpriteFit(64, 32);
    const struct {
        int x, y;
        double u, v;
    } cases[] = {
        {0, 400, 0.0, 0.0},     {320, 240, 0.5, 0.5}, {640, 80, 1.0, 1.0},
        {160, 320, 0.25, 0.25}, {320, 0, 0.5, 1.25}, // above the image: outside the texture until
                                                     // clamped
    };
    for (const auto& c : cases) {
        const TexturePoint p = texturePointAt(c.x, c.y, 640, 480, {}, fit);
        EXPECT_DOUBLE_EQ(p.u, c.u) << c.x << "," << c.y;
        EXPECT_DOUBLE_EQ(p.v, c.v) << c.x << "," << c.y;
    }
    // Zoomed 2x with the picture's corner at (160, 120): the middle of the
    // client shows view unit (320, 240), the image's middle.
    const TexturePoint zoomed = texturePointAt(320, 240, 640, 480, {2, 160.0, 120.0}, fit);
    EXPECT_DOUBLE_EQ(zoomed.u, 0.5);
    EXPECT_DOUBLE_EQ(zoomed.v, 0.5);
}

TEST(FullSprite, ADragPastTheImageStopsAtItsEdge) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        TexturePoint in, out;
    } cases[] = {
        {{1.296875, -0.421875}, {1.0, 0.0}},
        {{0.25, 0.75}, {0.25, 0.75}},
        {{-3, 7}, {0, 1}},
        {{nan, 0.5}, {0, 0.5}},
    };
    for (const auto& c : cases) {
        const TexturePoint p = clampToTexture(c.in);
        EXPECT_EQ(p.u, c.out.u);
        EXPECT_EQ(p.v, c.out.v);
    }
}

} // namespace
