#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tilemap/map_view_state.h"
#include "tilemap/tile_map.h"
#include "tilemap_test_helpers.h"

namespace {

class TileMapTest : public ::testing::Test {
protected:
    TileMapTest() {
        view.viewWidth = 640;
        view.viewHeight = 480;
    }
    // The brush image named name, loaded into layer's list.
    Image* pick(const std::string& name, std::uint32_t layer) {
        EXPECT_TRUE(map.selectBrushImage(dir.root(), name.c_str(), layer, kMapEditorLoading,
                                         ProgramLog(dir.root())))
            << name;
        return map.brushImage;
    }
    void paint(Image* brush, std::uint32_t layer, int column, int row) {
        map.brushImage = brush;
        map.currentLayer = layer;
        EXPECT_TRUE(map.paintTile(column, row).has_value());
    }

    TempStartDirectory dir;
    TileMap map;
    MapViewState view;
};

// characterNumber as the map editor describes it, by names: walk layer 1 in
// column order up to the target or the first cell of the target's own image,
// collecting each new name with its image's use count, then add the cells
// before the target that carry the target's name.
std::int32_t referenceCharacterNumber(const TileMap& map, std::uint32_t column, std::uint32_t row) {
    if (!map.loaded || column >= map.width || row >= map.height)
        return -1;
    const Image* selected = map.cell(1, column, row);
    if (std::strcmp(selected->name, kNullBrushName) == 0)
        return -1;
    std::set<std::string> collected;
    std::int64_t sum = 0;
    bool stop = false;
    for (std::uint32_t c = 0; c < map.width && !stop; ++c) {
        for (std::uint32_t r = 0; r < map.height; ++r) {
            const Image* cell = map.cell(1, c, r);
            if ((c == column && r == row) || cell == selected) {
                stop = true;
                break;
            }
            if (std::strcmp(cell->name, kNullBrushName) != 0 && collected.insert(cell->name).second)
                sum += cell->useCount;
        }
    }
    std::int64_t before = 0;
    for (std::uint32_t c = 0; c < map.width; ++c)
        for (std::uint32_t r = 0; r < map.height; ++r)
            if ((c < column || (c == column && r < row)) &&
                std::strcmp(map.cell(1, c, r)->name, selected->name) == 0)
                ++before;
    return static_cast<std::int32_t>(sum + before);
}

} // namespace

TEST_F(TileMapTest, CreateBuildsAnEmptyMapWithTheCameraAtTheTopLeft) {
    map.create(20, 30);
    showTopLeft(view, map);
    EXPECT_TRUE(map.loaded);
    EXPECT_EQ(map.worldWidth, 640u);
    EXPECT_EQ(map.worldHeight, 960u);
    EXPECT_EQ(view.cameraX, 0u);
    EXPECT_EQ(view.cameraY, 480u);
    EXPECT_EQ(map.brushImage, nullptr);
    EXPECT_STREQ(map.nullBrush.name, "Null Brush");
    EXPECT_EQ(map.nullBrush.pixelWidth, 32u);
    EXPECT_EQ(map.nullBrush.frameHeight, 32u);
    for (std::uint32_t layer = 0; layer < kLayerCount; ++layer)
        for (std::uint32_t column = 0; column < 20; ++column)
            for (std::uint32_t row = 0; row < 30; ++row)
                ASSERT_EQ(map.cell(layer, column, row), &map.nullBrush);
    EXPECT_EQ(map.cell(0, 20, 0), nullptr);
    EXPECT_EQ(map.cell(0, 0, 30), nullptr);
    EXPECT_EQ(map.cell(3, 0, 0), nullptr);

    map.create(10, 10); // lower than the view: the camera sits below the origin
    showTopLeft(view, map);
    EXPECT_EQ(static_cast<std::int32_t>(view.cameraY), 320 - 480);

    map.create(300, 1000); // the file stores each size in one byte
    EXPECT_EQ(map.width, 255u);
    EXPECT_EQ(map.height, 255u);
}

TEST_F(TileMapTest, UnloadDropsTheGridAndKeepsTheSettings) {
    map.create(4, 4);
    std::strcpy(map.scriptName, "intro.tesf");
    map.playerStarts[2] = {3, 1};
    paint(pick(image(dir, "teif\\t\\a.bmp"), 2), 2, 1, 1);
    std::strcpy(map.fileName, "m.temf");

    map.unload();
    EXPECT_FALSE(map.loaded);
    EXPECT_EQ(map.brushImage, nullptr);
    EXPECT_EQ(map.currentLayer, 0u);
    EXPECT_STREQ(map.fileName, "");
    EXPECT_EQ(map.layerImages[2].count, 0);
    EXPECT_EQ(map.cell(0, 0, 0), nullptr);
    EXPECT_STREQ(map.scriptName, "intro.tesf");
    EXPECT_EQ(map.playerStarts[2].x, 3);
    EXPECT_FALSE(map.paintTile(0, 0).has_value());
    EXPECT_EQ(map.characterNumber(0, 0), -1);
    map.unload(); // twice is harmless
}

