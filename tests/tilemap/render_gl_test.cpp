#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <random>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "foundation/image_files.h"
#include "gl_context.h"
#include "tilemap/map_raster.h"
#include "tilemap/map_view_state.h"
#include "tilemap_gl/map_drawing.h"
#include "tilemap_gl/map_textures.h"
#include "tilemap/tile_map.h"
#include "tilemap/view_mapping.h"
#include "tilemap_test_helpers.h"
#include "foundation_gl/view_state.h"
#include "foundation_gl/image_draw.h"

namespace {

constexpr Rgb kRed = {255, 0, 0};
constexpr Rgb kGreen = {0, 255, 0};
constexpr Rgb kBlue = {0, 0, 255};

// The map view's extent drawn 1:1 into a 640 x 480 framebuffer.
class RenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gl.valid()) << "no GL context (is the X display up?)";
        view.viewWidth = kMapViewWidth;
        view.viewHeight = kMapViewHeight;
        red = image(dir, "teif\\t\\red.bmp", kRed);
        green = image(dir, "teif\\t\\green.bmp", kGreen);
        blue = image(dir, "teif\\t\\blue.teif", kBlue);
    }
    void paint(const std::string& name, std::uint32_t layer, int column, int row) {
        ASSERT_TRUE(map.selectBrushImage(dir.root(), name.c_str(), layer, kMapEditorLoading));
        map.currentLayer = layer;
        ASSERT_TRUE(map.paintTile(column, row).has_value());
    }
    // Renders the map on black and returns the colour at (x, y), y from the bottom.
    Rgb drawnAt(int x, int y) {
        gl.clear();
        uploadTextures(map, textures, kMapEditorLoading); // as the view does after a change
        renderMap(map, view, g_clock.frameTick);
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
    MapViewState view;
    TextureOwner textures;
    std::string red, green, blue;
};

constexpr Rgb kBlack = {0, 0, 0};

} // namespace

TEST_F(RenderTest, CameraOnTheGridShowsFifteenRowsFromTheTop) {
    map.create(20, 30); // camera (0, 480)
    showTopLeft(view, map);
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
    showTopLeft(view, map);
    paint(red, 0, 0, 0);
    paint(green, 0, 19, 14);
    paint(blue, 0, 0, 15);
    view.cameraY = 464; // sixteen rows: row 0 cut by the top edge, row 15 by the bottom
    expectColour(16, 472, kRed, "row 0 starts at y 464");
    expectColour(16, 460, kBlack, "row 1");
    expectColour(16, 8, kBlue, "row 15 starts at y -16");
    expectColour(624, 32, kGreen, "row 14 starts at y 16");

    view.cameraY = 480;
    view.cameraX = 16; // column 0 cut by the left edge; no column 20 to show
    expectColour(8, 464, kRed, "column 0 starts at x -16");
    expectColour(600, 16, kGreen, "column 19 starts at x 592");
    expectColour(630, 16, kBlack, "nothing right of the last column");
}

TEST_F(RenderTest, LayersDrawBottomFirstAndHiddenLayersAreSkipped) {
    map.create(20, 30);
    showTopLeft(view, map);
    paint(red, 0, 0, 0);
    paint(green, 1, 0, 0);
    expectColour(16, 464, kGreen, "layer 1 over layer 0");
    view.layerVisible[1] = false;
    expectColour(16, 464, kRed, "layer 1 hidden");
    view.layerVisible[0] = false;
    expectColour(16, 464, kBlack, "both hidden");
}

TEST_F(RenderTest, MapLowerThanTheViewDrawsEachRowAtItsWorldPosition) {
    map.create(3, 2); // camera y is 64 - 480: the map sits at the top of the view
    showTopLeft(view, map);
    paint(red, 0, 0, 0);
    paint(green, 2, 2, 1);
    expectColour(16, 464, kRed, "row 0 at the top");
    expectColour(80, 432, kGreen, "column 2, row 1");
    expectColour(16, 16, kBlack, "nothing below the map");
    expectColour(120, 464, kBlack, "nothing right of the map");

    map.unload();
    expectColour(16, 464, kBlack, "an unloaded map draws nothing");
}

// ---- Drawing in memory (map_raster.h) against the view's GL drawing ----

namespace {

// RGBA of the whole framebuffer, bottom row first.
std::vector<std::uint8_t> readFramebuffer(int width, int height) {
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

struct Texel {
    std::uint8_t r, g, b, a;
};

// A .teif image: frame size, texture size, frames (left, bottom, right, top)
// and the texel at each x, y (y from the bottom).
std::vector<std::uint8_t> teifBytes(std::uint8_t frameWidth, std::uint8_t frameHeight,
                                    std::uint32_t width, std::uint32_t height,
                                    const std::vector<std::array<double, 4>>& frames,
                                    const std::function<Texel(std::uint32_t, std::uint32_t)>& at) {
    ByteWriter w;
    w.writeI32LE(0);
    w.writeU32LE(0);
    w.writeU8(frameWidth);
    w.writeU8(frameHeight);
    w.writeU32LE(width);
    w.writeU32LE(height);
    w.writeU8(24);
    for (int i = 0; i < 4; ++i)
        w.writeI32LE(0);
    w.writeU32LE(static_cast<std::uint32_t>(frames.size()));
    for (const auto& frame : frames)
        for (double value : frame)
            w.writeF64LE(value);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const Texel t = at(x, y);
            w.writeU8(t.b);
            w.writeU8(t.g);
            w.writeU8(t.r);
            w.writeU8(t.a);
        }
    return w.bytes();
}

// Texels of many colours and every alpha value.
Texel varied(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
    const std::uint32_t h = (x * 73856093u) ^ (y * 19349663u) ^ (seed * 83492791u);
    return {std::uint8_t(h), std::uint8_t(h >> 8), std::uint8_t(h >> 16),
            std::uint8_t((x * 7 + y * 13 + seed * 31) % 256)};
}

} // namespace

