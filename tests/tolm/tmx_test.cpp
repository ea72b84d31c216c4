// tolm map export-tmx and import-tmx, checked against the leading TMX
// editor's own rasterizer and exporter.

#include <gtest/gtest.h>

#include <filesystem>

#include "content_builder.h"
#include "test_support.h"
#include "tolm_runner.h"

namespace {

namespace fs = std::filesystem;

// Runs tolm's TMX export and import and compares the results with an external TMX rasterizer, with
// the TMX editor's own re-save, and with golden map files. buildImageMap makes one map that uses
// all three layers, a converted engine image with frames, and map settings, and several tests
// share it. Import refusals come from one small inline TMX map: each case swaps one substring
// through replaced, and that helper records a failure when the substring is missing, so no case
// can silently test the unchanged map.
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kGreen{0, 160, 0};
constexpr Rgb kBlue{0, 0, 255};
constexpr Rgb kWhite{255, 255, 255};

// Qt's offscreen platform lets the external tools run without a display, and the XDG folders
// inside the root keep their settings and caches out of the user's home.
std::vector<std::pair<std::string, std::string>> oracleEnvironment(const TempStartDirectory& root) {
    return {{"QT_QPA_PLATFORM", "offscreen"},
            {"XDG_CONFIG_HOME", root.file("oracle-config")},
            {"XDG_CACHE_HOME", root.file("oracle-cache")},
            {"XDG_RUNTIME_DIR", root.file("oracle-runtime")}};
}

// A 5 x 4 map of 32 x 32 images on all three layers: a checker of red and
// green below, half-transparent images in the middle, and on top an engine
// image whose first frame is one quarter of its picture.
void buildImageMap(const TempStartDirectory& root, const std::string& name) {
    writeSolidBitmap(root.file("teif/t/0_0.bmp"), 32, 32, kRed);
    writeSolidBitmap(root.file("teif/t/1_0.bmp"), 32, 32, kGreen);
    // (x / 8 + y / 8) % 2 gives 8 x 8 squares: x = 9, y = 0 gives 1, so that pixel is kBlue.
    writeBytes(root.file("teif/t/2_0.bmp"),
               bitmapBytes(32, 32, [](std::uint32_t x, std::uint32_t y) {
                   return (x / 8 + y / 8) % 2 == 0 ? kMagenta : kBlue;
               }));
    // Only the quarter with x below 32 and y of at least 32 is not blue; it has magenta in every
    // third column and white in the rest.
    writeBytes(root.file("quad.bmp"), bitmapBytes(64, 64, [](std::uint32_t x, std::uint32_t y) {
                   return x < 32 && y >= 32 ? (x % 3 == 0 ? kMagenta : kWhite) : kBlue;
               }));
    // The two frames cover opposite quarters of the 64 x 64 picture, in texture coordinates from 0
    // to 1.
    const RunResult converted =
        runTolm(root.path(), {"image", "convert", "quad.bmp", "teif/t/3_0.teif", "--frame",
                              "0,0,0.5,0.5", "--frame", "0.5,0.5,1,1"});
    ASSERT_EQ(converted.exitCode, 0) << describe(converted);
    std::vector<PlacedImage> cells;
    // Layer 0 is filled as a checker: column 0, row 0 gets red and column 1, row 0 gets green.
    for (std::uint32_t column = 0; column < 5; ++column)
        for (std::uint32_t row = 0; row < 4; ++row)
            cells.push_back({0, column, row,
                             (column + row) % 2 == 0 ? "teif\\t\\0_0.bmp" : "teif\\t\\1_0.bmp"});
    cells.push_back({1, 1, 1, "teif\\t\\2_0.bmp"});
    cells.push_back({1, 4, 3, "teif\\t\\2_0.bmp"});
    cells.push_back({1, 2, 0, "teif\\t\\0_0.bmp"}); // an image of layer 0 on layer 1 too
    cells.push_back({2, 3, 2, "teif\\t\\3_0.teif"});
    cells.push_back({2, 0, 3, "teif\\t\\3_0.teif"});
    // Every one of the eight player starts and eight portals gets a distinct value: start 3
    // becomes (3, 252) and portal 3 becomes (6, 3).
    saveMap(root.root(), name, 5, 4, cells, [](TileMap& map) {
        copyName(map.scriptName, kPathSize, "level one.tesf");
        copyName(map.musicName, kPathSize, "theme & \"intro\".midi");
        for (std::uint8_t i = 0; i < 8; ++i) {
            map.playerStarts[i] = {i, std::uint8_t(255 - i)};
            map.portals[i] = {std::uint8_t(2 * i), i};
        }
    });
}

TEST(TolmTmx, RasterizerOfTheExportDrawsWhatTolmRenders) {
    TempStartDirectory root;
    buildImageMap(root, "level.temf");
    fs::create_directories(root.file("out"));
    RunResult result = runTolm(root.path(), {"map", "export-tmx", "level.temf", "out/level.tmx"});
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    // Engine images are exported as PNGs under level_images, keeping their path inside the root
    // with ".png" appended.
    EXPECT_TRUE(fs::exists(root.file("out/level_images/teif/t/3_0.teif.png")));
    result = runTolm(root.path(), {"map", "render", "level.temf", "tolm.png"});
    ASSERT_EQ(result.exitCode, 0) << describe(result);

    // Its exit code does not reveal missing images: the pixels do.
    result = runProgram(TMXRASTERIZER_EXECUTABLE, {"out/level.tmx", "oracle.png"}, root.path(),
                        oracleEnvironment(root));
    // A zero exit code alone does not prove the export worked, so the pixels are compared below.
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    const tolm::PngPicture oracle = readPicture(root.file("oracle.png"));
    const tolm::PngPicture ours = readPicture(root.file("tolm.png"));
    ASSERT_EQ(oracle.width, ours.width);
    ASSERT_EQ(oracle.height, ours.height);
    // The map is 5 tiles of 32 pixels wide, which gives 160.
    ASSERT_EQ(ours.width, 160u);
    // Every mismatch is counted, but only the first five get a failure message each.
    int wrong = 0;
    for (std::uint32_t y = 0; y < ours.height; ++y) {
        for (std::uint32_t x = 0; x < ours.width; ++x) {
            // The rasterizer leaves empty space transparent; the map view is black there.
            const std::size_t at = (std::size_t(y) * oracle.width + x) * 4;
            const std::uint32_t alpha = oracle.pixels[at + 3];
            // The rasterizer's colour is composed over black: red 255 at alpha 128 becomes 255 *
            // 128 / 255 = 128.
            const Rgb composed{std::uint8_t(oracle.pixels[at] * alpha / 255),
                               std::uint8_t(oracle.pixels[at + 1] * alpha / 255),
                               std::uint8_t(oracle.pixels[at + 2] * alpha / 255)};
            if (!(composed == pixelAt(ours, x, y)) && wrong++ < 5)
                ADD_FAILURE() << "pixel " << x << ", " << y;
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(TolmTmx, ExportIsWhatTheEditorWritesForTheSameMap) {
    TempStartDirectory root;
    // The export writes what the editor of Debian 12 writes; another release
    // re-saves with its own version numbers and layout.
    const RunResult version =
        runProgram(TMX_EDITOR_EXECUTABLE, {"--version"}, root.path(), oracleEnvironment(root));
    ASSERT_EQ(version.exitCode, 0) << describe(version);
    // The comparison is byte for byte, so it only holds for the editor release that the export
    // matches.
    if (version.out.find("Tiled 1.8.2") == std::string::npos)
        GTEST_SKIP() << "the installed TMX editor is not 1.8.2, the release the export matches: "
                     << version.out;
    buildImageMap(root, "level.temf");
    RunResult result = runTolm(root.path(), {"map", "export-tmx", "level.temf", "level.tmx"});
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    result = runProgram(TMX_EDITOR_EXECUTABLE, {"--export-map", "tmx", "level.tmx", "resaved.tmx"},
                        root.path(), oracleEnvironment(root));
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    const std::vector<std::uint8_t> exported = readBytes(root.file("level.tmx"));
    ASSERT_FALSE(exported.empty());
    // The export must already be exactly what the editor writes when it re-saves the same map.
    EXPECT_EQ(std::string(exported.begin(), exported.end()), [&] {
        const std::vector<std::uint8_t> resaved = readBytes(root.file("resaved.tmx"));
        return std::string(resaved.begin(), resaved.end());
    }());
}

TEST(TolmTmx, ExportThenImportGivesBackTheSameMapFile) {
    TempStartDirectory root;
    buildImageMap(root, "level.temf");
    RunResult result =
        runTolm(root.path(), {"map", "export-tmx", "level.temf", "elsewhere/level.tmx"});
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    result = runTolm(root.path(), {"map", "import-tmx", "elsewhere/level.tmx", "back.temf"});
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    EXPECT_EQ(result.err, "");
    // Importing the export must give back the original map file byte for byte.
    EXPECT_EQ(readBytes(root.file("temf/back.temf")), readBytes(root.file("temf/level.temf")));
}

TEST(TolmTmx, ImportWritesTheGoldenMapFile) {
    // Tiles by image source, by engine image property; CSV, base64 with zlib
    // and XML layer data; settings in map properties.
    TempStartDirectory root;
    for (const char* name : {"0_0.bmp", "1_0.bmp"})
        writeBytes(root.file(std::string("teif/forest/") + name),
                   readBytes(fixturePath("tolm/tile_4x2.bmp")));
    writeBytes(root.file("teif/forest/2_0.teif"),
               readBytes(fixturePath("tolm/tile_4x2_plain.teif")));
    writeBytes(root.file("maps/forest.tmx"), readBytes(fixturePath("tolm/import/forest.tmx")));
    const RunResult result =
        runTolm(root.path(), {"map", "import-tmx", "maps/forest.tmx", "forest.temf"});
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    // An unknown map property gives a warning, not a failure.
    EXPECT_NE(result.err.find("warning: maps/forest.tmx: the map property \"note\""),
              std::string::npos)
        << result.err;
    EXPECT_EQ(readBytes(root.file("temf/forest.temf")),
              readBytes(fixturePath("tolm/import/forest.temf")));
}

// A 2 x 1 map with one tile: the CSV data 1,0 puts the tile in the first cell and leaves the
// second empty.
const char* const kSmallTmx = R"(<?xml version="1.0" encoding="UTF-8"?>
<map version="1.8" orientation="orthogonal" renderorder="right-down" width="2" height="1" tilewidth="32" tileheight="32" infinite="0" nextlayerid="2" nextobjectid="1">
 <properties>
  <property name="playerStart0" value="1,0"/>
 </properties>
 <tileset firstgid="1" name="set" tilewidth="32" tileheight="32" tilecount="1" columns="0">
  <tile id="0">
   <image width="32" height="32" source="teif/t/red.bmp"/>
  </tile>
 </tileset>
 <layer id="1" name="Ground" width="2" height="1">
  <data encoding="csv">
1,0
</data>
 </layer>
</map>
)";

// text is taken by value, so the caller's string is never changed.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

TEST(TolmTmx, ImportAcceptsTheSmallMapAndAnExternalTileset) {
    TempStartDirectory root;
    writeSolidBitmap(root.file("teif/t/red.bmp"), 32, 32, kRed);
    writeText(root.file("small.tmx"), kSmallTmx);
    RunResult result = runTolm(root.path(), {"map", "import-tmx", "small.tmx", "small.temf"});
    ASSERT_EQ(result.exitCode, 0) << describe(result);

    writeText(root.file("sets/red.tsx"), R"(<?xml version="1.0" encoding="UTF-8"?>
<tileset version="1.8" tiledversion="1.8.2" name="set" tilewidth="32" tileheight="32" tilecount="1" columns="0">
 <tile id="0"><image width="32" height="32" source="../teif/t/red.bmp"/></tile>
</tileset>
)");
    // The inline tileset's attributes become a source attribute that closes the element, and its
    // tile body and closing tag are removed, so the tile must come from sets/red.tsx.
    const std::string external =
        replaced(replaced(kSmallTmx,
                          R"(name="set" tilewidth="32" tileheight="32" tilecount="1" columns="0">)",
                          R"(source="sets/red.tsx"/>)"),
                 R"(  <tile id="0">
   <image width="32" height="32" source="teif/t/red.bmp"/>
  </tile>
 </tileset>
)",
                 "");
    writeText(root.file("external.tmx"), external);
    result = runTolm(root.path(), {"map", "import-tmx", "external.tmx", "external.temf"});
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    EXPECT_EQ(readBytes(root.file("temf/external.temf")), readBytes(root.file("temf/small.temf")));

    // A tile with only the engine image property (no <image>) names its file.
    writeText(root.file("property.tmx"),
              replaced(kSmallTmx, R"(<image width="32" height="32" source="teif/t/red.bmp"/>)",
                       R"(<properties><property name="engine image" value="teif\t\red.bmp"/></properties>)"));
    // The result must equal small.temf, so the engine image property alone names the same file.
    result = runTolm(root.path(), {"map", "import-tmx", "property.tmx", "property.temf"});
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    EXPECT_EQ(readBytes(root.file("temf/property.temf")), readBytes(root.file("temf/small.temf")));
}

struct RefusalCase {
    const char* name;
    std::string from;
    std::string to;
    std::string mention;
};

TEST(TolmTmx, ImportRefusesWhatAMapFileCannotHold) {
    // 2147483649 is 2^31 + 1 and 536870913 is 2^29 + 1: tile 1 with a high flag bit set. 256 is
    // one more than the 255 limit, the gid 2 names a tile the one-tile set lacks, and a single
    // number does not fill a 2 x 1 layer. In the last case, each entity repeats the one below it
    // ten times, so f expands to 100000 copies of a.
    const RefusalCase cases[] = {
        {"flipped tile", "\n1,0\n", "\n2147483649,0\n", "flipped or rotated"},
        {"rotated tile", "\n1,0\n", "\n0,536870913\n", "flipped or rotated"},
        {"other tile size", R"(tilewidth="32" tileheight="32" infinite)",
         R"(tilewidth="16" tileheight="16" infinite)", "tiles of 16 x 16"},
        {"too wide", R"(width="2" height="1" tilewidth)", R"(width="256" height="1" tilewidth)",
         "at most 255 x 255"},
        {"image outside teif", "source=\"teif/t/red.bmp\"", "source=\"red.bmp\"",
         "outside the content root's teif folder"},
        {"engine image leaving the root", "<image width",
         "<properties><property name=\"engine image\" "
         "value=\"teif\\..\\..\\red.bmp\"/></properties><image width",
         "outside the content root's teif folder"},
        {"missing image", "teif/t/red.bmp", "teif/t/blue.bmp", "does not exist"},
        {"not an engine image", "teif/t/red.bmp", "teif/t/red.png", "not a .bmp or .teif file"},
        {"infinite map", R"(infinite="0")", R"(infinite="1")", "infinite"},
        {"isometric", "orientation=\"orthogonal\"", "orientation=\"isometric\"",
         "only orthogonal maps"},
        {"four layers", " </layer>\n",
         " </layer>\n <layer name=\"b\" width=\"2\" height=\"1\"><data "
         "encoding=\"csv\">0,0</data></layer>\n <layer name=\"c\" width=\"2\" height=\"1\"><data "
         "encoding=\"csv\">0,0</data></layer>\n <layer name=\"d\" width=\"2\" height=\"1\"><data "
         "encoding=\"csv\">0,0</data></layer>\n",
         "4 tile layers"},
        {"object layer", "</map>", "<objectgroup id=\"2\" name=\"notes\"/></map>",
         "tile layers only"},
        {"animated tile", "</tile>",
         "<animation><frame tileid=\"0\" duration=\"100\"/></animation></tile>", "animated"},
        {"picture tileset", "<tile id=\"0\">",
         "<image source=\"teif/t/red.bmp\" width=\"32\" height=\"32\"/><tile id=\"0\">",
         "cut from one picture"},
        {"no such tile", "\n1,0\n", "\n1,2\n", "names no tile"},
        {"layer opacity", "name=\"Ground\"", "name=\"Ground\" opacity=\"0.5\"", "opacity"},
        {"fewer cells", "\n1,0\n", "\n1\n", "fewer tile numbers"},
        {"not a number", "\n1,0\n", "\n1,x\n", "not a tile number"},
        {"zstd data", "<data encoding=\"csv\">\n1,0\n",
         "<data encoding=\"base64\" compression=\"zstd\">AAAA", "cannot be read"},
        {"bad start", "value=\"1,0\"", "value=\"300,0\"", "not a position"},
        {"missing external tileset",
         "name=\"set\" tilewidth=\"32\" tileheight=\"32\" tilecount=\"1\" columns=\"0\">",
         "source=\"none.tsx\">", "tileset cannot be read"},
        {"not a map", "<map ", "<mop ", "not a TMX map"},
        {"entity expansion", "<map version",
         "<!DOCTYPE map [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\"><!ENTITY b "
         "\"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
         "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d "
         "\"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
         "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f "
         "\"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">]>\n"
         "<map note=\"&f;\" version",
         "not well-formed XML"},
    };
    for (const RefusalCase& test : cases) {
        SCOPED_TRACE(test.name);
        TempStartDirectory root;
        writeSolidBitmap(root.file("teif/t/red.bmp"), 32, 32, kRed);
        writeSolidBitmap(root.file("red.bmp"), 32, 32, kRed);
        writeSolidBitmap(root.file("teif/t/red.png"), 32, 32, kRed);
        std::string text = replaced(kSmallTmx, test.from, test.to);
        // The closing tag is renamed too, so the file stays well-formed XML and is refused only
        // for its root element.
        if (std::string(test.name) == "not a map")
            text = replaced(text, "</map>", "</mop>");
        writeText(root.file("small.tmx"), text);
        const RunResult result =
            runTolm(root.path(), {"map", "import-tmx", "small.tmx", "small.temf"});
        EXPECT_TRUE(failedWithMessage(result, test.mention));
        // A refused import must not leave a map file behind.
        EXPECT_FALSE(fs::exists(root.file("temf/small.temf")));
    }
}

} // namespace
