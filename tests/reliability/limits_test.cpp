// The largest content each format holds loads, saves and compiles without a
// complaint; one past a limit is refused with a message that says so.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "tilemap/image_folders.h"
#include "script/instruction_list.h"
#include "script/script.h"
#include "script_test_helpers.h"
#include "test_support.h"
#include "tilemap/tile_map.h"
#include "tilemap_test_helpers.h"

namespace {

namespace fs = std::filesystem;

// Builds a 255 by 255 map whose three layers spread a thousand distinct images over 65025 cells,
// so on every layer each image gets 65 or 66 cells.
TEST(Limits, LargestMapWithAThousandImagesLoadsAndSavesWhole) {
    TempStartDirectory dir;
    constexpr int kImages = 1000;
    std::vector<std::string> names;
    for (int i = 0; i < kImages; ++i) {
        names.push_back("teif\\many\\" + std::to_string(i) + ".bmp");
        // The first two colour channels are the low byte and the next byte of i, so no two of the
        // thousand images share a colour.
        writeBytes(dir.file("teif/many/" + std::to_string(i) + ".bmp"),
                   solidBitmap({std::uint8_t(i), std::uint8_t(i >> 8), 7}));
    }
    // Every cell of the three layers painted; each layer uses all the images.
    MapFileBuilder f;
    f.header(255, 255);
    for (int layer = 0; layer < 3; ++layer) {
        f.byte(2); // the next layer
        std::vector<std::vector<std::pair<int, int>>> cells(kImages);
        for (int column = 0; column < 255; ++column)
            for (int row = 0; row < 255; ++row)
                cells[(column * 255 + row + layer * 7) % kImages].push_back({column, row});
        for (int i = 0; i < kImages; ++i)
            f.record(names[i], cells[i]);
    }
    f.byte(3); // the end
    writeBytes(dir.file("temf/largest.temf"), f.bytes());

    TileMap map;
    Notices notices;
    ASSERT_TRUE(map.load(dir.root(), "largest.temf", kMapEditorLoading, &notices));
    EXPECT_TRUE(notices.empty());
    for (std::uint32_t layer = 0; layer < 3; ++layer) {
        EXPECT_EQ(map.layerImages[layer].count, kImages);
        // The far corner (254, 254) is checked to show the grid was read to its last cell.
        EXPECT_NE(map.cell(layer, 254, 254), &map.nullBrush);
    }
    ASSERT_TRUE(map.save(dir.root(), "saved.temf", &notices));
    TileMap reloaded;
    ASSERT_TRUE(reloaded.load(dir.root(), "saved.temf", kMapEditorLoading, &notices));
    EXPECT_TRUE(notices.empty());
    ASSERT_TRUE(reloaded.save(dir.root(), "again.temf"));
    // The second save is compared with the first one, not with the built file, so this checks that
    // a map this writer produced reads back and writes out the same bytes.
    EXPECT_EQ(readBytes(dir.file("temf/again.temf")), readBytes(dir.file("temf/saved.temf")));
}

TEST(Limits, PaletteFolderOfTheWholeGridLoadsEveryImage) {
    TempStartDirectory dir;
    // The names column_row.bmp cover a 32 by 32 grid, and the channels column * 8 and row * 8
    // reach at most 248, which fits a byte.
    for (int column = 0; column < 32; ++column)
        for (int row = 0; row < 32; ++row)
            writeBytes(dir.file("teif/grid/" + std::to_string(column) + "_" + std::to_string(row) +
                                ".bmp"),
                       solidBitmap({std::uint8_t(column * 8), std::uint8_t(row * 8), 0}));
    TileMap palette;
    Notices notices;
    ASSERT_TRUE(
        loadPaletteFolder(dir.root(), palette, "grid", kFolderImageHandlerLoading, &notices));
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(palette.layerImages[0].count, 1024);
    for (std::uint32_t column = 0; column < 32; ++column)
        for (std::uint32_t row = 0; row < 32; ++row)
            ASSERT_NE(palette.cell(0, column, row), &palette.nullBrush) << column << "," << row;
}

TEST(Limits, AScriptFillingThePoolCompilesSavesAndLoads) {
    TempStartDirectory dir;
    fs::create_directory(dir.file("tesf"));
    auto script = std::make_unique<Script>();
    setStandardTokens(script->tokens);
    // The lines that open the first block count against their shapes' pools.
    script->compile("first\r\n");
    const char* lines[] = {"stop",         "wait 1",         "move 1,2",        "box 1,2,3",
                           "rect 1,2,3,4", "five 1,2,3,4,5", "six 1,2,3,4,5,6", "say \"s\"",
                           "show 1 \"s\""};
    std::string text = "first\r\n";
    for (int shape = 1; shape <= 9; ++shape)
        for (int i = script->pool().used(shape); i < kPoolSize; ++i)
            text += std::string(lines[shape - 1]) + "\r\n";
    ASSERT_EQ(script->compile(text).verdict().text, "Compilation: OK! ");
    for (int shape = 1; shape <= 9; ++shape)
        EXPECT_EQ(script->pool().used(shape), kPoolSize) << shape;
    ASSERT_TRUE(script->save(dir.root(), "full.tesf"));
    const std::string compiled = describeBlocks(*script);
    // Reset and load rebuild the blocks from the file alone, so equal descriptions mean the save
    // kept every record.
    script->reset();
    ASSERT_TRUE(script->load(dir.root(), "full.tesf"));
    EXPECT_EQ(describeBlocks(*script), compiled);

    // One instruction more than its pool holds.
    EXPECT_EQ(script->compile(text + "show 2 \"t\"\r\n").verdict().text,
              "Compilation fault. Could not compile show2\"t\"");
}

} // namespace
