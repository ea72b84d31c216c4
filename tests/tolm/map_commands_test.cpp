// tolm map info, check and render.

#include <gtest/gtest.h>

#include <filesystem>

#include "content_builder.h"
#include "test_support.h"
#include "tolm_runner.h"

namespace {

namespace fs = std::filesystem;

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kBlue{0, 0, 255};
constexpr Rgb kYellow{255, 255, 0};
constexpr Rgb kCyan{0, 255, 255};

// teif/t: red.bmp (solid red), half.bmp (left half magenta, right half blue),
// two.teif (64 x 32: yellow | cyan, frame 0 the yellow half, frame 1 the cyan).
void writeTestImages(const TempStartDirectory& root) {
    writeSolidBitmap(root.file("teif/t/red.bmp"), 32, 32, kRed);
    writeBytes(root.file("teif/t/half.bmp"),
               bitmapBytes(32, 32, [](std::uint32_t x, std::uint32_t) { return x < 16 ? kMagenta : kBlue; }));
    writeBytes(root.file("two.bmp"),
               bitmapBytes(64, 32, [](std::uint32_t x, std::uint32_t) { return x < 32 ? kYellow : kCyan; }));
    const RunResult converted = runTolm(root.path(), {"image", "convert", "two.bmp", "teif/t/two.teif", "--frame",
                                                      "0,0,0.5,1", "--frame", "0.5,0,1,1"});
    ASSERT_EQ(converted.exitCode, 0) << describe(converted);
}

// A 3 x 2 map: layer 0 red everywhere but (0, 1); layer 1 half at (1, 0);
// layer 2 two at (2, 1).
void saveTestMap(const std::string& name) {
    std::vector<PlacedImage> cells;
    for (std::uint32_t column = 0; column < 3; ++column)
        for (std::uint32_t row = 0; row < 2; ++row)
            if (column != 0 || row != 1)
                cells.push_back({0, column, row, "teif\\t\\red.bmp"});
    cells.push_back({1, 1, 0, "teif\\t\\half.bmp"});
    cells.push_back({2, 2, 1, "teif\\t\\two.teif"});
    saveMap(name, 3, 2, cells, [](TileMap& map) {
        copyName(map.scriptName, kPathSize, "forest.tesf");
        copyName(map.musicName, kPathSize, "woods.midi");
        map.playerStarts[1] = {2, 1};
        map.portals[7] = {0, 1};
    });
}

TEST(TolmMapRender, DrawsEveryCellAsTheTilesGive) {
    TempStartDirectory root;
    writeTestImages(root);
    saveTestMap("test.temf");

    struct LayerCase {
        const char* layers;
        bool middle;
        bool top;
    };
    for (const LayerCase& test : {LayerCase{nullptr, true, true}, LayerCase{"0,2", false, true},
                                  LayerCase{"2,0,1", true, true}, LayerCase{"1", true, false}}) {
        SCOPED_TRACE(test.layers == nullptr ? "all layers" : test.layers);
        std::vector<std::string> arguments = {"map", "render", "test.temf", "out.png"};
        if (test.layers != nullptr) {
            arguments.push_back("--layers");
            arguments.push_back(test.layers);
        }
        const RunResult result = runTolm(root.path(), arguments);
        ASSERT_EQ(result.exitCode, 0) << describe(result);
        const tolm::PngPicture picture = readPicture(root.file("out.png"));
        ASSERT_EQ(picture.width, 96u);
        ASSERT_EQ(picture.height, 64u);
        const bool bottom = test.layers == nullptr || std::string(test.layers).find('0') != std::string::npos;
        int wrong = 0;
        for (std::uint32_t y = 0; y < 64; ++y) {
            for (std::uint32_t x = 0; x < 96; ++x) {
                const std::uint32_t column = x / 32;
                const std::uint32_t row = y / 32;
                Rgb expected = bottom && !(column == 0 && row == 1) ? kRed : kBlack;
                if (test.middle && column == 1 && row == 0 && x % 32 >= 16)
                    expected = kBlue; // the magenta half shows what lies below
                if (test.top && column == 2 && row == 1)
                    expected = kYellow; // the first frame only
                if (!(pixelAt(picture, x, y) == expected) && wrong++ < 5)
                    ADD_FAILURE() << "pixel " << x << ", " << y;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(TolmMapRender, MissingImageIsBadInput) {
    TempStartDirectory root;
    writeTestImages(root);
    saveTestMap("test.temf");
    fs::remove(root.file("teif/t/half.bmp"));
    const RunResult result = runTolm(root.path(), {"map", "render", "test.temf", "out.png"});
    EXPECT_TRUE(failedWithMessage(result, "teif\\t\\half.bmp"));
    EXPECT_FALSE(fs::exists(root.file("out.png")));
}

TEST(TolmMapInfo, PrintsSizeSettingsAndLayers) {
    TempStartDirectory root;
    writeTestImages(root);
    saveTestMap("test.temf");
    const RunResult result = runTolm(root.path(), {"map", "info", "test.temf"});
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    EXPECT_EQ(result.out, "map: test.temf\n"
                          "size: 3 x 2\n"
                          "script: forest.tesf\n"
                          "music: woods.midi\n"
                          "player start 0: 0, 0\n"
                          "player start 1: 2, 1\n"
                          "player start 2: 0, 0\n"
                          "player start 3: 0, 0\n"
                          "player start 4: 0, 0\n"
                          "player start 5: 0, 0\n"
                          "player start 6: 0, 0\n"
                          "player start 7: 0, 0\n"
                          "portal 0: 0, 0\n"
                          "portal 1: 0, 0\n"
                          "portal 2: 0, 0\n"
                          "portal 3: 0, 0\n"
                          "portal 4: 0, 0\n"
                          "portal 5: 0, 0\n"
                          "portal 6: 0, 0\n"
                          "portal 7: 0, 1\n"
                          "layer 0: 1 images, 5 cells\n"
                          "  teif\\t\\red.bmp: 5 cells, 32 x 32 pixels, frame size 32 x 32, 1 frames\n"
                          "layer 1: 1 images, 1 cells\n"
                          "  teif\\t\\half.bmp: 1 cells, 32 x 32 pixels, frame size 32 x 32, 1 frames\n"
                          "layer 2: 1 images, 1 cells\n"
                          "  teif\\t\\two.teif: 1 cells, 64 x 32 pixels, frame size 32 x 32, 2 frames\n");
}

} // namespace
