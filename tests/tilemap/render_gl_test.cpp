#include <gtest/gtest.h>

#include <string>

#include "gl_context.h"
#include "map_textures.h"
#include "tile_map.h"
#include "tilemap_test_helpers.h"
#include "view_state.h"

namespace {

constexpr Rgb kRed = {255, 0, 0};
constexpr Rgb kGreen = {0, 255, 0};
constexpr Rgb kBlue = {0, 0, 255};

// The map view's extent drawn 1:1 into a 640 x 480 framebuffer.
class RenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gl.valid()) << "no GL context (is the X display up?)";
        map.viewWidth = kMapViewWidth;
        map.viewHeight = kMapViewHeight;
        red = image(dir, "teif\\t\\red.bmp", kRed);
        green = image(dir, "teif\\t\\green.bmp", kGreen);
        blue = image(dir, "teif\\t\\blue.teif", kBlue);
    }
    void paint(const std::string& name, std::uint32_t layer, int column, int row) {
        ASSERT_TRUE(map.selectBrushImage(name.c_str(), layer, kMapEditorLoading));
        map.currentLayer = layer;
        ASSERT_TRUE(map.paintTile(column, row).has_value());
    }
    // Renders the map on black and returns the colour at (x, y), y from the bottom.
    Rgb drawnAt(int x, int y) {
        gl.clear();
        uploadTextures(map, textures, kMapEditorLoading); // as the view does after a change
        map.render();
        const TestGlContext::Rgba c = gl.rgba(x, y);
        return {c.r, c.g, c.b};
    }
    void expectColour(int x, int y, Rgb expected, const char* what) {
        const Rgb got = drawnAt(x, y);
        EXPECT_TRUE(got.r == expected.r && got.g == expected.g && got.b == expected.b)
            << what << " at (" << x << "," << y << "): got " << int(got.r) << "," << int(got.g)
            << "," << int(got.b);
    }

    TempStartDirectory dir;
    TestGlContext gl{640, 480};
    TileMap map;
    TextureOwner textures;
    std::string red, green, blue;
};

constexpr Rgb kBlack = {0, 0, 0};

} // namespace

TEST_F(RenderTest, CameraOnTheGridShowsFifteenRowsFromTheTop) {
    map.create(20, 30); // camera (0, 480)
    paint(red, 0, 0, 0);
    paint(green, 0, 19, 14);
    paint(blue, 0, 0, 15);
    expectColour(16, 464, kRed, "row 0 at the top, its quad at y 448");
    expectColour(16, 447, kBlack, "row 1 below it is empty");
    expectColour(624, 16, kGreen, "column 19, row 14 at the bottom right");
    expectColour(16, 16, kBlack, "row 15 lies below the view");
}

TEST_F(RenderTest, CameraOffTheGridShowsCutRowsAndColumns) {
    map.create(20, 30);
    paint(red, 0, 0, 0);
    paint(green, 0, 19, 14);
    paint(blue, 0, 0, 15);
    map.cameraY = 464; // sixteen rows: row 0 cut by the top edge, row 15 by the bottom
    expectColour(16, 472, kRed, "row 0 starts at y 464");
    expectColour(16, 460, kBlack, "row 1");
    expectColour(16, 8, kBlue, "row 15 starts at y -16");
    expectColour(624, 32, kGreen, "row 14 starts at y 16");

    map.cameraY = 480;
    map.cameraX = 16; // column 0 cut by the left edge; no column 20 to show
    expectColour(8, 464, kRed, "column 0 starts at x -16");
    expectColour(600, 16, kGreen, "column 19 starts at x 592");
    expectColour(630, 16, kBlack, "nothing right of the last column");
}

TEST_F(RenderTest, LayersDrawBottomFirstAndHiddenLayersAreSkipped) {
    map.create(20, 30);
    paint(red, 0, 0, 0);
    paint(green, 1, 0, 0);
    expectColour(16, 464, kGreen, "layer 1 over layer 0");
    map.layerVisible[1] = false;
    expectColour(16, 464, kRed, "layer 1 hidden");
    map.layerVisible[0] = false;
    expectColour(16, 464, kBlack, "both hidden");
}

TEST_F(RenderTest, MapLowerThanTheViewDrawsEachRowAtItsWorldPosition) {
    map.create(3, 2); // camera y is 64 - 480: the map sits at the top of the view
    paint(red, 0, 0, 0);
    paint(green, 2, 2, 1);
    expectColour(16, 464, kRed, "row 0 at the top");
    expectColour(80, 432, kGreen, "column 2, row 1");
    expectColour(16, 16, kBlack, "nothing below the map");
    expectColour(120, 464, kBlack, "nothing right of the map");

    map.unload();
    expectColour(16, 464, kBlack, "an unloaded map draws nothing");
}