// The blending of every source value and alpha over every destination value,
// as the view's GL blends it.
TEST(MapRaster, BlendingGivesTheViewsBytesForEveryValue) {
    TestGlContext gl(256, 256);
    ASSERT_TRUE(gl.valid()) << "no GL context (is the X display up?)";
    std::vector<std::uint8_t> texels(256 * 256 * 4);
    for (std::uint32_t y = 0; y < 256; ++y) // BGRA: red = 255 - x, green = blue = x, alpha = y
        for (std::uint32_t x = 0; x < 256; ++x) {
            std::uint8_t* t = &texels[(y * 256 + x) * 4];
            t[0] = std::uint8_t(x);
            t[1] = std::uint8_t(x);
            t[2] = std::uint8_t(255 - x);
            t[3] = std::uint8_t(y);
        }
    Image image;
    image.pixelWidth = image.pixelHeight = image.frameWidth = image.frameHeight = 256;
    image.frames[0] = {1.0, 0.0, 0.0, 1.0};
    image.pixels = texels.data();
    TextureOwner owner;
    owner.upload(image, true);
    long long wrong = 0;
    for (std::uint32_t d = 0; d < 256; ++d) {
        gl.clear(float(d) / 255.0f, float(255 - d) / 255.0f, float(d) / 255.0f, 1.0f);
        drawImageFrame(image, 0);
        const std::vector<std::uint8_t> drawn = readFramebuffer(256, 256);
        const std::uint32_t destination[3] = {d, 255 - d, d};
        for (std::uint32_t y = 0; y < 256; ++y)
            for (std::uint32_t x = 0; x < 256; ++x) {
                const std::uint32_t source[3] = {255 - x, x, x};
                for (int c = 0; c < 3; ++c) {
                    const std::uint8_t got = drawn[(y * 256 + x) * 4 + c];
                    if (got != blendChannel(source[c], y, destination[c]) && wrong++ < 5)
                        ADD_FAILURE() << "source " << source[c] << " alpha " << y
                                      << " destination " << destination[c] << ": GL gives "
                                      << int(got);
                }
            }
    }
    EXPECT_EQ(wrong, 0);
    image.pixels = nullptr;
    image.release();
    owner.deleteRetired();
}

TEST(MapRaster, SamplesNearTexelEdgesAreLeftToGl) {
    struct Case {
        const char* name;
        std::uint32_t frameSize, textureSize;
        std::array<double, 4> frame; // left, bottom, right, top
        bool exact;
        std::vector<std::uint32_t> firstColumns;
    };
    const Case cases[] = {
        {"one texel a pixel", 4, 4, {0, 0, 1, 1}, true, {0, 1, 2, 3}},
        {"mirrored", 4, 4, {1, 0, 0, 1}, true, {3, 2, 1, 0}},
        {"magnified twice", 4, 2, {0, 0, 1, 1}, true, {0, 0, 1, 1}},
        {"repeated", 4, 2, {0, 0, 2, 1}, true, {0, 1, 0, 1}},
        {"shifted half a texel: samples on edges", 4, 2, {0.25, 0, 2.25, 1}, false, {}},
        {"minified twice: samples on edges", 4, 8, {0, 0, 1, 1}, false, {}},
        {"a frame never set", 4, 4, {0, 0, 0, 0}, true, {0, 0, 0, 0}},
        {"one coordinate on the far edge", 4, 4, {1, 1, 1, 1}, true, {0, 0, 0, 0}},
        {"one coordinate inside a texel", 4, 4, {0.3, 0.3, 0.3, 0.3}, true, {1, 1, 1, 1}},
        // Every drawing moves its samples kSampleShift of a texel up and
        // right: a coordinate on an edge takes the texel above it, and one
        // that far below an edge is on it.
        {"one coordinate on an inner edge", 4, 3, {1.0 / 3, 0, 1.0 / 3, 1}, true, {1, 1, 1, 1}},
        {"one coordinate a shift below an inner edge", 4, 3,
         {(1 - kSampleShift) / 3, 0, (1 - kSampleShift) / 3, 1}, false, {}},
        {"not a number", 4, 4, {0, 0, std::nan(""), 1}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image image;
        image.frameWidth = image.frameHeight = c.frameSize;
        image.pixelWidth = image.pixelHeight = c.textureSize;
        image.frames[0] = {c.frame[3], c.frame[1], c.frame[0], c.frame[2]};
        const FrameSamples samples = frameSamples(image, 0);
        EXPECT_EQ(samples.exact, c.exact);
        if (c.exact) {
            EXPECT_EQ(samples.columns, c.firstColumns);
        }
    }
    Image image;
    image.frameWidth = image.frameHeight = image.pixelWidth = image.pixelHeight = 4;
    EXPECT_FALSE(frameSamples(image, kMaxFrames).exact);
    image.pixelWidth = 0;
    EXPECT_FALSE(frameSamples(image, 0).exact);
}

// Random frames of every shape (plain, mirrored, magnified, minified,
// repeated, one coordinate, never set), at small and at large coordinates,
// on textures of odd and even sizes, drawn anywhere in a large framebuffer:
// wherever frameSamples says the samples are certain, drawing in memory gives
// GL's bytes.
TEST(MapRaster, RandomFramesDrawnInMemoryWhereExactAreGlsPixels) {
    constexpr int kSize = 512;
    TestGlContext gl(kSize, kSize);
    ASSERT_TRUE(gl.valid()) << "no GL context (is the X display up?)";
    std::mt19937_64 random(20261213);
    auto uniform = [&](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random);
    };
    auto pick = [&](std::initializer_list<double> values) {
        return *(values.begin() + random() % values.size());
    };
    auto coordinates = [&](bool large, std::uint32_t texels) {
        // Often on a grid of quarter texels, where samples meet edges.
        double from = random() % 2 == 0 ? double(std::int64_t(random() % 64) - 32) / (4 * texels)
                                        : uniform(-2, 2);
        if (large)
            from += pick({1.0, -1.0}) * std::pow(10.0, uniform(2, 6.5)) +
                    (random() % 2 == 0 ? 0.0 : uniform(0, 1));
        const double span = pick({1, -1, 0, 0.5, -0.5, 2, 3, 0.25, 1.0 / 3}) *
                            (random() % 4 == 0 ? uniform(0.5, 1.5) : 1.0);
        return std::array<double, 2>{from, from + span};
    };
    struct Case {
        std::uint32_t frameWidth, frameHeight, width, height;
        std::array<double, 4> frame; // left, bottom, right, top
        std::int32_t x, y;
    };
    // The frame that showed the fault first: 64 of 1,024 pixels differed.
    std::vector<Case> cases = {{32, 32, 16, 16, {0, 54321.27, 1, 54321.97}, 0, 0}};
    for (int i = 0; i < 1200; ++i) {
        const bool large = i % 2 == 1;
        Case c;
        c.width = std::uint32_t(pick({1, 2, 3, 4, 5, 8, 13, 16, 32, 64}));
        c.height = std::uint32_t(pick({1, 2, 3, 4, 5, 8, 13, 16, 32, 64}));
        c.frameWidth = 1 + std::uint32_t(random() % 64);
        c.frameHeight = 1 + std::uint32_t(random() % 64);
        const auto columns = coordinates(large, c.width);
        const auto rows = coordinates(large, c.height);
        c.frame = {columns[0], rows[0], columns[1], rows[1]};
        if (i % 40 == 0)
            c.frame = {0, 0, 0, 0}; // never set
        c.x = std::int32_t(random() % (kSize - 64));
        c.y = std::int32_t(random() % (kSize - 64));
        cases.push_back(c);
    }
    int exact = 0;
    int exactLarge = 0;
    int wrong = 0;
    TextureOwner owner;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        std::vector<std::uint8_t> texels(std::size_t(c.width) * c.height * 4);
        for (std::uint32_t y = 0; y < c.height; ++y)
            for (std::uint32_t x = 0; x < c.width; ++x) {
                const Texel t = varied(x, y, std::uint32_t(i));
                std::uint8_t* p = &texels[(std::size_t(y) * c.width + x) * 4];
                p[0] = t.b;
                p[1] = t.g;
                p[2] = t.r;
                p[3] = t.a;
            }
        Image image;
        image.frameWidth = c.frameWidth;
        image.frameHeight = c.frameHeight;
        image.pixelWidth = c.width;
        image.pixelHeight = c.height;
        image.frames[0] = {c.frame[3], c.frame[1], c.frame[0], c.frame[2]};
        image.x = c.x;
        image.y = c.y;
        image.pixels = texels.data();
        const FrameSamples samples = frameSamples(image, 0);
        if (samples.exact) {
            ++exact;
            if (std::fabs(c.frame[1]) > 100 || std::fabs(c.frame[0]) > 100)
                ++exactLarge;
            owner.upload(image, true);
            gl.clear();
            drawImageFrame(image, 0);
            const std::vector<std::uint8_t> drawn = readFramebuffer(kSize, kSize);
            std::vector<std::uint8_t> memory(std::size_t(kSize) * kSize * 4, 0);
            for (std::size_t p = 3; p < memory.size(); p += 4)
                memory[p] = 255;
            RasterBand band{memory.data(), kSize, kSize, 0};
            drawFrameInto(image, texels.data(), samples, band);
            int differing = 0;
            for (std::size_t p = 0; p < memory.size(); p += 4)
                if (std::memcmp(&memory[p], &drawn[p], 3) != 0)
                    ++differing;
            if (differing > 0 && wrong++ < 5)
                ADD_FAILURE() << "case " << i << ": frame (" << c.frame[0] << ", " << c.frame[1]
                              << ", " << c.frame[2] << ", " << c.frame[3] << ") of a "
                              << c.width << " x " << c.height << " texture at " << c.frameWidth
                              << " x " << c.frameHeight << ": " << differing
                              << " pixels differ from GL";
        }
        image.pixels = nullptr;
        image.release();
        owner.deleteRetired();
    }
    EXPECT_EQ(wrong, 0);
    // The comparison proves something only where drawing in memory is taken.
    EXPECT_GT(exact, 100) << "too few frames drawn in memory to compare";
    RecordProperty("exact_frames", exact);
    RecordProperty("exact_large_frames", exactLarge);
}