TEST_F(TileMapTest, UnloadReportsABrokenLayerListAndWritesNoLog) {
    map.create(2, 2);
    pick(image(dir, "teif\\t\\a.bmp"), 1);
    map.brushImage = nullptr;
    // The list claims two entries but has lost its head.
    ImageNode* node = map.layerImages[1].unlinkHead();
    map.layerImages[1].count = 2;
    Notices notices;
    map.unload(&notices);
    node->image.release();
    delete node;

    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(debugLines(notices[0]), std::vector<std::string>{"Error in List Emptying"});
    EXPECT_EQ(map.layerImages[1].count, 0);
    EXPECT_EQ(dir.log(), "");
}

TEST_F(TileMapTest, TileAtConvertsClientPointsToCells) {
    struct Case {
        const char* what;
        std::uint32_t clientW, clientH, cameraX, cameraY, height, x, y;
        std::uint32_t column, row;
    };
    const Case cases[] = {
        {"bottom-left pixel of a 10-row map", 640, 480, 0, 0, 10, 0, 479, 0, 9},
        {"above the map's top row", 640, 480, 0, 0, 10, 33, 0, 1, std::uint32_t(-6)},
        {"camera at the top of a 30-row map", 640, 480, 0, 480, 30, 0, 1, 0, 0},
        {"the top edge belongs to the row above", 640, 480, 0, 480, 30, 0, 0, 0, std::uint32_t(-1)},
        {"last cell of the view", 640, 480, 0, 480, 30, 639, 479, 19, 14},
        {"scrolled camera", 640, 480, 96, 32, 30, 10, 470, 3, 28},
        {"client twice the view", 1280, 960, 0, 480, 30, 70, 70, 1, 1},
        {"zero client size taken as 1", 0, 0, 0, 480, 30, 1, 1, 20, 14},
    };
    for (const Case& c : cases) {
        view.clientWidth = c.clientW;
        view.clientHeight = c.clientH;
        view.cameraX = c.cameraX;
        view.cameraY = c.cameraY;
        map.height = c.height;
        const CellPosition cell = map.tileAt(view, c.x, c.y);
        EXPECT_EQ(cell.column, c.column) << c.what;
        EXPECT_EQ(cell.row, c.row) << c.what;
    }
}

TEST_F(TileMapTest, PaintTileMovesUsesAndReportsThePlayerCount) {
    map.create(5, 5);
    Image* grass = pick(image(dir, "teif\\t\\grass.bmp"), 0);
    Image* hero = pick(image(dir, "teif\\t\\hero.bmp"), 1);
    Image* villain = pick(image(dir, "teif\\t\\villain.bmp"), 1);
    EXPECT_EQ(map.layerImages[1].count, 2);

    map.currentLayer = 0;
    map.brushImage = grass;
    EXPECT_EQ(map.paintTile(0, 0), 0);
    EXPECT_EQ(grass->useCount, 1);
    EXPECT_EQ(map.paintTile(0, 0), 0); // painting a cell with its own image changes nothing
    EXPECT_EQ(grass->useCount, 1);

    map.currentLayer = 1;
    map.brushImage = hero;
    EXPECT_EQ(map.paintTile(1, 1), 1);
    map.brushImage = villain;
    EXPECT_EQ(map.paintTile(2, 1), 2);
    EXPECT_EQ(map.paintTile(1, 1), 2); // hero gives its cell to villain
    EXPECT_EQ(hero->useCount, 0);
    EXPECT_EQ(villain->useCount, 2);
    EXPECT_EQ(playerCountText(*map.paintTile(3, 3)), "Player Char #: 3");

    // An image of the second layer's list counts wherever it is painted.
    map.currentLayer = 2;
    EXPECT_EQ(map.paintTile(4, 4), 4);
    EXPECT_EQ(map.cell(2, 4, 4), villain);

    // The eraser paints the Null Brush, which is in no list.
    map.currentLayer = 1;
    map.brushImage = &map.nullBrush;
    EXPECT_EQ(map.paintTile(2, 1), 3);
    EXPECT_EQ(map.cell(1, 2, 1), &map.nullBrush);

    // Outside the map, or with no brush: nothing.
    map.brushImage = grass;
    for (auto [column, row] : {std::pair{-1, 0}, {0, -1}, {5, 0}, {0, 5}})
        EXPECT_FALSE(map.paintTile(column, row).has_value()) << column << "," << row;
    map.brushImage = nullptr;
    EXPECT_FALSE(map.paintTile(0, 0).has_value());
    EXPECT_EQ(grass->useCount, 1);
    EXPECT_EQ(villain->useCount, 3);
}

