/*
 * Pins down the .temf map file byte for byte and how loading treats damaged input. A file is a
 * 35-byte header that starts with 21 and then the width and height, the script and music names
 * each behind a length byte, and 24 bytes holding six little-endian 32-bit values, the first of
 * them layer 0's image count. Then, for each layer, a marker byte 2 followed by image records, and
 * a closing byte 3. A record is byte 1, a 32-bit name length, the name, a 32-bit cell count, and a
 * column byte and a row byte per cell. The fixture pairs a start directory holding temf/ with a
 * map and a 640 by 480 view.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tilemap/map_view_state.h"
#include "tilemap/tile_map.h"
#include "tilemap_test_helpers.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class MapFileTest : public ::testing::Test {
protected:
    MapFileTest() {
        std::filesystem::create_directories(dir.file("temf"));
        view.viewWidth = 640;
        view.viewHeight = 480;
    }
    // Selects the named file for the layer and returns the brush; after a failed selection the
    // test carries on with whatever brushImage held.
    Image* pick(const std::string& name, std::uint32_t layer) {
        EXPECT_TRUE(map.selectBrushImage(dir.root(), name.c_str(), layer, kMapEditorLoading,
                                         ProgramLog(dir.root())))
            << name;
        return map.brushImage;
    }
    void paint(Image* brush, std::uint32_t layer,
               std::initializer_list<std::pair<int, int>> cells) {
        map.brushImage = brush;
        map.currentLayer = layer;
        // An ASSERT in a void helper ends only the helper, so a refused cell stops the painting
        // but not the test.
        for (auto [column, row] : cells)
            ASSERT_TRUE(map.paintTile(column, row).has_value());
    }
    // A failed save is recorded by the EXPECT, and the bytes read back are whatever the file
    // holds, which is empty when the file is missing.
    Bytes saved(const char* name) {
        EXPECT_TRUE(map.save(dir.root(), name, ProgramLog(dir.root())));
        return readBytes(dir.file(std::string("temf/") + name));
    }
    void writeMap(const char* name, const Bytes& bytes) {
        writeBytes(dir.file(std::string("temf/") + name), bytes);
    }
    // Cells of a layer that show an image.
    int paintedCells(const TileMap& m, std::uint32_t layer) {
        int count = 0;
        for (std::uint32_t column = 0; column < m.width; ++column)
            for (std::uint32_t row = 0; row < m.height; ++row)
                count += m.cell(layer, column, row) != &m.nullBrush;
        return count;
    }
    // A map with settings, all three layers painted, and an image of the
    // first layer's list also painted on the second layer.
    void paintRichMap() {
        map.create(6, 4);
        std::strcpy(map.scriptName, "castle.tesf");
        std::strcpy(map.musicName, "theme.midi");
        for (std::uint8_t i = 0; i < 8; ++i) {
            map.playerStarts[i] = {i, std::uint8_t(i + 1)};
            map.portals[i] = {std::uint8_t(7 - i), i};
        }
        Image* grass = pick(image(dir, "teif\\land\\0_0.bmp", {0, 200, 0}), 0);
        Image* water = pick(image(dir, "teif\\land\\1_0.teif", {0, 0, 200}), 0);
        Image* hero = pick(image(dir, "teif\\folk\\hero.bmp", {250, 250, 0}), 1);
        Image* tree = pick(image(dir, "teif\\land\\tree.bmp", {0, 90, 0}), 2);
        // Layer 0 ends with six painted cells, layer 1 three and layer 2 two; the reload checks
        // these counts.
        paint(grass, 0, {{0, 0}, {5, 3}, {2, 2}, {0, 3}});
        paint(water, 0, {{1, 0}, {4, 1}});
        paint(hero, 1, {{3, 3}, {1, 1}});
        // Grass was picked for layer 0's list but is painted on layer 1 too, so a reload lists it
        // in both layers.
        paint(grass, 1, {{2, 0}});
        paint(tree, 2, {{5, 0}, {0, 2}});
    }

    TempStartDirectory dir;
    TileMap map;
    MapViewState view;
};

// Offset of the first layer marker: after the header and its two names.
std::size_t sectionsStart(const Bytes& file) {
    // The script length is at 35, then its name, the music length, the music name, and the 24
    // value bytes. Empty names give 61; castle.tesf with theme.midi gives 61 + 11 + 10 = 82. at()
    // throws if the file is too short to hold these.
    const std::size_t scriptLength = file.at(35);
    const std::size_t musicLength = file.at(36 + scriptLength);
    return 61 + scriptLength + musicLength;
}

} // namespace

TEST_F(MapFileTest, EmptyTwoByOneMapIsSixtySixBytes) {
    map.create(2, 1);
    std::strcpy(map.scriptName, "s");
    // 21, width 2, height 1, then zeros up to byte 35; 's' behind length 1, an empty music name,
    // 24 zero bytes, three layer markers and the end byte: 35 + 3 + 24 + 4 = 66.
    Bytes expected = {21, 2, 1};
    expected.resize(35, 0);
    expected.insert(expected.end(), {1, 's', 0});
    expected.resize(expected.size() + 24, 0);
    expected.insert(expected.end(), {2, 2, 2, 3});
    ASSERT_EQ(expected.size(), 66u);
    EXPECT_EQ(saved("small.temf"), expected);
    EXPECT_STREQ(map.fileName, "small.temf");

    // Cleared, so the check below proves that the load filled it back in.
    map.scriptName[0] = '\0';
    ASSERT_TRUE(map.load(dir.root(), "small.temf", kMapEditorLoading, ProgramLog(dir.root())));
    EXPECT_EQ(map.width, 2u);
    EXPECT_EQ(map.height, 1u);
    EXPECT_STREQ(map.scriptName, "s");
    EXPECT_EQ(map.cell(0, 0, 0), &map.nullBrush);
    EXPECT_EQ(map.cell(2, 1, 0), &map.nullBrush);
    EXPECT_STREQ(map.fileName, "small.temf");
    // One row of 32 pixels.
    EXPECT_EQ(map.worldHeight, 32u);
    showTopLeft(view, map);
    // The view is taller than the world, so the unsigned camera y wraps; read as signed it is 32 -
    // 480 = -448.
    EXPECT_EQ(static_cast<std::int32_t>(view.cameraY), 32 - 480);
    EXPECT_EQ(dir.log(), "");
}

TEST_F(MapFileTest, RecordsFollowTheFirstCellInColumnOrder) {
    map.create(3, 3);
    Image* a = pick(image(dir, "teif\\t\\a.bmp"), 0);
    Image* b = pick(image(dir, "teif\\t\\b.bmp"), 0);
    paint(b, 0, {{1, 0}});
    // b is painted before a, yet a's record comes first. Records follow their first cell in
    // column-major order, and a's (0, 0) precedes b's (1, 0); cells inside a record go column by
    // column too.
    paint(a, 0, {{2, 1}, {0, 0}});

    Bytes expected = {21, 3, 3};
    expected.resize(35 + 2, 0); // settings, empty script and music names
    ByteWriter triples;
    // The six header values; the first, 2, is the number of images layer 0 uses.
    for (std::uint32_t value : {2u, 0u, 0u, 3u, 0u, 0u})
        triples.writeU32LE(value);
    expected.insert(expected.end(), triples.bytes().begin(), triples.bytes().end());
    expected.push_back(2);
    // Record byte 1, name length 12, the 12-byte name, cell count 2, then the pairs (0, 0) and (2,
    // 1).
    const Bytes recordA = {1,   12,  0,   0,   0, 't', 'e', 'i', 'f', '\\', 't', '\\', 'a',
                           '.', 'b', 'm', 'p', 2, 0,   0,   0,   0,   0,    2,   1};
    const Bytes recordB = {1,   12,  0,   0,   0,   't', 'e', 'i', 'f', '\\', 't', '\\',
                           'b', '.', 'b', 'm', 'p', 1,   0,   0,   0,   1,    0};
    expected.insert(expected.end(), recordA.begin(), recordA.end());
    expected.insert(expected.end(), recordB.begin(), recordB.end());
    // Markers for the empty layers 1 and 2, then the end byte.
    expected.insert(expected.end(), {2, 2, 3});
    EXPECT_EQ(saved("order.temf"), expected);
}

// An image a layer's list still holds after its last cell was erased is
// neither counted in the header nor written: the file is the one of the map
// that never listed it.
TEST_F(MapFileTest, AListedImageNoCellUsesIsNeitherCountedNorWritten) {
    map.create(3, 3);
    Image* a = pick(image(dir, "teif\\t\\a.bmp"), 0);
    Image* b = pick(image(dir, "teif\\t\\b.bmp"), 0);
    paint(b, 0, {{1, 0}});
    paint(a, 0, {{2, 1}, {0, 0}});
    const Bytes neverListed = saved("plain.temf");

    Image* unused = pick(image(dir, "teif\\t\\c.bmp"), 0);
    paint(unused, 0, {{1, 1}});
    // Painting c once and erasing it leaves c listed with a use count of zero, which is the state
    // the file must ignore.
    paint(&map.nullBrush, 0, {{1, 1}});
    ASSERT_EQ(unused->useCount, 0);
    ASSERT_EQ(map.layerImages[0].count, 3);
    const Bytes listed = saved("listed.temf");
    ASSERT_GE(listed.size(), 41u);
    // The first layer's image count follows the header and the two empty names.
    EXPECT_EQ(ByteReader(std::span(listed).subspan(37, 4)).readU32LE(), 2u);
    EXPECT_EQ(listed, neverListed);
}

TEST_F(MapFileTest, SavingTwiceAndReloadingKeepTheBytes) {
    paintRichMap();
    const Bytes first = saved("a.temf");
    EXPECT_EQ(saved("b.temf"), first);

    ASSERT_TRUE(map.load(dir.root(), "a.temf", kMapEditorLoading, ProgramLog(dir.root())));
    EXPECT_EQ(paintedCells(map, 0), 6);
    EXPECT_EQ(paintedCells(map, 1), 3);
    EXPECT_EQ(paintedCells(map, 2), 2);
    EXPECT_STREQ(map.musicName, "theme.midi");
    EXPECT_EQ(map.portals[7].x, 0);
    EXPECT_STREQ(map.cell(2, 0, 2)->name, "teif\\land\\tree.bmp");
    EXPECT_EQ(map.brushImage, map.cell(2, 0, 2)); // the last record read
    // Grass covers four layer-0 cells: (0, 0), (5, 3), (2, 2) and (0, 3).
    EXPECT_EQ(map.cell(0, 0, 0)->useCount, 4);

    // The records are the same; only the header triples follow the lists,
    // which now hold the first layer's image in the second layer's list too.
    const Bytes again = saved("c.temf");
    // Only the 24 value bytes just before the first layer marker may differ. The header, the names
    // and every record from the marker on must match byte for byte.
    const std::size_t sections = sectionsStart(first);
    ASSERT_EQ(sectionsStart(again), sections);
    EXPECT_EQ(Bytes(again.begin(), again.begin() + sections - 24),
              Bytes(first.begin(), first.begin() + sections - 24));
    EXPECT_EQ(Bytes(again.begin() + sections, again.end()),
              Bytes(first.begin() + sections, first.end()));
    ASSERT_TRUE(map.load(dir.root(), "c.temf", kMapEditorLoading, ProgramLog(dir.root())));
    // The reloaded map saves to the same bytes again, so load and save agree from the second round
    // on.
    EXPECT_EQ(saved("d.temf"), again);
    EXPECT_EQ(dir.log(), "");
}

TEST_F(MapFileTest, LargestMapStoresSizesAndPositionsInOneByte) {
    map.create(255, 255);
    Image* a = pick(image(dir, "teif\\t\\a.bmp"), 2);
    // Painted as (254, 254) and then (0, 254) but written column first, so the tail holds (0,
    // 254), then (254, 254), then the end byte.
    paint(a, 2, {{254, 254}, {0, 254}});
    const Bytes file = saved("big.temf");
    EXPECT_EQ(file[1], 255);
    EXPECT_EQ(file[2], 255);
    const Bytes tail = {1,   12,  0,   0,   0, 't', 'e', 'i', 'f', '\\', 't', '\\', 'a',
                        '.', 'b', 'm', 'p', 2, 0,   0,   0,   0,   254,  254, 254,  3};
    ASSERT_GE(file.size(), tail.size());
    EXPECT_EQ(Bytes(file.end() - static_cast<long>(tail.size()), file.end()), tail);

    ASSERT_TRUE(map.load(dir.root(), "big.temf", kMapEditorLoading, ProgramLog(dir.root())));
    // 255 cells of 32 pixels gives 8160.
    EXPECT_EQ(map.worldWidth, 255u * 32u);
    EXPECT_STREQ(map.cell(2, 254, 254)->name, "teif\\t\\a.bmp");
    EXPECT_STREQ(map.cell(2, 0, 254)->name, "teif\\t\\a.bmp");
    EXPECT_EQ(paintedCells(map, 2), 2);
}

TEST_F(MapFileTest, UnknownMarkerBytesAreSkipped) {
    const std::string a = image(dir, "teif\\t\\a.bmp");
    const std::string b = image(dir, "teif\\t\\b.bmp");
    MapFileBuilder file;
    // The bytes 7 and 0 between layer 0's records are neither markers nor records. Both records
    // still land on layer 0, and no notice is logged.
    file.header(2, 2)
        .byte(2)
        .record(a, {{0, 0}})
        .byte(7)
        .byte(0)
        .record(b, {{1, 1}})
        .byte(2)
        .byte(2)
        .byte(3);
    writeMap("m.temf", file.bytes());
    ASSERT_TRUE(map.load(dir.root(), "m.temf", kMapEditorLoading, ProgramLog(dir.root())));
    EXPECT_STREQ(map.cell(0, 0, 0)->name, a.c_str());
    EXPECT_STREQ(map.cell(0, 1, 1)->name, b.c_str());
    EXPECT_EQ(dir.log(), "");
}

TEST_F(MapFileTest, FailedLoadLeavesNoMap) {
    paintRichMap();
    // A failed load discards the map painted earlier: cells become null rather than the Null
    // Brush, the list empties and the file name is cleared.
    EXPECT_FALSE(map.load(dir.root(), "missing.temf", kMapEditorLoading, ProgramLog(dir.root())));
    EXPECT_FALSE(map.loaded);
    EXPECT_EQ(map.cell(0, 0, 0), nullptr);
    EXPECT_EQ(map.layerImages[0].count, 0);
    EXPECT_STREQ(map.fileName, "");
    EXPECT_NE(dir.log().find("Couldn't load file\r\n"), std::string::npos);
    EXPECT_NE(dir.log().find("missing.temf"), std::string::npos);

    // A name with a folder part is refused the same way, not followed.
    writeBytes(dir.file("outside.temf"), {21, 0, 0});
    EXPECT_FALSE(
        map.load(dir.root(), "..\\outside.temf", kMapEditorLoading, ProgramLog(dir.root())));
    EXPECT_FALSE(
        map.load(dir.root(), "../outside.temf", kMapEditorLoading, ProgramLog(dir.root())));
    EXPECT_FALSE(map.loaded);
}

TEST_F(MapFileTest, FailedSaveIsLoggedAndChangesNothing) {
    map.create(2, 2);
    std::strcpy(map.fileName, "before.temf");
    // Removing temf/ makes the write fail; the logged path is the full one under the start
    // directory.
    std::filesystem::remove_all(dir.file("temf"));
    EXPECT_FALSE(map.save(dir.root(), "m.temf", ProgramLog(dir.root())));
    EXPECT_EQ(dir.log(), "Couldnt save file : " + dir.file("temf/m.temf") + "\r\n");
    EXPECT_STREQ(map.fileName, "before.temf");

    // Names with a folder part are refused, nothing is written elsewhere.
    dir.clearLog();
    EXPECT_FALSE(map.save(dir.root(), "../m.temf", ProgramLog(dir.root())));
    EXPECT_FALSE(map.save(dir.root(), "", ProgramLog(dir.root())));
    EXPECT_FALSE(std::filesystem::exists(dir.file("m.temf")));
    // Each of the two refused names logs one line.
    EXPECT_EQ(logLines(dir), 2);

    // Saving over a file replaces it whole and leaves no temporary file.
    std::filesystem::create_directories(dir.file("temf"));
    writeText(dir.file("temf/m.temf"),
              "old contents that are longer than the new map file, surely");
    EXPECT_TRUE(map.save(dir.root(), "m.temf", ProgramLog(dir.root())));
    // 61 header bytes with empty names, three layer markers and the end byte make 65 bytes. That
    // is shorter than the old text, so any leftover tail would show.
    EXPECT_EQ(readBytes(dir.file("temf/m.temf")).size(), 61u + 3u + 1u);
    // temf/ must hold only m.temf afterwards, so any temporary file the save used is gone.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.file("temf")))
        ++files;
    EXPECT_EQ(files, 1);
    EXPECT_FALSE(TileMap().save(dir.root(), "m.temf",
                                ProgramLog(dir.root()))); // nothing loaded: nothing written
}

TEST_F(MapFileTest, LongNamesAreKeptWholeOrCutToTheirField) {
    map.create(1, 1);
    const std::string longFile = std::string(200, 'f') + ".temf";
    // A 205-character name is kept; the 305-character one below is refused and the earlier file
    // name stays.
    EXPECT_TRUE(map.save(dir.root(), longFile.c_str(), ProgramLog(dir.root())));
    EXPECT_EQ(map.fileName, longFile);
    EXPECT_FALSE(
        map.save(dir.root(), (std::string(300, 'g') + ".temf").c_str(), ProgramLog(dir.root())));
    EXPECT_EQ(map.fileName, longFile);

    // A script name above 255 characters is cut to what its length byte holds.
    std::memset(map.scriptName, 'x', 259);
    map.scriptName[259] = '\0';
    const Bytes file = saved("names.temf");
    // The length byte caps the name at 255, and the reload brings back exactly 255 characters.
    EXPECT_EQ(file[35], 255);
    ASSERT_TRUE(map.load(dir.root(), "names.temf", kMapEditorLoading, ProgramLog(dir.root())));
    EXPECT_EQ(std::string(map.scriptName), std::string(255, 'x'));
}

TEST_F(MapFileTest, EveryTruncatedPrefixLoadsWhatIsThereAndStops) {
    paintRichMap();
    const Bytes full = saved("full.temf");
    const std::size_t header = sectionsStart(full);
    for (std::size_t length = 0; length < full.size(); ++length) {
        dir.clearLog();
        writeMap("cut.temf", Bytes(full.begin(), full.begin() + static_cast<long>(length)));
        const bool loaded =
            bool(map.load(dir.root(), "cut.temf", kMapEditorLoading, ProgramLog(dir.root())));
        // A prefix loads exactly when it reaches the first layer marker, that is the header, both
        // names and the 24 value bytes. Anything shorter fails and leaves no map.
        ASSERT_EQ(loaded, length >= header) << length;
        ASSERT_EQ(map.loaded, loaded) << length;
        if (loaded) {
            EXPECT_LE(paintedCells(map, 0), 6) << length;
            EXPECT_LE(paintedCells(map, 1), 3) << length;
            EXPECT_LE(paintedCells(map, 2), 2) << length;
            EXPECT_EQ(map.width, 6u);
        }
        // One line naming the file (after "Couldn't load file" when nothing loaded).
        const std::string log = dir.log();
        EXPECT_NE(log.find(dir.file("temf/cut.temf")), std::string::npos) << length;
        // Every strict prefix lacks the end byte, so even a successful load logs one complaint; a
        // failed load adds the Couldn't load file line, making two.
        EXPECT_EQ(logLines(dir), loaded ? 1 : 2) << length << ": " << log;
    }
    // The whole file loads all of it without a complaint.
    dir.clearLog();
    ASSERT_TRUE(map.load(dir.root(), "full.temf", kMapEditorLoading, ProgramLog(dir.root())));
    EXPECT_EQ(paintedCells(map, 0) + paintedCells(map, 1) + paintedCells(map, 2), 11);
    EXPECT_EQ(dir.log(), "");
}

TEST_F(MapFileTest, HostileFilesLoadOnlyWhatIsValid) {
    const std::string a = image(dir, "teif\\t\\a.bmp");
    // A readable bitmap sits at the top of the start directory, outside teif/, so the path cases
    // below fail on the path check rather than on a missing file.
    writeBytes(dir.file("secret.bmp"), solidBitmap({1, 2, 3}));
    struct Case {
        const char* what;
        Bytes file;
        int layer0Cells;
        const char* logged; // part of the one log line, or null for none
    };
    auto build = [](auto fill) {
        MapFileBuilder builder;
        builder.header(2, 2);
        fill(builder);
        return builder.bytes();
    };
    const Case cases[] = {
        {"huge name length", build([](MapFileBuilder& f) {
             // A name length near 2^32 with only four name bytes behind it: the load keeps nothing
             // from it and reports the early end.
             f.byte(2).byte(1).w.writeU32LE(0xFFFFFFF0u);
             f.w.writeBytes("teif", 4);
         }),
         0, "ends before its end marker"},
        {"huge cell count", build([&](MapFileBuilder& f) {
             // The cell count claims 0xFFFFFFFF, but only two pairs follow; both are painted
             // before the data runs out.
             f.byte(2).record(a, 0xFFFFFFFFu, {{0, 0}, {1, 1}});
         }),
         2, "ends before its end marker"},
        {"cells outside the map", build([&](MapFileBuilder& f) {
             // Only (0, 0) lies inside the 2 by 2 map; (2, 0), (0, 2) and (255, 255) are counted
             // into one summary line.
             f.byte(2).record(a, {{0, 0}, {2, 0}, {0, 2}, {255, 255}}).byte(3);
         }),
         1, "3 cells outside the 2 x 2 map skipped"},
        {"record before the first layer marker", build([&](MapFileBuilder& f) {
             // A record before any layer marker has no layer, so it is skipped and counted.
             f.record(a, {{0, 0}}).byte(2).byte(3);
         }),
         0, "1 image records before the first layer marker skipped"},
        {"parent folder", build([&](MapFileBuilder& f) {
             f.byte(2).record("..\\secret.bmp", {{0, 0}}).byte(3);
         }),
         0, "leaving the start directory not read (first: ..\\secret.bmp)"},
        {"inner parent folder", build([&](MapFileBuilder& f) {
             f.byte(2).record("teif\\..\\..\\secret.bmp", {{0, 0}}).byte(3);
         }),
         0, "leaving the start directory"},
        {"absolute path", build([&](MapFileBuilder& f) {
             f.byte(2).record(dir.file("secret.bmp"), {{0, 0}}).byte(3);
         }),
         0, "leaving the start directory"},
        {"drive letter", build([&](MapFileBuilder& f) {
             f.byte(2).record("C:\\secret.bmp", {{0, 0}}).byte(3);
         }),
         0, "leaving the start directory"},
        {"name too long", build([&](MapFileBuilder& f) {
             f.byte(2).record(std::string(300, 'n') + ".bmp", {{0, 0}}).record(a, {{1, 0}}).byte(3);
         }),
         1, "1 image names longer than 259 characters skipped"},
        {"missing image", build([&](MapFileBuilder& f) {
             f.byte(2).record("teif\\t\\gone.bmp", {{0, 0}}).byte(3);
         }),
         0, "1 image records name a file that could not be read (first: teif\\t\\gone.bmp)"},
        {"no end marker", build([&](MapFileBuilder& f) {
             f.byte(2).record(a, {{1, 1}});
         }),
         1, "ends before its end marker"},
        {"a fourth layer marker ends the file", build([&](MapFileBuilder& f) {
             // There are only three layers: the fourth marker ends reading, so the record after it
             // is ignored and nothing is logged.
             f.byte(2).byte(2).byte(2).byte(2).record(a, {{0, 0}});
         }),
         0, nullptr},
        {"empty name", build([&](MapFileBuilder& f) {
             // An empty name is refused the same way as one leaving the start directory.
             f.byte(2).record("", {{0, 0}}).byte(3);
         }),
         0, "leaving the start directory"},
        {"a map without cells",
         [&] {
             MapFileBuilder f;
             // Width 0 puts every cell outside the map.
             f.header(0, 3).byte(2).record(a, {{0, 0}}).byte(3);
             return f.bytes();
         }(),
         0, "1 cells outside the 0 x 3 map skipped"},
        {"one missing image in many records", build([&](MapFileBuilder& f) {
             f.byte(2);
             // 5000 failures still give a single log line carrying the total and the first name.
             for (int i = 0; i < 5000; ++i)
                 f.record("teif\\t\\gone.bmp", {{0, 0}});
         }),
         0, "5000 image records name a file that could not be read (first: teif\\t\\gone.bmp)"},
    };
    for (const Case& c : cases) {
        dir.clearLog();
        writeMap("h.temf", c.file);
        // Every case still loads: hostile content is dropped piece by piece rather than failing
        // the whole file.
        ASSERT_TRUE(map.load(dir.root(), "h.temf", kMapEditorLoading, ProgramLog(dir.root())))
            << c.what;
        EXPECT_EQ(paintedCells(map, 0), c.layer0Cells) << c.what;
        const std::string log = dir.log();
        if (c.logged == nullptr) {
            EXPECT_EQ(log, "") << c.what;
            continue;
        }
        // Each case logs exactly one line, headed by the map file's full path.
        EXPECT_EQ(logLines(dir), 1) << c.what << ": " << log;
        EXPECT_NE(log.find("Map file " + dir.file("temf/h.temf") + ": "), std::string::npos)
            << c.what << ": " << log;
        EXPECT_NE(log.find(c.logged), std::string::npos) << c.what << ": " << log;
    }
}

TEST_F(MapFileTest, RepeatedRecordsKeepUseCountsTrue) {
    // The same name twice in a layer and one cell claimed by two records:
    // each image counts exactly the cells that show it.
    const std::string a = image(dir, "teif\\t\\a.bmp");
    const std::string b = image(dir, "teif\\t\\b.bmp");
    MapFileBuilder file;
    // Cell (1, 0) is taken by a and then by b. a's second record merges into its first list entry,
    // so the list holds two images and a counts only (0, 0) and (2, 0).
    file.header(3, 1)
        .byte(2)
        .record(a, {{0, 0}, {1, 0}})
        .record(b, {{1, 0}})
        .record(a, {{2, 0}})
        .byte(3);
    writeMap("r.temf", file.bytes());
    ASSERT_TRUE(map.load(dir.root(), "r.temf", kMapEditorLoading, ProgramLog(dir.root())));
    EXPECT_EQ(map.layerImages[0].count, 2);
    Image* imageA = map.cell(0, 0, 0);
    EXPECT_EQ(map.cell(0, 2, 0), imageA);
    EXPECT_EQ(imageA->useCount, 2);
    EXPECT_EQ(map.cell(0, 1, 0)->useCount, 1);
}

TEST_F(MapFileTest, LayersSharingAFileGetTheSameDecodedImage) {
    // Each file is decoded once and every layer gets its own record with the
    // same header, frames and pixels as a load of its own would give.
    const std::string a = image(dir, "teif\\t\\a.bmp", {10, 20, 30});
    const std::string b = image(dir, "teif\\t\\b.teif", {200, 100, 0});
    MapFileBuilder file;
    file.header(3, 2)
        .byte(2)
        .record(a, {{0, 0}, {1, 0}})
        .record(b, {{2, 1}})
        .byte(2)
        .record(b, {{0, 1}, {1, 1}, {2, 0}})
        .byte(2)
        .record(a, {{2, 1}})
        .record(b, {{0, 0}})
        .byte(3);
    writeMap("s.temf", file.bytes());
    ASSERT_TRUE(map.load(dir.root(), "s.temf", kMapEditorLoading, ProgramLog(dir.root())));

    // Use counts per layer: a shows two cells on layer 0 and one on layer 2; b shows one, three
    // and one.
    const std::pair<std::string, std::vector<int>> uses[] = {{a, {2, 0, 1}}, {b, {1, 3, 1}}};
    for (const auto& [name, useCounts] : uses) {
        SCOPED_TRACE(name);
        Image alone;
        // A standalone decode of the same file is the reference that each layer's copy must equal.
        ASSERT_TRUE(loadImage(alone, dir.root().path(name.c_str()).c_str(), kMapEditorLoading));
        // Four bytes a pixel.
        const std::size_t bytes = std::size_t(alone.pixelWidth) * alone.pixelHeight * 4;
        std::vector<const std::uint8_t*> seen;
        for (std::uint32_t layer = 0; layer < kLayerCount; ++layer) {
            Image* loaded = map.layerImages[layer].findByName(name.c_str());
            if (useCounts[layer] == 0) {
                EXPECT_EQ(loaded, nullptr);
                continue;
            }
            ASSERT_NE(loaded, nullptr) << "layer " << layer;
            EXPECT_EQ(loaded->useCount, useCounts[layer]);
            EXPECT_EQ(loaded->pixelWidth, alone.pixelWidth);
            EXPECT_EQ(loaded->pixelHeight, alone.pixelHeight);
            EXPECT_EQ(loaded->frameWidth, alone.frameWidth);
            EXPECT_EQ(loaded->frameHeight, alone.frameHeight);
            EXPECT_EQ(loaded->frameCount, alone.frameCount);
            EXPECT_EQ(loaded->id, alone.id);
            EXPECT_EQ(std::memcmp(loaded->frames, alone.frames, sizeof alone.frames), 0);
            ASSERT_NE(loaded->pixels, nullptr);
            EXPECT_EQ(std::memcmp(loaded->pixels, alone.pixels, bytes), 0);
            seen.push_back(loaded->pixels);
        }
        // Each layer owns its pixels (textures are made and freed per layer).
        for (std::size_t i = 1; i < seen.size(); ++i)
            EXPECT_NE(seen[i], seen[0]);
        // The standalone image owns its pixels and is freed before the next name is checked.
        alone.release();
    }
}