// A map of many kinds of images (every alpha value, mirrored, magnified,
// repeated and unset frames, textures of odd sizes, images larger than a
// cell) over a bottom layer of many colours, seen from a camera that cuts
// cells at every edge: drawn in memory, whole or in bands, it is the view's
// GL picture byte for byte.
TEST_F(RenderTest, InMemoryDrawingGivesTheViewsPixels) {
    struct Art {
        const char* name;
        std::uint8_t frameWidth, frameHeight;
        std::uint32_t width, height;
        std::vector<std::array<double, 4>> frames;
    };
    const Art art[] = {
        {"big", 48, 40, 48, 40, {{0, 0, 1, 1}}},
        {"mirror", 32, 32, 32, 32, {{1, 1, 0, 0}}},
        {"half", 32, 32, 64, 32, {{0.5, 0, 1, 1}}},
        {"magnified", 32, 32, 16, 16, {{0, 0, 1, 1}}},
        {"repeat", 32, 32, 16, 16, {{0.25 / 16, 0, 2 + 0.25 / 16, 1}}},
        {"unset", 32, 32, 8, 8, {}},
        {"odd", 24, 20, 24, 20, {{0, 0, 1, 1}}},
    };
    std::vector<std::string> names;
    std::uint32_t seed = 1;
    for (const Art& a : art) {
        const std::string file = std::string("teif/t/") + a.name + ".teif";
        writeBytes(dir.file(file),
                   teifBytes(a.frameWidth, a.frameHeight, a.width, a.height, a.frames,
                             [seed](std::uint32_t x, std::uint32_t y) {
                                 return varied(x, y, seed);
                             }));
        names.push_back(std::string("teif\\t\\") + a.name + ".teif");
        ++seed;
    }
    for (int i = 0; i < 3; ++i)
        writeBytes(dir.file("teif/t/ground" + std::to_string(i) + ".bmp"),
                   bitmapBytes(32, 32, [i](std::uint32_t x, std::uint32_t y) {
                       const Texel t = varied(x, y, 100 + i);
                       return Rgb{t.r, t.g, t.b};
                   }));
    map.create(20, 30);
    showTopLeft(view, map);
    for (int column = 0; column < 20; ++column)
        for (int row = 0; row < 30; ++row) {
            paint("teif\\t\\ground" + std::to_string((column + row) % 3) + ".bmp", 0, column, row);
            if ((column * 3 + row) % 4 != 0)
                paint(names[(column + 2 * row) % names.size()], 1, column, row);
            if ((column + row) % 3 == 0)
                paint(names[(column * row + 1) % names.size()], 2, column, row);
        }
    view.cameraX = 13;
    view.cameraY = 229;

    // In memory first: the upload below drops the decoded pixels.
    FrameSampleCache cache;
    const auto drawInMemory = [&](std::uint32_t bottom, std::uint32_t rows) {
        std::vector<std::uint8_t> pixels(std::size_t(640) * rows * 4, 0);
        RasterBand band{pixels.data(), 640, rows, bottom};
        map.forEachDrawnImage(view, [&](Image& image) {
            image.stepAnimation(g_clock.frameTick);
            const FrameSamples& samples = cache.samples(image, image.currentFrame);
            ASSERT_TRUE(samples.exact) << image.name;
            drawFrameInto(image, image.pixels, samples, band);
        });
        return pixels;
    };
    const std::vector<std::uint8_t> whole = drawInMemory(0, 480);
    const std::pair<std::uint32_t, std::uint32_t> bands[] = {{0, 1}, {7, 33}, {100, 64}, {479, 1}};
    std::vector<std::vector<std::uint8_t>> banded;
    for (const auto& [bottom, rows] : bands)
        banded.push_back(drawInMemory(bottom, rows));

    gl.clear();
    uploadTextures(map, textures, kMapEditorLoading);
    renderMap(map, view, g_clock.frameTick);
    const std::vector<std::uint8_t> drawn = readFramebuffer(640, 480);
    const auto expectSame = [&](const std::vector<std::uint8_t>& pixels, std::uint32_t bottom,
                                std::uint32_t rows) {
        int wrong = 0;
        for (std::uint32_t y = 0; y < rows; ++y)
            for (std::uint32_t x = 0; x < 640; ++x)
                for (int c = 0; c < 3; ++c) {
                    const std::uint8_t want = drawn[((bottom + y) * 640 + x) * 4 + c];
                    const std::uint8_t got = pixels[(y * 640 + x) * 4 + c];
                    if (got != want && wrong++ < 5)
                        ADD_FAILURE() << "pixel " << x << ", " << bottom + y << " channel " << c
                                      << ": " << int(got) << ", GL " << int(want);
                }
        EXPECT_EQ(wrong, 0);
    };
    expectSame(whole, 0, 480);
    for (std::size_t i = 0; i < std::size(bands); ++i) {
        SCOPED_TRACE("band from " + std::to_string(bands[i].first));
        expectSame(banded[i], bands[i].first, bands[i].second);
    }
}