TEST_F(TileMapTest, SelectBrushImageLoadsEachNameOncePerLayer) {
    map.create(2, 2);
    const std::string name = image(dir, "teif\\t\\a.teif");
    Image* first = pick(name, 0);
    EXPECT_STREQ(first->name, "teif\\t\\a.teif");
    EXPECT_EQ(pick(name, 0), first);
    EXPECT_EQ(map.layerImages[0].count, 1);

    Image* second = pick(name, 2); // another layer loads its own copy
    EXPECT_NE(second, first);
    EXPECT_EQ(map.layerImages[2].count, 1);
    EXPECT_EQ(map.layerImages[1].count, 0);

    // Refused: a missing file, an unknown layer, a name outside the start directory.
    for (const char* refused : {"teif\\t\\missing.bmp", "..\\a.bmp", "/etc/a.bmp"})
        EXPECT_FALSE(
            map.selectBrushImage(dir.root(), refused, 0, kMapEditorLoading, ProgramLog(dir.root())))
            << refused;
    EXPECT_FALSE(map.selectBrushImage(dir.root(), name.c_str(), 3, kMapEditorLoading,
                                      ProgramLog(dir.root())));
    EXPECT_EQ(map.brushImage, second);
    EXPECT_EQ(map.layerImages[0].count, 1);
}

TEST_F(TileMapTest, CharacterNumberCountsLayerOneInFileOrder) {
    map.create(4, 3);
    Image* a = pick(image(dir, "teif\\t\\a.bmp"), 1);
    Image* b = pick(image(dir, "teif\\t\\b.bmp"), 1);
    // Column order: (0,0) (0,1) (0,2) (1,0) ... a takes four cells, b three.
    for (auto [column, row] : {std::pair{0, 1}, {1, 0}, {2, 2}, {3, 0}})
        paint(a, 1, column, row);
    for (auto [column, row] : {std::pair{0, 2}, {1, 1}, {3, 2}})
        paint(b, 1, column, row);

    EXPECT_EQ(map.characterNumber(0, 0), -1); // empty cell
    EXPECT_EQ(map.characterNumber(4, 0), -1); // outside
    EXPECT_EQ(map.characterNumber(0, 3), -1);
    EXPECT_EQ(map.characterNumber(0, 1), 0); // the first painted cell
    EXPECT_EQ(map.characterNumber(1, 0), 1);
    EXPECT_EQ(map.characterNumber(3, 0), 3);
    EXPECT_EQ(map.characterNumber(0, 2), 4);     // b follows a's four cells
    EXPECT_EQ(map.characterNumber(3, 2), 4 + 2); // b's third cell

    // Other layers do not take part, but the use counts they add do.
    paint(a, 0, 0, 0);
    EXPECT_EQ(map.characterNumber(0, 2), 5);
    map.unload();
    EXPECT_EQ(map.characterNumber(0, 1), -1);
}

TEST_F(TileMapTest, CharacterNumberMatchesTheNameWalkOnMixedMaps) {
    // Images of one name held by two lists, painted across layers: the
    // numbering goes by names, and the use counts of the image met first.
    map.create(9, 7);
    std::vector<Image*> brushes;
    for (int i = 0; i < 4; ++i) {
        const std::string name = image(dir, "teif\\t\\" + std::to_string(i) + ".bmp");
        for (std::uint32_t layer = 0; layer < kLayerCount; ++layer)
            brushes.push_back(pick(name, layer));
    }
    brushes.push_back(&map.nullBrush);
    std::mt19937 random(7);
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 120; ++i) {
            map.currentLayer = random() % kLayerCount;
            map.brushImage = brushes[random() % brushes.size()];
            map.paintTile(static_cast<int>(random() % 9), static_cast<int>(random() % 7));
        }
        for (std::uint32_t column = 0; column < 9; ++column)
            for (std::uint32_t row = 0; row < 7; ++row)
                ASSERT_EQ(map.characterNumber(column, row),
                          referenceCharacterNumber(map, column, row))
                    << "round " << round << " cell " << column << "," << row;
    }
}
