// Recording the cells a stroke changes, and putting them back.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tilemap/tile_map.h"
#include "tilemap_test_helpers.h"

namespace {

// Everything undo must give back: every cell's image and every image's uses.
struct MapState {
    std::vector<const Image*> cells;
    std::vector<std::int32_t> uses;
    std::int32_t players = 0;
    bool operator==(const MapState&) const = default;
};

class CellChangesTest : public ::testing::Test {
protected:
    Image* pick(const std::string& name, std::uint32_t layer) {
        EXPECT_TRUE(map.selectBrushImage(dir.root(), name.c_str(), layer, kMapEditorLoading,
                                         ProgramLog(dir.root())))
            << name;
        return map.brushImage;
    }

    MapState state() {
        MapState s;
        for (std::uint32_t layer = 0; layer < kLayerCount; ++layer)
            for (std::uint32_t column = 0; column < map.width; ++column)
                for (std::uint32_t row = 0; row < map.height; ++row)
                    s.cells.push_back(map.cell(layer, column, row));
        s.uses.push_back(map.nullBrush.useCount);
        for (Image* image : images)
            s.uses.push_back(image->useCount);
        s.players = map.playerCount();
        return s;
    }

    TempStartDirectory dir;
    TileMap map;
    std::vector<Image*> images;
};

} // namespace

TEST_F(CellChangesTest, UndoingRandomStrokesOneByOneGivesBackEveryEarlierState) {
    map.create(6, 5);
    for (std::uint32_t layer = 0; layer < kLayerCount; ++layer)
        for (const char* name : {"a", "b"})
            images.push_back(pick(image(dir, std::string("teif\\t\\") + name + ".bmp"), layer));
    std::mt19937 random(20261214);
    std::vector<MapState> states{state()};
    std::vector<CellChanges> strokes;
    for (int stroke = 0; stroke < 40; ++stroke) {
        map.startRecording();
        map.currentLayer = random() % kLayerCount;
        // An image of any layer's list, or the Null Brush (the Eraser); a
        // stroke may change its brush half way.
        const auto brush = [&] {
            const std::size_t choice = random() % (images.size() + 1);
            return choice == images.size() ? &map.nullBrush : images[choice];
        };
        map.brushImage = brush();
        // Every eighth stroke is long: its record outgrows the room a
        // short one leaves, with many runs.
        const int cells = stroke % 8 == 7 ? 200 : 1 + static_cast<int>(random() % 12);
        for (int i = 0; i < cells; ++i) {
            if (random() % 8 == 0)
                map.brushImage = brush();
            // Some cells lie outside the map: nothing to record there.
            map.paintTile(static_cast<int>(random() % 8) - 1, static_cast<int>(random() % 7) - 1);
        }
        strokes.push_back(map.finishRecording());
        EXPECT_FALSE(map.recording());
        states.push_back(state());
    }
    for (std::size_t i = strokes.size(); i-- > 0;) {
        ASSERT_TRUE(map.undoChanges(strokes[i]));
        ASSERT_EQ(state(), states[i]) << "after undoing stroke " << i;
    }
    for (std::size_t i = 0; i < strokes.size(); ++i) {
        ASSERT_TRUE(map.redoChanges(strokes[i]));
        ASSERT_EQ(state(), states[i + 1]) << "after redoing stroke " << i;
    }
}

TEST_F(CellChangesTest, PaintingCellsWithTheImageTheyHoldRecordsNothing) {
    map.create(4, 4);
    Image* grass = pick(image(dir, "teif\\t\\grass.bmp"), 0);
    for (int column = 0; column < 2; ++column)
        map.paintTile(column, 0);
    map.startRecording();
    map.paintTile(0, 0);
    map.paintTile(1, 0);
    map.brushImage = &map.nullBrush;
    map.paintTile(3, 3); // already empty
    CellChanges nothing = map.finishRecording();
    EXPECT_TRUE(nothing.empty());
    EXPECT_EQ(grass->useCount, 2);
    // A cell changed and changed back within one stroke is recorded twice,
    // so that both undo and redo end where they should.
    map.startRecording();
    map.paintTile(0, 0);
    map.brushImage = grass;
    map.paintTile(0, 0);
    const CellChanges there = map.finishRecording();
    EXPECT_EQ(there.size(), 2u);
    const MapState after = state();
    ASSERT_TRUE(map.undoChanges(there));
    EXPECT_EQ(state(), after);
}

TEST_F(CellChangesTest, ARecordOfAnotherGridChangesNothing) {
    map.create(3, 3);
    Image* grass = pick(image(dir, "teif\\t\\grass.bmp"), 0);
    map.startRecording();
    map.paintTile(1, 1);
    const CellChanges stroke = map.finishRecording();
    ASSERT_EQ(stroke.size(), 1u);

    TileMap other;
    other.create(3, 3);
    EXPECT_FALSE(other.undoChanges(stroke));

    map.create(3, 3); // a new map: the old slots mean nothing here
    grass = pick("teif\\t\\grass.bmp", 0);
    map.paintTile(1, 1);
    EXPECT_FALSE(map.undoChanges(stroke));
    EXPECT_FALSE(map.redoChanges(stroke));
    EXPECT_EQ(map.cell(0, 1, 1), grass);
    EXPECT_EQ(grass->useCount, 1);

    // A map made while recording ends the recording.
    map.startRecording();
    map.paintTile(0, 0);
    map.create(3, 3);
    EXPECT_FALSE(map.recording());
    EXPECT_TRUE(map.finishRecording().empty());
}

TEST_F(CellChangesTest, AStrokeOverAWholeLayerOfTheLargestMapCostsAFewBytesPerCell) {
    map.create(kMaxMapSize, kMaxMapSize);
    pick(image(dir, "teif\\t\\grass.bmp"), 2);
    map.currentLayer = 2;
    map.startRecording();
    for (std::uint32_t column = 0; column < kMaxMapSize; ++column)
        for (std::uint32_t row = 0; row < kMaxMapSize; ++row)
            map.paintTile(static_cast<int>(column), static_cast<int>(row));
    const CellChanges stroke = map.finishRecording();
    const std::size_t cells = std::size_t(kMaxMapSize) * kMaxMapSize;
    ASSERT_EQ(stroke.size(), cells);
    EXPECT_LE(stroke.bytes(), 6 * cells + 256);
    ASSERT_TRUE(map.undoChanges(stroke));
    EXPECT_EQ(map.nullBrush.useCount, static_cast<std::int32_t>(3 * cells));
    EXPECT_EQ(map.cell(2, kMaxMapSize - 1, kMaxMapSize - 1), &map.nullBrush);
}