// Tile art that fits its cells (every alpha value, mirrored, magnified,
// repeated and unset frames, frames narrower and lower than a cell, opaque
// art with transparent corners) on all three layers of a map that fills the
// framebuffer: drawn a cell at a time with every layer at once, whole or in
// bands that cut cells anywhere, it is the view's GL picture byte for byte.
TEST_F(RenderTest, CellDrawingGivesTheViewsPixels) {
    struct Art {
        const char* name;
        std::uint8_t frameWidth, frameHeight;
        std::uint32_t width, height;
        std::vector<std::array<double, 4>> frames;
        bool cornersOnly; // opaque but for transparent 4 x 4 corners
    };
    const Art art[] = {
        {"mirror", 32, 32, 32, 32, {{1, 1, 0, 0}}, false},
        {"half", 32, 32, 64, 32, {{0.5, 0, 1, 1}}, false},
        {"magnified", 32, 32, 16, 16, {{0, 0, 1, 1}}, false},
        {"repeat", 32, 32, 16, 16, {{0.25 / 16, 0, 2 + 0.25 / 16, 1}}, false},
        {"unset", 32, 32, 8, 8, {}, false},
        {"odd", 24, 20, 24, 20, {{0, 0, 1, 1}}, false},
        {"low", 32, 8, 32, 8, {{0, 0, 1, 1}}, false},
        {"corners", 32, 32, 32, 32, {{0, 0, 1, 1}}, true},
        {"corners2", 32, 32, 32, 32, {{0, 0, 1, 1}}, true},
    };
    std::vector<std::string> names;
    std::uint32_t seed = 1;
    for (const Art& a : art) {
        const std::string file = std::string("teif/t/") + a.name + ".teif";
        writeBytes(dir.file(file),
                   teifBytes(a.frameWidth, a.frameHeight, a.width, a.height, a.frames,
                             [seed, &a](std::uint32_t x, std::uint32_t y) {
                                 Texel t = varied(x, y, seed);
                                 if (a.cornersOnly)
                                     t.a = (x < 4 || x >= 28) && (y < 4 || y >= 28) ? 0 : 255;
                                 return t;
                             }));
        names.push_back(std::string("teif\\t\\") + a.name + ".teif");
        ++seed;
    }
    map.create(20, 15); // 640 x 480: the whole map in the framebuffer
    for (int column = 0; column < 20; ++column)
        for (int row = 0; row < 15; ++row) {
            // Some cells empty on every layer, some on the lower ones only.
            if ((column + row) % 7 != 0)
                paint(names[(column * 5 + row) % names.size()], 0, column, row);
            if ((column * 3 + row) % 4 != 0)
                paint(names[(column + 2 * row) % names.size()], 1, column, row);
            if ((column + row) % 3 != 1)
                paint(names[(column * row + 1) % names.size()], 2, column, row);
        }
    view.cameraX = 0;
    view.cameraY = 0;

    // In memory first: the upload below drops the decoded pixels.
    FrameSampleCache cache;
    CellArtSet cellArt;
    for (ImageList& list : map.layerImages) {
        list.rewind();
        for (std::int32_t i = 0; i < list.count; ++i, list.next()) {
            Image& image = list.current->image;
            image.stepAnimation(g_clock.frameTick);
            const FrameSamples& samples = cache.samples(image, image.currentFrame);
            ASSERT_TRUE(samples.exact) << image.name;
            ASSERT_TRUE(cellArt.add(image, image.pixels, samples)) << image.name;
        }
    }
    const std::vector<std::uint32_t> layers = {0, 1, 2};
    // Picture rows from the top, RGB.
    const auto drawByCell = [&](std::uint32_t top, std::uint32_t rows) {
        std::vector<std::uint8_t> pixels(std::size_t(640) * rows * 3, 77);
        drawCellRowsInto(map, layers, cellArt, top, rows, pixels.data());
        return pixels;
    };
    const std::pair<std::uint32_t, std::uint32_t> bands[] = {
        {0, 480}, {0, 1}, {7, 33}, {100, 64}, {31, 2}, {479, 1}};
    std::vector<std::vector<std::uint8_t>> drawnByCell;
    for (const auto& [top, rows] : bands)
        drawnByCell.push_back(drawByCell(top, rows));

    gl.clear();
    uploadTextures(map, textures, kMapEditorLoading);
    renderMap(map, view, g_clock.frameTick);
    const std::vector<std::uint8_t> drawn = readFramebuffer(640, 480); // bottom row first
    for (std::size_t i = 0; i < std::size(bands); ++i) {
        const auto [top, rows] = bands[i];
        SCOPED_TRACE("rows from " + std::to_string(top));
        int wrong = 0;
        for (std::uint32_t y = 0; y < rows; ++y)
            for (std::uint32_t x = 0; x < 640; ++x)
                for (int c = 0; c < 3; ++c) {
                    const std::uint8_t want = drawn[((479 - top - y) * 640 + x) * 4 + c];
                    const std::uint8_t got = drawnByCell[i][(y * 640 + x) * 3 + c];
                    if (got != want && wrong++ < 5)
                        ADD_FAILURE() << "pixel " << x << ", " << top + y << " (from the top)"
                                      << " channel " << c << ": " << int(got) << ", GL "
                                      << int(want);
                }
        EXPECT_EQ(wrong, 0);
    }
}

