// The lines over the map view in client pixels: the map's edge just
// outside its cells, the lines between cells on each cell's first pixel,
// only the visible ones, none where cells are too small.

#include <gtest/gtest.h>

#include <vector>

#include "tilemap/map_lines.h"
#include "tilemap/tile_map.h"
#include "tilemap/view_mapping.h"

namespace {

void show(TileMap& map, MapViewState& view, std::uint32_t columns, std::uint32_t rows,
          std::uint32_t width, std::uint32_t height, int level, std::int32_t cameraX,
          std::int32_t cameraY) {
    map.create(columns, rows);
    view.clientWidth = width;
    view.clientHeight = height;
    view.viewWidth = zoomedExtent(640, level);
    view.viewHeight = zoomedExtent(480, level);
    view.cameraX = static_cast<std::uint32_t>(cameraX);
    view.cameraY = static_cast<std::uint32_t>(cameraY);
}

} // namespace

TEST(MapLines, TheEdgeRunsJustOutsideTheCellsAsFarAsTheClientShowsIt) {
    TileMap map;
    MapViewState view;
    // 10 x 10 cells hanging from the top-left corner of a 640 x 480 view
    // cover columns 0..319 and rows 160..479 (from the bottom): the edge
    // runs along column 320 and row 159, corner included; left and top lie
    // outside the client.
    show(map, view, 10, 10, 640, 480, 0, 0, 320 - 480);
    EXPECT_EQ(mapEdgeRuns(map, view),
              (std::vector<PixelRun>{{true, 320, 159, 479}, {false, 159, 0, 320}}));
    // A large map twice as large, scrolled in by a cell: the left and
    // bottom edges 2 x 32 pixels outside, the others far beyond.
    show(map, view, 255, 255, 640, 480, 1, 32, 32);
    EXPECT_TRUE(mapEdgeRuns(map, view).empty());
    // A window twice as wide as high at 1/2: 2560 x 960 units shown,
    // 0.390625 pixels a unit; camera at x -100: the map's first column is
    // pixel 39 (centre 39.5 past 100 units), the edge 38; its top edge is
    // row 125 (the first row whose centre lies past 320 units).
    show(map, view, 10, 10, 1000, 375, -1, -100, 0);
    const std::vector<PixelRun> runs = mapEdgeRuns(map, view);
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs[0], (PixelRun{true, 38, 0, 125}));
    // Nothing loaded: no edge.
    map.unload();
    EXPECT_TRUE(mapEdgeRuns(map, view).empty());
}

TEST(MapLines, CellLinesLieOnEachCellsFirstPixelOnlyWhereCellsAreLargeEnough) {
    TileMap map;
    MapViewState view;
    show(map, view, 10, 10, 640, 480, 0, 0, 320 - 480);
    const std::vector<PixelRun> runs = cellLineRuns(map, view);
    ASSERT_EQ(runs.size(), 18u); // 9 between columns, 9 between rows
    EXPECT_EQ(runs.front(), (PixelRun{true, 32, 160, 479}));
    EXPECT_EQ(runs[8], (PixelRun{true, 288, 160, 479}));
    EXPECT_EQ(runs[9], (PixelRun{false, 192, 0, 319}));
    EXPECT_EQ(runs.back(), (PixelRun{false, 448, 0, 319}));

    // At 1/8 a 255 x 255 map's cells are 4 pixels: only the lines in the
    // client are listed (the cost follows the window, not the map).
    show(map, view, 255, 255, 640, 480, -3, 1000, 1000);
    const std::vector<PixelRun> visible = cellLineRuns(map, view);
    EXPECT_GE(visible.size(), 160u + 120u);
    EXPECT_LE(visible.size(), 162u + 122u);
    for (const PixelRun& run : visible) {
        EXPECT_GE(run.at, 0);
        EXPECT_LT(run.at, run.vertical ? 640 : 480);
    }
    // At 1/16 (2-pixel cells) the lines would cover the map.
    show(map, view, 255, 255, 640, 480, -4, 0, 0);
    EXPECT_TRUE(cellLineRuns(map, view).empty());
}
