// tolm map info, check and render.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <optional>

#include "foundation/byte_io.h"
#include "foundation/image.h"
#include "foundation/image_files.h"
#include "content_builder.h"
#include "test_support.h"
#include "tolm_runner.h"

namespace {

namespace fs = std::filesystem;

// kBlack is what the tests below expect where nothing is drawn or only transparent pixels cover a
// cell, and kMagenta is the colour they treat as transparent.
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kBlue{0, 0, 255};
constexpr Rgb kYellow{255, 255, 0};
constexpr Rgb kCyan{0, 255, 255};

// teif/t: red.bmp (solid red), half.bmp (left half magenta, right half blue),
// two.teif (64 x 32: yellow | cyan, frame 0 the yellow half, frame 1 the cyan).
void writeTestImages(const TempStartDirectory& root) {
    // The images sit under teif/t, so maps refer to them with backslashes, as in
    // "teif\\t\\red.bmp".
    writeSolidBitmap(root.file("teif/t/red.bmp"), 32, 32, kRed);
    writeBytes(root.file("teif/t/half.bmp"),
               bitmapBytes(32, 32, [](std::uint32_t x, std::uint32_t) {
                   return x < 16 ? kMagenta : kBlue;
               }));
    // two.bmp stays outside teif; it is only the source that two.teif is converted from.
    writeBytes(root.file("two.bmp"), bitmapBytes(64, 32, [](std::uint32_t x, std::uint32_t) {
                   return x < 32 ? kYellow : kCyan;
               }));
    const RunResult converted =
        runTolm(root.path(), {"image", "convert", "two.bmp", "teif/t/two.teif", "--frame",
                              "0,0,0.5,1", "--frame", "0.5,0,1,1"});
    // A fatal assertion in a helper only returns from the helper, so the calling test goes on even
    // if this conversion failed.
    ASSERT_EQ(converted.exitCode, 0) << describe(converted);
}

// A 3 x 2 map: layer 0 red everywhere but (0, 1); layer 1 half at (1, 0);
// layer 2 two at (2, 1).
void saveTestMap(const TempStartDirectory& root, const std::string& name) {
    // Six cells minus (0, 1) leaves the five red cells that map info reports for layer 0.
    std::vector<PlacedImage> cells;
    for (std::uint32_t column = 0; column < 3; ++column)
        for (std::uint32_t row = 0; row < 2; ++row)
            if (column != 0 || row != 1)
                cells.push_back({0, column, row, "teif\\t\\red.bmp"});
    cells.push_back({1, 1, 0, "teif\\t\\half.bmp"});
    cells.push_back({2, 2, 1, "teif\\t\\two.teif"});
    // The callback edits the map before it is saved; player start 1 and portal 7 are the only
    // values other than zero that map info shows.
    saveMap(root.root(), name, 3, 2, cells, [](TileMap& map) {
        copyName(map.scriptName, kPathSize, "forest.tesf");
        copyName(map.musicName, kPathSize, "woods.midi");
        map.playerStarts[1] = {2, 1};
        map.portals[7] = {0, 1};
    });
}

TEST(TolmMapRender, DrawsEveryCellAsTheTilesGive) {
    TempStartDirectory root;
    writeTestImages(root);
    saveTestMap(root, "test.temf");

    // layers is the --layers value (nullptr for none); middle and top say whether layers 1 and 2
    // should appear in the picture.
    struct LayerCase {
        const char* layers;
        bool middle;
        bool top;
    };
    // "2,0,1" must give the same picture as all layers, so the listed order does not change the
    // drawing order. "1" alone gives black everywhere except blue on the right half of cell (1,
    // 0).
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
        // Layer 0 is drawn exactly when no --layers is given or the list contains the digit 0.
        const bool bottom =
            test.layers == nullptr || std::string(test.layers).find('0') != std::string::npos;
        int wrong = 0;
        for (std::uint32_t y = 0; y < 64; ++y) {
            for (std::uint32_t x = 0; x < 96; ++x) {
                // Cells are 32 pixels square, so the 3 x 2 map gives 96 x 64 pixels; for example
                // pixel (40, 5) lies in column 1, row 0.
                const std::uint32_t column = x / 32;
                const std::uint32_t row = y / 32;
                // Cell (0, 1) has no layer-0 image, so it stays black even when layer 0 is drawn.
                Rgb expected = bottom && !(column == 0 && row == 1) ? kRed : kBlack;
                if (test.middle && column == 1 && row == 0 && x % 32 >= 16)
                    expected = kBlue; // the magenta half shows what lies below
                // two.teif is 64 pixels wide, but only frame 0 (the yellow half) is drawn, and it
                // fills the whole cell.
                if (test.top && column == 2 && row == 1)
                    expected = kYellow; // the first frame only
                // wrong counts every bad pixel, but the post-increment means only the first five
                // get their own failure message.
                if (!(pixelAt(picture, x, y) == expected) && wrong++ < 5)
                    ADD_FAILURE() << "pixel " << x << ", " << y;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// An image file named on several layers is read once: drawing only a later
// layer still finds its pixels, in memory and on GL.
TEST(TolmMapRender, ImagesOfSeveralLayersDrawOnEachLayerAlone) {
    TempStartDirectory root;
    writeTestImages(root);
    // red.bmp is used on layers 0 and 2, and half.bmp on layers 2 and 1. With only layer 2 drawn,
    // cell (1, 0) is red (pixel 40) and cell (0, 0) is half: black at x 5 where the magenta is,
    // blue at x 20.
    saveMap(root.root(), "test.temf", 2, 1,
            {{0, 0, 0, "teif\\t\\red.bmp"},
             {2, 1, 0, "teif\\t\\red.bmp"},
             {2, 0, 0, "teif\\t\\half.bmp"},
             {1, 1, 0, "teif\\t\\half.bmp"}});
    for (const char* renderer : {"auto", "gl"}) {
        SCOPED_TRACE(renderer);
        const RunResult result = runTolm(root.path(), {"map", "render", "test.temf", "out.png",
                                                       "--layers", "2", "--renderer", renderer});
        ASSERT_EQ(result.exitCode, 0) << describe(result);
        const tolm::PngPicture picture = readPicture(root.file("out.png"));
        ASSERT_EQ(picture.width, 64u);
        EXPECT_EQ(pixelAt(picture, 40, 5), kRed);
        EXPECT_EQ(pixelAt(picture, 5, 5), kBlack); // the magenta half is transparent
        EXPECT_EQ(pixelAt(picture, 20, 5), kBlue);
    }
}

// Renders test.temf with the arguments added; the picture.
tolm::PngPicture renderMap(const TempStartDirectory& root, std::vector<std::string> extra) {
    // The extra arguments follow the map and output names; the test using this helper continues
    // even when the render fails, and reading the picture then reports it.
    std::vector<std::string> arguments = {"map", "render", "test.temf", "out.png"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    const RunResult result = runTolm(root.path(), arguments);
    EXPECT_EQ(result.exitCode, 0) << describe(result);
    EXPECT_EQ(result.err, ""); // no progress line when stderr is not a terminal
    return readPicture(root.file("out.png"));
}

// Images wider and taller than a cell (48 x 80, with transparent pixels) on
// cells of two layers, over a full bottom layer: the map drawn in bands of any
// height, so that the images cross band edges, is the picture drawn in one.
TEST(TolmMapRender, BandsGiveTheSingleFramePicture) {
    TempStartDirectory root;
    writeTestImages(root);
    // About one pixel in seven is magenta, so layer 1 has see-through holes. Elsewhere red is x *
    // 5 and green is y * 3, so each pixel's position can be read back from its colour.
    writeBytes(root.file("tall.bmp"), bitmapBytes(48, 80, [](std::uint32_t x, std::uint32_t y) {
                   return (x + y) % 7 == 0 ? kMagenta
                                           : Rgb{std::uint8_t(x * 5), std::uint8_t(y * 3), 90};
               }));
    const RunResult converted =
        runTolm(root.path(), {"image", "convert", "tall.bmp", "teif/t/tall.teif", "--frame-size",
                              "48,80", "--frame", "0,0,1,1"});
    ASSERT_EQ(converted.exitCode, 0) << describe(converted);
    std::vector<PlacedImage> cells;
    for (std::uint32_t column = 0; column < 5; ++column)
        for (std::uint32_t row = 0; row < 7; ++row) {
            cells.push_back({0, column, row, "teif\\t\\red.bmp"});
            // The tall image is on every cell where column + row is a multiple of 3, such as (0,
            // 6).
            if ((column + row) % 3 == 0)
                cells.push_back({1, column, row, "teif\\t\\tall.teif"});
            // half.bmp is on layer 2 where column * row leaves 1 when divided by 4, such as (1, 1)
            // and (1, 5).
            if ((column * row) % 4 == 1)
                cells.push_back({2, column, row, "teif\\t\\half.bmp"});
        }
    saveMap(root.root(), "test.temf", 5, 7, cells);

    // 1000 rows is more than the 224-pixel height, so this render is a single band and serves as
    // the reference.
    const tolm::PngPicture single = renderMap(root, {"--band-rows", "1000"});
    ASSERT_EQ(single.width, 160u);
    ASSERT_EQ(single.height, 224u);
    // The tall image shows above its cell: (0, 6) holds it, the bottom-left
    // cell, and its top reaches 80 pixels up from the map's bottom edge.
    EXPECT_EQ(pixelAt(single, 1, 224 - 80), (Rgb{5, 0, 90}));
    // Drawn in memory (the default here) and on GL alike.
    for (const char* renderer : {"auto", "gl"})
        for (const char* band : {"1", "20", "33", "64"}) {
            SCOPED_TRACE(std::string(renderer) + ", bands of " + band);
            const tolm::PngPicture banded =
                renderMap(root, {"--band-rows", band, "--renderer", renderer});
            ASSERT_EQ(banded.width, single.width);
            ASSERT_EQ(banded.height, single.height);
            // Whole pixel buffers are compared for exact equality, so even a one-level difference
            // fails.
            EXPECT_TRUE(banded.pixels == single.pixels);
        }
}

// Tile art on all three layers (opaque, transparent halves and corners,
// every alpha value, a frame lower than a cell), drawn in memory a cell at a
// time with every layer at once, in bands that cut cells anywhere: the
// picture GL draws.
TEST(TolmMapRender, TileArtDrawnByCellIsTheGlPicture) {
    TempStartDirectory root;
    writeTestImages(root);
    // RGBA texels whose alpha (x * 7 + y * 13) % 256 varies across the tile. For example x 1, y 1
    // gives alpha 20, so partial blending is tested on many values.
    std::vector<std::uint8_t> texels(32 * 32 * 4);
    for (std::uint32_t i = 0; i < 32 * 32; ++i) {
        const std::uint32_t x = i % 32;
        const std::uint32_t y = i / 32;
        texels[i * 4] = std::uint8_t(x * 8);
        texels[i * 4 + 1] = std::uint8_t(y * 8);
        texels[i * 4 + 2] = 200;
        texels[i * 4 + 3] = std::uint8_t((x * 7 + y * 13) % 256);
    }
    Image glass;
    glass.pixelWidth = glass.pixelHeight = 32;
    glass.frameWidth = 32;
    glass.frameHeight = 32;
    glass.pixels = texels.data();
    ASSERT_TRUE(writeImageFile(root.root(), glass, root.file("teif/t/glass.teif").c_str()));
    // low.teif keeps the same texels but takes only the bottom half as its one frame, 12 pixels
    // high, less than the 32-pixel cell.
    glass.frameHeight = 12; // drawn at the cell's bottom
    glass.frames[0] = {0.0, 0.0, 1.0, 0.5};
    glass.frameCount = 1;
    ASSERT_TRUE(writeImageFile(root.root(), glass, root.file("teif/t/low.teif").c_str()));
    glass.pixels = nullptr;
    const char* art[] = {"teif\\t\\red.bmp", "teif\\t\\half.bmp", "teif\\t\\two.teif",
                         "teif\\t\\glass.teif", "teif\\t\\low.teif"};
    std::vector<PlacedImage> cells;
    // (column + row + layer) % 4 leaves some cells empty on each layer, and the index into art
    // mixes all five images across the cells and layers.
    for (std::uint32_t column = 0; column < 6; ++column)
        for (std::uint32_t row = 0; row < 5; ++row)
            for (std::uint32_t layer = 0; layer < 3; ++layer)
                if ((column + row + layer) % 4 != 0)
                    cells.push_back({layer, column, row, art[(column * 3 + row + layer) % 5]});
    saveMap(root.root(), "test.temf", 6, 5, cells);

    // The GL render is the reference; the default renderer must draw the same pixels in every band
    // height below.
    const tolm::PngPicture drawnByGl = renderMap(root, {"--renderer", "gl"});
    ASSERT_EQ(drawnByGl.width, 192u);
    ASSERT_EQ(drawnByGl.height, 160u);
    for (const char* band : {"1", "20", "33", "1000"}) {
        SCOPED_TRACE(std::string("bands of ") + band);
        const tolm::PngPicture drawn = renderMap(root, {"--band-rows", band});
        EXPECT_TRUE(drawn.pixels == drawnByGl.pixels);
    }
}

// Extreme shapes: one cell, one row and one column of 255 cells.
TEST(TolmMapRender, OneCellOneRowAndOneColumnMaps) {
    TempStartDirectory root;
    writeTestImages(root);
    // 255 is the largest width or height that a single byte holds, as mapFileBytes writes them.
    for (const auto& [columns, rows] : {std::pair{1u, 1u}, {255u, 1u}, {1u, 255u}}) {
        SCOPED_TRACE(std::to_string(columns) + " x " + std::to_string(rows));
        std::vector<PlacedImage> cells;
        for (std::uint32_t column = 0; column < columns; ++column)
            for (std::uint32_t row = 0; row < rows; ++row)
                cells.push_back({0, column, row,
                                 (column + row) % 2 ? "teif\\t\\half.bmp" : "teif\\t\\red.bmp"});
        saveMap(root.root(), "test.temf", columns, rows, cells);
        const tolm::PngPicture picture = renderMap(root, {});
        ASSERT_EQ(picture.width, 32 * columns);
        ASSERT_EQ(picture.height, 32 * rows);
        int wrong = 0;
        for (std::uint32_t y = 0; y < picture.height; ++y)
            for (std::uint32_t x = 0; x < picture.width; ++x) {
                const bool half = (x / 32 + y / 32) % 2 != 0;
                // Cells where column + row is odd hold half.bmp with nothing under it, so their
                // magenta left half is black and the right half blue.
                const Rgb expected = !half ? kRed : x % 32 < 16 ? kBlack : kBlue;
                if (!(pixelAt(picture, x, y) == expected) && wrong++ < 5)
                    ADD_FAILURE() << "pixel " << x << ", " << y;
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(TolmMapRender, MissingImageIsBadInput) {
    TempStartDirectory root;
    writeTestImages(root);
    saveTestMap(root, "test.temf");
    // The map is saved first and the image removed afterwards, so only render can notice it is
    // missing; the message uses the name as stored in the map.
    fs::remove(root.file("teif/t/half.bmp"));
    const RunResult result = runTolm(root.path(), {"map", "render", "test.temf", "out.png"});
    EXPECT_TRUE(failedWithMessage(result, "teif\\t\\half.bmp"));
    // A failed render must not leave a partial out.png behind.
    EXPECT_FALSE(fs::exists(root.file("out.png")));
}

TEST(TolmMapInfo, PrintsSizeSettingsAndLayers) {
    TempStartDirectory root;
    writeTestImages(root);
    saveTestMap(root, "test.temf");
    const RunResult result = runTolm(root.path(), {"map", "info", "test.temf"});
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    // All eight player starts and all eight portals are listed, including the ones that are zero.
    EXPECT_EQ(result.out,
              "map: test.temf\n"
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
              "  teif\\t\\red.bmp: 5 cells, 32 x 32 pixels, frame size 32 x 32, 1 frame\n"
              "layer 1: 1 images, 1 cells\n"
              "  teif\\t\\half.bmp: 1 cells, 32 x 32 pixels, frame size 32 x 32, 1 frame\n"
              "layer 2: 1 images, 1 cells\n"
              "  teif\\t\\two.teif: 1 cells, 64 x 32 pixels, frame size 32 x 32, 2 frames\n");
}

// layer must be 0, 1 or 2, because mapFileBytes indexes totals with it; cells are column and row
// bytes.
struct Record {
    std::uint32_t layer;
    std::string name;
    std::vector<std::pair<std::uint8_t, std::uint8_t>> cells;
};

// A map file of width x height with the records given, written byte by byte
// so that it can disagree with itself. Header totals come from the records
// unless given.
std::vector<std::uint8_t>
mapFileBytes(std::uint8_t width, std::uint8_t height, const std::string& script,
             const std::vector<Record>& records,
             std::optional<std::array<std::uint32_t, 6>> header = std::nullopt) {
    ByteWriter writer;
    writer.writeU8(21);
    writer.writeU8(width);
    writer.writeU8(height);
    for (int i = 0; i < 32; ++i)
        writer.writeU8(0);
    // The script name is written with a one-byte length, then its bytes, then a zero byte.
    writer.writeU8(static_cast<std::uint8_t>(script.size()));
    writer.writeBytes(script.data(), script.size());
    writer.writeU8(0);
    // totals holds the image counts of layers 0 to 2, then their cell counts. For example red
    // (layer 0, two cells) plus half (layer 1, one cell) gives {1, 1, 0, 2, 1, 0}.
    std::array<std::uint32_t, 6> totals{};
    for (const Record& record : records) {
        totals[record.layer] += 1;
        totals[3 + record.layer] += static_cast<std::uint32_t>(record.cells.size());
    }
    // A given header is written instead of the counted totals, so the header can disagree with the
    // records.
    for (std::uint32_t total : header.value_or(totals))
        writer.writeU32LE(total);
    // Every layer gets its group, even when it is empty, and the records follow in the order given
    // within their layer.
    for (std::uint32_t layer = 0; layer < 3; ++layer) {
        writer.writeU8(2);
        for (const Record& record : records) {
            if (record.layer != layer)
                continue;
            writer.writeU8(1);
            writer.writeU32LE(static_cast<std::uint32_t>(record.name.size()));
            writer.writeBytes(record.name.data(), record.name.size());
            writer.writeU32LE(static_cast<std::uint32_t>(record.cells.size()));
            // Cells are written as single bytes, so cells outside the map, such as (7, 7), can
            // still be written.
            for (const auto& [column, row] : record.cells) {
                writer.writeU8(column);
                writer.writeU8(row);
            }
        }
    }
    // The last byte is the end marker; ListsEveryProblem removes it.
    writer.writeU8(3);
    return writer.bytes();
}

struct CheckCase {
    const char* name;
    std::string script;
    std::vector<Record> records;
    std::optional<std::array<std::uint32_t, 6>> header;
    // The expected error follows the "tolm: temf/level.temf: " prefix.
    std::string mention; // "" for a map without problems
};

TEST(TolmMapCheck, FindsEachKindOfProblem) {
    const Record red{0, "teif\\t\\red.bmp", {{0, 0}, {2, 1}}};
    const Record half{1, "teif\\t\\half.bmp", {{1, 0}}};
    // In "cells outside the map", (3, 0) and (0, 9) are outside the 3 x 2 map and (1, 0) is
    // inside, hence "2 cells". Each header case changes one layer's count away from {1, 1, 0, 2,
    // 1, 0}.
    const CheckCase cases[] = {
        {"no problem", "level.tesf", {red, half}, std::nullopt, ""},
        {"no script named", "", {red}, std::nullopt, ""},
        {"missing image",
         "level.tesf",
         {red, {2, "teif\\t\\gone.bmp", {{0, 1}}}},
         std::nullopt,
         "layer 2: the image teif\\t\\gone.bmp does not exist"},
        {"unreadable image",
         "level.tesf",
         {red, {1, "teif\\t\\broken.bmp", {{0, 1}}}},
         std::nullopt,
         "layer 1: the image teif\\t\\broken.bmp cannot be read"},
        // Checked without reading pixels, as a load checks the size.
        {"image cut short in its pixels",
         "level.tesf",
         {red, {1, "teif\\t\\cut.bmp", {{0, 1}}}},
         std::nullopt,
         "layer 1: the image teif\\t\\cut.bmp cannot be read: file ends inside the pixel rows"},
        {"name leaving the root",
         "level.tesf",
         {red, {0, "..\\outside\\red.bmp", {{1, 1}}}},
         std::nullopt,
         "layer 0: the image name \"..\\outside\\red.bmp\" leaves the content root"},
        {"absolute name",
         "level.tesf",
         {red, {0, "/etc/passwd.bmp", {{1, 1}}}},
         std::nullopt,
         "layer 0: the image name \"/etc/passwd.bmp\" leaves the content root"},
        {"cells outside the map",
         "level.tesf",
         {red, {1, "teif\\t\\half.bmp", {{1, 0}, {3, 0}, {0, 9}}}},
         std::nullopt,
         "layer 1: 2 cells of teif\\t\\half.bmp lie outside the 3 x 2 map"},
        {"header counts images",
         "level.tesf",
         {red, half},
         std::array<std::uint32_t, 6>{1, 2, 0, 2, 1, 0},
         "layer 1: the header counts 2 images and 1 cells, the records hold 1 images and 1 cells"},
        {"header counts cells",
         "level.tesf",
         {red, half},
         std::array<std::uint32_t, 6>{1, 1, 0, 3, 1, 0},
         "layer 0: the header counts 1 images and 3 cells, the records hold 1 images and 2 cells"},
        {"missing script",
         "other.tesf",
         {red},
         std::nullopt,
         "the script tesf/other.tesf: no such script file"},
        {"script leaving tesf",
         "..\\level.tesf",
         {red},
         std::nullopt,
         "the script name \"..\\level.tesf\" leaves the tesf folder"},
    };
    for (const CheckCase& test : cases) {
        SCOPED_TRACE(test.name);
        TempStartDirectory root;
        writeTestImages(root);
        // broken.bmp is 20 bytes of one value, and cut.bmp is red.bmp less its last 3 bytes, so
        // its header is fine but the pixel rows end early.
        writeBytes(root.file("teif/t/broken.bmp"), std::vector<std::uint8_t>(20, 0x42));
        std::vector<std::uint8_t> cut = readBytes(root.file("teif/t/red.bmp"));
        cut.resize(cut.size() - 3);
        writeBytes(root.file("teif/t/cut.bmp"), cut);
        // The script files are copied in so that the "level.tesf" cases find an existing script.
        writeBytes(root.file("tesf/level.tesf"), readBytes(fixturePath("tolm/script/level.tesf")));
        writeBytes(root.file("tesf/level.txt"),
                   readBytes(fixturePath("tolm/script/level_saved.txt")));
        writeBytes(root.file("temf/level.temf"),
                   mapFileBytes(3, 2, test.script, test.records, test.header));
        // The map is named without a folder, and check finds it under temf/.
        const RunResult result = runTolm(root.path(), {"map", "check", "level.temf"});
        if (test.mention.empty()) {
            EXPECT_EQ(result.exitCode, 0) << describe(result);
            EXPECT_EQ(result.out, "temf/level.temf: no problems found\n");
        } else {
            EXPECT_TRUE(failedWithMessage(result, "tolm: temf/level.temf: " + test.mention));
            // Each case leaves exactly one problem, so the summary says "1 problem".
            EXPECT_EQ(result.out, "temf/level.temf: 1 problem\n") << result.err;
        }
    }
}

TEST(TolmMapCheck, ListsEveryProblem) {
    TempStartDirectory root;
    writeTestImages(root);
    // The records hold one image and one cell on each layer, so the header {0, 1, 1, 1, 1, 1}
    // disagrees only on layer 0's image count.
    std::vector<std::uint8_t> bytes = mapFileBytes(3, 2, "none.tesf",
                                                   {{0, "teif\\t\\gone.bmp", {{0, 0}}},
                                                    {1, "teif\\t\\red.bmp", {{7, 7}}},
                                                    {2, "..\\x.bmp", {{0, 0}}}},
                                                   std::array<std::uint32_t, 6>{0, 1, 1, 1, 1, 1});
    bytes.pop_back(); // no end marker
    writeBytes(root.file("temf/level.temf"), bytes);
    const RunResult result = runTolm(root.path(), {"map", "check", "level.temf"});
    EXPECT_TRUE(failedWithMessage(result, "the file ends before its end marker"));
    // missing image, cells outside, name leaving the root, end marker, header of layer 0, script
    EXPECT_EQ(result.out, "temf/level.temf: 6 problems\n") << result.err;
    // One line on standard error per problem, six in all.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 6) << result.err;
}

} // namespace

// The commands that only read files make no GL call at all: with a library
// preloaded that ends the process on any context creation, texture or
// drawing call, they still succeed. So does rendering a map of tile art
// (drawn in memory); rendering on GL, the control case, trips.
TEST(TolmWithoutGl, CheckAndInfoRunWithoutAnyGlCall) {
    TempStartDirectory root;
    writeTestImages(root);
    // half.bmp mirrored: blue on the left, the transparent magenta right.
    const RunResult mirrored =
        runTolm(root.path(), {"image", "convert", "teif/t/half.bmp", "teif/t/mirror.teif",
                              "--frame", "1,0,0,1"});
    ASSERT_EQ(mirrored.exitCode, 0) << describe(mirrored);
    // nullptr is passed where saveTestMap gives a callback, so the map keeps its default settings.
    saveMap(root.root(), "plain.temf", 3, 2,
            {{0, 0, 0, "teif\\t\\red.bmp"},
             {1, 1, 0, "teif\\t\\half.bmp"},
             {2, 2, 1, "teif\\t\\two.teif"},
             {2, 0, 1, "teif\\t\\mirror.teif"}},
            nullptr);
    // A frame whose samples fall on texel edges (three columns over two
    // texels) is left to GL.
    const RunResult edges = runTolm(
        root.path(), {"image", "convert", "two.bmp", "teif/t/edges.teif", "--frame-size", "3,32",
                      "--frame", "0,0,0.03125,1"});
    ASSERT_EQ(edges.exitCode, 0) << describe(edges);
    saveMap(root.root(), "edges.temf", 1, 1, {{0, 0, 0, "teif\\t\\edges.teif"}}, nullptr);
    // 99 is the exit code that the tripwire library ends the process with on a GL call, as the "GL
    // call: " check below pairs them.
    const struct {
        std::vector<std::string> arguments;
        int exitCode;
    } cases[] = {
        {{"map", "check", "plain.temf"}, 0},
        {{"map", "info", "plain.temf"}, 0},
        {{"image", "info", "teif/t/two.teif"}, 0},
        {{"map", "render", "plain.temf", "out.png"}, 0}, // drawn in memory
        {{"map", "export-tmx", "plain.temf", "out/plain.tmx"}, 0}, // tiles taken from texels
        {{"map", "render", "plain.temf", "out.png", "--renderer", "gl"}, 99},
        {{"map", "render", "edges.temf", "out.png"}, 99},
    };
    for (const auto& c : cases) {
        const RunResult result =
            runProgram(TOLM_EXECUTABLE, c.arguments, root.path(),
                       {{"LD_PRELOAD", GL_TRIPWIRE_LIBRARY},
                        {"ASAN_OPTIONS", "exitcode=86:verify_asan_link_order=0"}});
        EXPECT_EQ(result.exitCode, c.exitCode) << c.arguments[1] << ": " << describe(result);
        // The "GL call: " message must appear exactly in the cases expected to trip, not in the
        // others.
        EXPECT_EQ(result.err.find("GL call: ") != std::string::npos, c.exitCode == 99)
            << describe(result);
    }
    // export-tmx wrote each image as a PNG tile under out/plain_images, and the mirrored tile
    // shows that its pixels were taken from the frame.
    const tolm::PngPicture tile = readPicture(root.file("out/plain_images/teif/t/mirror.teif.png"));
    ASSERT_EQ(tile.width, 32u);
    ASSERT_EQ(tile.height, 32u);
    // Columns 15 and 16 lie on either side of the half boundary; on the top and bottom rows, the
    // left half must be opaque blue and the right fully transparent with every channel zero.
    for (std::uint32_t y : {0u, 31u})
        for (std::uint32_t x : {0u, 15u, 16u, 31u}) {
            const std::uint8_t* rgba = &tile.pixels[(y * 32 + x) * 4];
            const std::array<std::uint8_t, 4> expected =
                x < 16 ? std::array<std::uint8_t, 4>{0, 0, 255, 255}
                       : std::array<std::uint8_t, 4>{0, 0, 0, 0};
            EXPECT_EQ((std::array<std::uint8_t, 4>{rgba[0], rgba[1], rgba[2], rgba[3]}), expected)
                << x << ", " << y;
        }
    // tolm reports on standard error only; it keeps no log in the content root.
    EXPECT_FALSE(fs::exists(root.file("debug.txt")));
}