// A frame larger than its cell has no cell art: its cells overlap others.
TEST(MapRaster, FramesLargerThanACellHaveNoCellArt) {
    std::vector<std::uint8_t> texels(48 * 40 * 4, 255);
    Image image;
    image.pixelWidth = 48;
    image.pixelHeight = 40;
    image.frames[0] = {0.0, 0.0, 1.0, 1.0};
    image.pixels = texels.data();
    for (const auto& [width, height, fits] :
         {std::tuple{32u, 32u, true}, {33u, 32u, false}, {32u, 33u, false}, {8u, 4u, true}}) {
        image.frameWidth = width;
        image.frameHeight = height;
        const FrameSamples samples = frameSamples(image, 0);
        ASSERT_TRUE(samples.exact);
        CellArt art;
        EXPECT_EQ(makeCellArt(image, texels.data(), samples, art), fits) << width << " x " << height;
    }
    image.pixels = nullptr;
}

// The batches (vertex arrays, a draw call for each texture of a layer, or
// for each run where quads overlap) give the pixels of one quad a cell.
TEST_F(RenderTest, BatchesGiveThePixelsOfOneQuadACell) {
    struct Art {
        const char* name;
        std::uint8_t frameWidth, frameHeight;
        std::uint32_t width, height;
        std::array<double, 4> frame;
    };
    const Art art[] = {
        {"mirror", 32, 32, 32, 32, {1, 1, 0, 0}},
        {"half", 32, 32, 64, 32, {0.5, 0, 1, 1}},
        {"magnified", 32, 32, 16, 16, {0.2426, 0.1, 0.93, 1}},
        {"odd", 24, 20, 24, 20, {0, 0, 1, 1}},
        {"big", 48, 40, 48, 40, {0, 0, 1, 1}}, // overlaps the next cells
    };
    std::vector<std::string> names;
    std::uint32_t seed = 7;
    for (const Art& a : art) {
        writeBytes(dir.file(std::string("teif/t/") + a.name + ".teif"),
                   teifBytes(a.frameWidth, a.frameHeight, a.width, a.height, {a.frame},
                             [seed](std::uint32_t x, std::uint32_t y) {
                                 return varied(x, y, seed);
                             }));
        names.push_back(std::string("teif\\t\\") + a.name + ".teif");
        ++seed;
    }
    struct Case {
        const char* what;
        std::size_t sprites; // how many of art the second and third layers use
        double extent;       // the projection's width (height: three quarters)
    };
    const Case cases[] = {
        {"tiles that fit their cells, one bucket a texture", 4, 640},
        {"sprites larger than their cells, in order", 5, 640},
        {"the whole map in view, quads smaller than pixels", 5, 640 * 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        map.unload();
        map.create(40, 30);
        showTopLeft(view, map);
        for (int column = 0; column < 40; ++column)
            for (int row = 0; row < 30; ++row) {
                paint((column + row) % 2 == 0 ? red : green, 0, column, row);
                if ((column * 3 + row) % 4 != 0)
                    paint(names[std::size_t(column + 2 * row) % c.sprites], 1, column, row);
                if ((column + row) % 3 == 0)
                    paint(names[std::size_t(column * row + 1) % c.sprites], 2, column, row);
            }
        view.viewWidth = std::uint32_t(c.extent);
        view.viewHeight = std::uint32_t(c.extent * 3 / 4);
        view.cameraX = c.extent > 640 ? 0 : 13;
        view.cameraY = c.extent > 640 ? 0 : 229;
        uploadTextures(map, textures, kMapEditorLoading);
        setUpViewState(640, 480, {c.extent, c.extent * 3 / 4});
        const std::int64_t tick = g_clock.read();

        gl.clear();
        const std::int64_t quadsNext = drawMapQuadByQuad(map, view, tick);
        const std::vector<std::uint8_t> quads = readFramebuffer(640, 480);
        gl.clear();
        MapBatch batch;
        const std::int64_t batchNext = batch.draw(map, view, tick);
        const std::vector<std::uint8_t> batched = readFramebuffer(640, 480);
        EXPECT_EQ(batchNext, quadsNext);

        int wrong = 0;
        for (std::size_t i = 0; i < quads.size(); ++i)
            if (quads[i] != batched[i] && wrong++ < 5)
                ADD_FAILURE() << "pixel " << (i / 4) % 640 << ", " << i / 4 / 640 << " channel "
                              << i % 4 << ": " << int(batched[i]) << ", quad by quad "
                              << int(quads[i]);
        EXPECT_EQ(wrong, 0);
        int lit = 0;
        for (std::size_t i = 0; i < quads.size(); i += 4)
            lit += quads[i] != 0 || quads[i + 1] != 0 || quads[i + 2] != 0;
        // The map (1,280 x 960 units) covers the view at 640 units, a
        // sixteenth of it at 5,120.
        EXPECT_GE(lit, int(640 * 480 * (640 / c.extent) * (640 / c.extent) * 0.9))
            << "the map is drawn";
    }
}

// ---- The zoomed-out overview (map_drawing.h) against the full drawing ----

namespace {

// Tile art like the map tools benchmark's: two colours in one of five
// patterns (solid, checker, stripes, diagonal, gradient) with transparent
// 4 x 4 corners; or smooth art: solid or a gradient, no corners. Every
// fourth image half transparent all over.
std::vector<std::uint8_t> tileArt(std::uint32_t index, bool patterns) {
    std::mt19937 random(index);
    const auto colour = [&random] {
        return Texel{std::uint8_t(random()), std::uint8_t(random()), std::uint8_t(random()), 255};
    };
    const Texel first = colour();
    const Texel second = colour();
    const std::uint32_t size = 2 + random() % 7;
    return teifBytes(32, 32, 32, 32, {{0, 0, 1, 1}}, [=](std::uint32_t x, std::uint32_t y) {
        if (patterns && (x < 4 || x >= 28) && (y < 4 || y >= 28))
            return Texel{255, 0, 255, 0};
        Texel t = first;
        switch (patterns ? index % 5 : index % 2 * 4) {
        case 1:
            t = (x / size + y / size) % 2 ? first : second;
            break;
        case 2:
            t = (y / size) % 2 ? first : second;
            break;
        case 3:
            t = ((x + y) / size) % 2 ? first : second;
            break;
        case 4:
            for (int c = 0; c < 3; ++c)
                (&t.r)[c] = std::uint8_t(((&first.r)[c] * (31 - x) + (&second.r)[c] * x) / 31);
            break;
        default:
            break;
        }
        if (index % 4 == 3)
            t.a = 128;
        return t;
    });
}

// The overview's mean difference from the full drawing, per channel of 255,
// on smooth tile art and on high-contrast patterns.
constexpr double kOverviewSmoothBound = 1.0;
constexpr double kOverviewPatternBound = 28.0;

// The mean absolute difference per colour channel of two 640-wide RGBA
// pictures over their lower-left width x height pixels.
double meanDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b,
                      std::uint32_t width, std::uint32_t height) {
    std::uint64_t sum = 0;
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            for (std::size_t c = 0; c < 3; ++c) {
                const std::size_t i = (std::size_t(y) * 640 + x) * 4 + c;
                sum += std::uint64_t(std::abs(int(a[i]) - int(b[i])));
            }
    return double(sum) / (double(width) * height * 3);
}

} // namespace

