// The TMX writer and reader together: what is written reads back the same,
// whatever the names hold.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/tmx_map.h"
#include "formats/tmx_reader.h"
#include "formats/tmx_writer.h"

namespace {

// A 3 x 2 map of two tiles on two layers, with names that XML must escape
// and names that are not ASCII.
TmxMap sampleMap() {
    // The values exercise escaping and encoding: the script property holds all five XML-special
    // characters, and the music property, sources and engine names hold multi-byte UTF-8.
    TmxMap map;
    map.width = 3;
    map.height = 2;
    map.tileWidth = 32;
    map.tileHeight = 32;
    // Listed here out of name order, so that the read-back test can show the sorted order.
    map.properties = {{kScriptProperty, "a <b> & \"c\" 'd'.tesf"},
                      {kMusicProperty, "caf\xc3\xa9 \xe2\x99\xab.midi"},
                      {kPlayerStartProperty + std::string("0"), "1,2"}};
    TmxTileset& tileset = map.tilesets.emplace_back();
    tileset.firstGid = 1;
    tileset.name = kTmxTilesetName;
    // The tileset's tile size differs from the map's 32 x 32, and tile 1 uses that 64 x 48 size.
    tileset.tileWidth = 64;
    tileset.tileHeight = 48;
    for (std::uint32_t id : {0u, 1u}) {
        // Tiles are keyed by id; operator[] creates each entry.
        TmxTile& tile = tileset.tiles[id];
        tile.hasImage = true;
        tile.imageWidth = id == 0 ? 32 : 64;
        tile.imageHeight = id == 0 ? 32 : 48;
        tile.source = id == 0 ? "images/teif/a & b/0_0.bmp.png" : "images/\xc3\xa9t\xc3\xa9.png";
        // Engine image names keep their backslashes, with '&' and non-ASCII bytes inside.
        tile.properties = {{kEngineImageProperty, id == 0 ? "teif\\a & b\\0_0.bmp"
                                                          : "teif\\x\\\xc3\xa9t\xc3\xa9.teif"}};
    }
    for (std::uint32_t layer = 0; layer < 2; ++layer) {
        TmxLayer& data = map.layers.emplace_back();
        data.name = tmxLayerName(layer);
        data.width = 3;
        data.height = 2;
        // Gids run row by row: layer 0's first row is 1,2,1 and its second 0,0,2, which the CSV
        // test expects; layer 1 is all zero, so an empty layer must also read back.
        data.gids = layer == 0 ? std::vector<std::uint32_t>{1, 2, 1, 0, 0, 2}
                               : std::vector<std::uint32_t>{0, 0, 0, 0, 0, 0};
    }
    return map;
}

// Flattens properties into pairs so that whole lists compare with EXPECT_EQ and print on a
// failure.
std::vector<std::pair<std::string, std::string>> pairs(const std::vector<TmxProperty>& list) {
    std::vector<std::pair<std::string, std::string>> result;
    for (const TmxProperty& property : list)
        result.emplace_back(property.name, property.value);
    return result;
}

TEST(TmxMapFile, WrittenMapReadsBackTheSame) {
    const TmxMap written = sampleMap();
    const std::vector<std::uint8_t> bytes = writeTmxMap(written);
    TmxMap read;
    std::vector<TmxRefusal> refusals;
    // The label's folder, "folder", is expected back as the tileset's baseFolder.
    ASSERT_TRUE(readTmxMap(bytes, "folder/map.tmx", read, refusals));
    // Any refusal fails the test even when the read as a whole succeeds.
    for (const TmxRefusal& refusal : refusals)
        ADD_FAILURE() << refusal.subject << ": " << refusal.reason;

    EXPECT_EQ(read.width, 3u);
    EXPECT_EQ(read.height, 2u);
    EXPECT_EQ(read.tileWidth, 32u);
    // Properties come back in name order, as the editor writes them.
    EXPECT_EQ(pairs(read.properties),
              (std::vector<std::pair<std::string, std::string>>{
                  {kMusicProperty, "caf\xc3\xa9 \xe2\x99\xab.midi"},
                  {kPlayerStartProperty + std::string("0"), "1,2"},
                  {kScriptProperty, "a <b> & \"c\" 'd'.tesf"}}));
    ASSERT_EQ(read.tilesets.size(), 1u);
    const TmxTileset& tileset = read.tilesets[0];
    EXPECT_EQ(tileset.firstGid, 1u);
    EXPECT_EQ(tileset.name, kTmxTilesetName);
    EXPECT_EQ(tileset.baseFolder, "folder");
    ASSERT_EQ(tileset.tiles.size(), 2u);
    // Checks every written tile by id; image sizes are not compared.
    for (const auto& [id, tile] : written.tilesets[0].tiles) {
        ASSERT_EQ(tileset.tiles.count(id), 1u) << "tile " << id;
        const TmxTile& back = tileset.tiles.at(id);
        EXPECT_TRUE(back.hasImage);
        EXPECT_EQ(back.source, tile.source);
        EXPECT_EQ(pairs(back.properties), pairs(tile.properties));
    }
    ASSERT_EQ(read.layers.size(), 2u);
    for (std::size_t layer = 0; layer < 2; ++layer) {
        EXPECT_EQ(read.layers[layer].name, written.layers[layer].name);
        EXPECT_EQ(read.layers[layer].width, 3u);
        EXPECT_EQ(read.layers[layer].height, 2u);
        EXPECT_EQ(read.layers[layer].gids, written.layers[layer].gids);
    }
}

TEST(TmxMapFile, LayerDataIsARowOfCsvPerLine) {
    const std::vector<std::uint8_t> bytes = writeTmxMap(sampleMap());
    const std::string text(bytes.begin(), bytes.end());
    // Each map row is its own CSV line, every row but the last ending in a comma.
    EXPECT_NE(text.find("  <data encoding=\"csv\">\n1,2,1,\n0,0,2\n</data>\n </layer>\n"),
              std::string::npos)
        << text;
    // rfind at position 0 is a starts-with check: the XML declaration must be the very first line.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<map ", 0), 0u) << text;
}

TEST(TmxMapFile, PlainUtf8IsValidUtf8WithoutControlCharacters) {
    // Each case pairs a text with whether it counts as plain UTF-8; the empty text counts.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", true},
        {"teif\\forest\\3_7.bmp", true},
        {"caf\xc3\xa9 \xe2\x99\xab \xf0\x9f\x8e\xb5", true},
        {"tab\there", false},
        {"del\x7f", false},
        {"c1 \xc2\x85", false},        // NEL, a C1 control
        {"overlong \xc0\xaf", false},  // '/' in two bytes
        {"surrogate \xed\xa0\x80", false},
        {"cut \xe2\x99", false},
        {"beyond \xf4\x90\x80\x80", false},
        {"stray \x80", false},
    };
    // The text is printed when a case fails.
    for (const auto& [text, plain] : cases)
        EXPECT_EQ(isPlainUtf8(text), plain) << text;
}

} // namespace