// A map of 150 x 120 cells of tile art on three layers (the top one in
// places only, one cell 64 x 64 of noise reaching into its neighbours)
// drawn at 1/8, 1/16 and 1/32, from its overview and in full: within the
// overview's stated mean difference per channel over the map, also after a
// stroke and after its undo. On smooth art the two differ little; on
// high-contrast patterns finer than the reduced texels (the benchmark's),
// by about half their contrast, which the full drawing's nearest texels
// alias. The overview brought up to date cell by cell is the one a fresh
// overview composes, byte for byte, and after the undo it is the picture
// before the stroke again.
class OverviewTest : public RenderTest, public ::testing::WithParamInterface<bool> {};

TEST_P(OverviewTest, IsTheFullDrawingWithinItsMeanDifference) {
    const bool patterns = GetParam();
    const double bound = patterns ? kOverviewPatternBound : kOverviewSmoothBound;
    constexpr int kArt = 40;
    std::vector<std::string> art;
    for (int i = 0; i < kArt; ++i) {
        art.push_back("teif\\t\\art" + std::to_string(i) + ".teif");
        writeBytes(dir.file("teif/t/art" + std::to_string(i) + ".teif"), tileArt(i, patterns));
    }
    writeBytes(dir.file("teif/t/big.teif"), teifBytes(64, 64, 64, 64, {{0, 0, 1, 1}},
                                                      [](std::uint32_t x, std::uint32_t y) {
                                                          return varied(x, y, 7);
                                                      }));
    map.create(150, 120);
    std::mt19937 random(5);
    for (int column = 0; column < 150; ++column)
        for (int row = 0; row < 120; ++row) {
            paint(art[random() % kArt], 0, column, row);
            paint(art[random() % kArt], 1, column, row);
            if ((column / 8 + row / 8) % 3 == 0)
                paint(art[random() % kArt], 2, column, row);
        }
    paint("teif\\t\\big.teif", 2, 40, 60);
    textures.setReducing(true); // as the map view uploads
    uploadTextures(map, textures, kMapEditorLoading);

    MapOverview kept;
    const auto draw = [&](int level, bool overview, MapOverview* with = nullptr) {
        MapViewState shown = view;
        shown.clientWidth = 640;
        shown.clientHeight = 480;
        shown.viewWidth = zoomedExtent(kMapViewWidth, level);
        shown.viewHeight = zoomedExtent(kMapViewHeight, level);
        shown.cameraX = 0;
        shown.cameraY = 0;
        setUpViewState(640, 480, projectionExtent(640, 480, shown.viewWidth, shown.viewHeight));
        gl.clear();
        if (overview) {
            EXPECT_LE(MapOverview::cellPixels(shown), MapOverview::kLargestCellPixels);
            (with != nullptr ? *with : kept).draw(map, shown, g_clock.frameTick, textures);
        } else {
            renderMap(map, shown, g_clock.frameTick);
        }
        return readFramebuffer(640, 480);
    };
    const auto expectClose = [&](const char* when) {
        for (int level : {-3, -4, -5}) {
            SCOPED_TRACE(std::string(when) + ", zoom level " + std::to_string(level));
            // The map's picture: 150 x 120 cells of 32 >> -level pixels.
            const std::uint32_t cell = 32u >> -level;
            const double difference =
                meanDifference(draw(level, true), draw(level, false), 150 * cell, 120 * cell);
            EXPECT_LE(difference, bound);
            RecordProperty(std::string("mean_difference_") + when + "_" + std::to_string(-level),
                           std::to_string(difference));
            MapOverview fresh;
            EXPECT_TRUE(draw(level, true) == draw(level, true, &fresh))
                << "the overview kept up to date differs from a fresh one";
        }
    };
    expectClose("loaded");
    const std::vector<std::uint8_t> before = draw(-3, true);

    // A stroke of a solid image over a block on the top layer: the overview
    // shows it there.
    const std::string stroke = image(dir, "teif\\t\\stroke.bmp", kGreen);
    map.startRecording();
    for (int column = 10; column < 30; ++column)
        for (int row = 20; row < 30; ++row)
            paint(stroke, 2, column, row);
    const CellChanges changes = map.finishRecording();
    uploadTextures(map, textures, kMapEditorLoading);
    const std::vector<std::uint8_t> painted = draw(-3, true);
    // Cell (15, 25) is drawn at 4 x 4 pixels from x 60, y (120 - 26) * 4.
    const std::size_t at = ((std::size_t(120 - 26) * 4 + 1) * 640 + 61) * 4;
    EXPECT_EQ(painted[at], 0);
    EXPECT_EQ(painted[at + 1], 255);
    EXPECT_EQ(painted[at + 2], 0);
    expectClose("stroke");

    ASSERT_TRUE(map.undoChanges(changes));
    expectClose("undone");
    EXPECT_TRUE(draw(-3, true) == before) << "the undone stroke still shows";
}

INSTANTIATE_TEST_SUITE_P(Art, OverviewTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& art) {
                             return art.param ? "Patterns" : "Smooth";
                         });

namespace {

// A 640 x 480 picture of the map at a zoom level with the camera at a cell
// (column, line from the bottom): from an overview, or in full.
class OverviewChunkTest : public RenderTest {
protected:
    std::vector<std::uint8_t> draw(int level, std::uint32_t column, std::uint32_t line,
                                   MapOverview* overview) {
        MapViewState shown = view;
        shown.clientWidth = 640;
        shown.clientHeight = 480;
        shown.viewWidth = zoomedExtent(kMapViewWidth, level);
        shown.viewHeight = zoomedExtent(kMapViewHeight, level);
        shown.cameraX = column * kTileSize;
        shown.cameraY = line * kTileSize;
        setUpViewState(640, 480, projectionExtent(640, 480, shown.viewWidth, shown.viewHeight));
        gl.clear();
        uploadTextures(map, textures, kMapEditorLoading);
        if (overview != nullptr)
            overview->draw(map, shown, g_clock.frameTick, textures);
        else
            renderMap(map, shown, g_clock.frameTick);
        return readFramebuffer(640, 480);
    }
    // Cells are painted by column and line from the bottom.
    void paintAt(const std::string& name, std::uint32_t layer, int column, int line) {
        paint(name, layer, column, static_cast<int>(map.height) - 1 - line);
    }
};

} // namespace

// The overview composes a part of the map (a chunk) when a pass first shows
// it and keeps only the parts composed up to date. Solid images at 1/4 (8
// texels a cell: the overview is the full drawing, pixel for pixel) and
// further out: cells painted in a part not shown yet, cells across the
// parts' edges and an image of 2 x 2 cells reaching over them show wherever
// the view then looks, as in full and as a fresh overview draws them.
TEST_F(OverviewChunkTest, PartsShownLaterAndAcrossTheirEdgesShowTheirChanges) {
    textures.setReducing(true);
    const std::string yellow = image(dir, "teif\\t\\yellow.bmp", {255, 255, 0});
    writeBytes(dir.file("teif/t/big.teif"),
               teifBytes(64, 64, 64, 64, {{0, 0, 1, 1}}, [](std::uint32_t, std::uint32_t) {
                   return Texel{0, 128, 255, 255};
               }));
    map.create(150, 120);
    for (int column = 0; column < 150; ++column)
        for (int line = 0; line < 120; ++line)
            paintAt((column + line) % 3 == 0 ? red : blue, 0, column, line);
    paintAt("teif\\t\\big.teif", 2, 140, 5); // images larger than a cell from the start
    MapOverview kept;
    // First shown: the lower left (80 x 60 cells).
    const std::vector<std::uint8_t> first = draw(-2, 0, 0, &kept);
    EXPECT_TRUE(first == draw(-2, 0, 0, nullptr));

    for (int column = 118; column < 124; ++column) // a part not shown yet
        for (int line = 105; line < 112; ++line)
            paintAt(green, 1, column, line);
    for (int column = 29; column < 36; ++column) // over the edges of shown parts
        for (int line = 29; line < 36; ++line)
            paintAt(yellow, 1, column, line);
    paintAt("teif\\t\\big.teif", 2, 31, 31); // reaching from one part into three
    paintAt(green, 0, 63, 63);               // a corner cell of a shown part

    struct Shown {
        int level;
        std::uint32_t column, line;
    };
    for (const Shown& at : {Shown{-2, 0, 0}, Shown{-2, 100, 90}, Shown{-2, 20, 20},
                            Shown{-2, 70, 60}, Shown{-3, 0, 0}, Shown{-4, 0, 0},
                            Shown{-5, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << "zoom level " << at.level << " at cell " << at.column
                                        << "," << at.line);
        const std::vector<std::uint8_t> picture = draw(at.level, at.column, at.line, &kept);
        MapOverview fresh;
        EXPECT_TRUE(picture == draw(at.level, at.column, at.line, &fresh))
            << "the overview kept differs from a fresh one";
        if (at.level == -2) {
            EXPECT_TRUE(picture == draw(at.level, at.column, at.line, nullptr))
                << "the overview differs from the full drawing";
        }
    }
    // At 1/4 with the camera at (100, 90), cell (120, 108) is drawn at 8 x 8
    // pixels from (160, 144).
    const std::vector<std::uint8_t> later = draw(-2, 100, 90, &kept);
    const std::size_t at = (std::size_t(148) * 640 + 164) * 4;
    EXPECT_EQ(later[at], 0);
    EXPECT_EQ(later[at + 1], 255);
    EXPECT_EQ(later[at + 2], 0);
}

// With no image larger than a cell, the overview composes cell by cell from
// the highest layer that hides the whole cell: three layers of smooth tile
// art (every fourth image half transparent, the top layer in places) are
// still the full drawing within the overview's mean difference.
TEST_F(OverviewChunkTest, CellsOfImagesNoLargerThanACellAreComposedFromTheHighestOpaqueLayer) {
    textures.setReducing(true);
    constexpr int kArt = 12;
    std::vector<std::string> art;
    for (int i = 0; i < kArt; ++i) {
        art.push_back("teif\\t\\art" + std::to_string(i) + ".teif");
        writeBytes(dir.file("teif/t/art" + std::to_string(i) + ".teif"), tileArt(i, false));
    }
    map.create(70, 50);
    std::mt19937 random(9);
    for (int column = 0; column < 70; ++column)
        for (int line = 0; line < 50; ++line) {
            paintAt(art[random() % kArt], 0, column, line);
            paintAt(art[random() % kArt], 1, column, line);
            if ((column / 4 + line / 4) % 2 == 0)
                paintAt(art[random() % kArt], 2, column, line);
        }
    for (int level : {-3, -4, -5}) {
        SCOPED_TRACE(testing::Message() << "zoom level " << level);
        MapOverview overview;
        const std::uint32_t cell = 32u >> -level;
        EXPECT_LE(meanDifference(draw(level, 0, 0, &overview), draw(level, 0, 0, nullptr),
                                 70 * cell, 50 * cell),
                  kOverviewSmoothBound);
    }
}

// An image of the map reloaded in place (the same record, packed into the
// same shared texture as before) after the overview reduced it: the overview
// shows the new picture.
TEST_F(OverviewChunkTest, AnImageReloadedAfterItsReductionShowsItsNewPicture) {
    textures.setReducing(true);
    textures.setPacking(true); // as the map view uploads
    const std::string other = image(dir, "teif\\t\\other.bmp", {255, 255, 0});
    map.create(40, 30);
    for (int column = 0; column < 40; ++column)
        for (int line = 0; line < 30; ++line)
            paintAt(column < 20 ? red : green, 0, column, line);
    MapOverview kept;
    const std::vector<std::uint8_t> before = draw(-3, 0, 0, &kept);
    EXPECT_EQ(before[(std::size_t(10) * 640 + 10) * 4], 255) << "red first";

    Image* reloaded = map.cell(0, 0, 0);
    ASSERT_NE(reloaded, nullptr);
    reloaded->release();
    ASSERT_TRUE(loadImage(*reloaded, dir.file("teif/t/other.bmp").c_str(), kMapEditorLoading));
    const std::vector<std::uint8_t> after = draw(-3, 0, 0, &kept);
    MapOverview fresh;
    EXPECT_TRUE(after == draw(-3, 0, 0, &fresh)) << "the kept overview shows the old picture";
    EXPECT_TRUE(after == draw(-3, 0, 0, nullptr));
    const std::size_t at = (std::size_t(10) * 640 + 10) * 4;
    EXPECT_EQ(after[at], 255);
    EXPECT_EQ(after[at + 1], 255);
    EXPECT_EQ(after[at + 2], 0);
}

// Cells that a higher layer's opaque image hides wholly are not drawn: the
// picture is that of every cell drawn. Not hidden: a lower image reaching
// beyond its cell (into an uncovered one), one under an opaque image smaller
// than a cell, one under an image with a transparent texel, and one under an
// opaque image on a hidden layer.
TEST_F(RenderTest, CellsHiddenByHigherLayersChangeNoPixel) {
    const auto write = [&](const char* name, std::uint8_t frameWidth, std::uint8_t frameHeight,
                           std::uint32_t size, std::uint8_t alpha, std::uint32_t seed) {
        writeBytes(dir.file(std::string("teif/t/") + name + ".teif"),
                   teifBytes(frameWidth, frameHeight, size, size, {{0, 0, 1, 1}},
                             [=](std::uint32_t x, std::uint32_t y) {
                                 Texel t = varied(x, y, seed);
                                 t.a = x == 3 && y == 3 ? alpha : 255;
                                 return t;
                             }));
        return std::string("teif\\t\\") + name + ".teif";
    };
    const std::string cover = write("cover", 32, 32, 32, 255, 1);
    const std::string small = write("small", 24, 20, 24, 255, 2);
    const std::string holed = write("holed", 32, 32, 32, 0, 3);
    const std::string ground = write("ground", 32, 32, 32, 255, 4);
    const std::string big = write("big", 48, 40, 48, 255, 5);
    map.create(20, 15);
    showTopLeft(view, map);
    for (int column = 0; column < 20; ++column)
        for (int row = 0; row < 15; ++row) {
            paint((column + row) % 5 == 0 ? big : ground, 0, column, row);
            // Above the ground: a cover on the top layer or the middle one,
            // or the small one, or the one with a hole, or nothing.
            switch ((column * 3 + row) % 5) {
            case 0:
                paint(cover, 2, column, row);
                break;
            case 1:
                paint(small, 2, column, row);
                break;
            case 2:
                paint(holed, 2, column, row);
                break;
            case 3:
                paint(cover, 1, column, row);
                break;
            default:
                break;
            }
        }
    uploadTextures(map, textures, kMapEditorLoading);
    for (const bool topShown : {true, false}) {
        SCOPED_TRACE(topShown ? "every layer" : "the top layer hidden");
        view.layerVisible[2] = topShown;
        gl.clear();
        drawMapQuadByQuad(map, view, g_clock.frameTick);
        const std::vector<std::uint8_t> everyCell = readFramebuffer(640, 480);
        gl.clear();
        renderMap(map, view, g_clock.frameTick);
        EXPECT_TRUE(readFramebuffer(640, 480) == everyCell);
    }
}
