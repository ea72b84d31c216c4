// The views' coordinate rules with plain numbers.

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "tilemap/map_view_state.h"
#include "tilemap/tile_map.h"
#include "map_editor_lib/view_math.h"

namespace {

void setView(TileMap& map, MapViewState& view, std::uint32_t columns, std::uint32_t rows,
             std::uint32_t clientWidth, std::uint32_t clientHeight) {
    // The view area is always 640 × 480, while the client size varies, so tests can check the
    // scaling from client pixels to view pixels.
    view.viewWidth = 640;
    view.viewHeight = 480;
    view.clientWidth = clientWidth;
    view.clientHeight = clientHeight;
    map.create(columns, rows);
    // showTopLeft sets the camera from the map and the view. For a map lower than the view, it
    // puts cameraY below zero, stored as a wrapped unsigned value.
    showTopLeft(view, map);
}

} // namespace

TEST(ViewMath, MouseToWorldAndTileInUnsignedArithmetic) {
    TileMap map;
    MapViewState view;
    setView(map, view, 30, 20, 800, 600);
    view.cameraX = 0;
    view.cameraY = 0;
    // The 800 × 600 client is scaled onto the 640 × 480 view, so (400, 300) becomes (320, 240).
    const WorldPoint world = clientToWorld(view, 400, 300);
    EXPECT_EQ(world.x, 320u);
    EXPECT_EQ(world.y, 240u);
    // The column is 320 / 32 = 10. World y counts up from the bottom of the 20-row, 640-pixel map,
    // so the row is (640 − 240) / 32 = 12.5, which rounds down to 12.
    const TileIndex tile = tileOfWorld(map, world);
    EXPECT_EQ(tile.column, 10);
    EXPECT_EQ(tile.row, 12);
    EXPECT_EQ(mousePositionText(tile.column, tile.row), "Mouse pos :(10,12)");

    // A map lower than the view: the camera sits below the origin and the top
    // row still lands at the top of the view.
    TileMap low;
    MapViewState lowView;
    setView(low, lowView, 4, 3, 640, 480);
    // Three rows are 96 pixels, so the camera sits at 96 − 480 = −384, and client y counts
    // straight down from the map's top row.
    EXPECT_EQ(static_cast<std::int32_t>(lowView.cameraY), 96 - 480);
    EXPECT_EQ(tileOfWorld(low, clientToWorld(lowView, 5, 5)).row, 0);
    EXPECT_EQ(tileOfWorld(low, clientToWorld(lowView, 5, 95)).row, 2);
    // At client y 97 the point is past the 96 pixels of the map, so the cell falls outside it.
    const TileIndex below = tileOfWorld(low, clientToWorld(lowView, 5, 97)); // below the map
    EXPECT_FALSE(low.contains(static_cast<std::uint32_t>(below.column),
                              static_cast<std::uint32_t>(below.row)));
    // Both agree with the map's own conversion.
    const CellPosition cell = low.tileAt(lowView, 70, 40);
    const TileIndex same = tileOfWorld(low, clientToWorld(lowView, 70, 40));
    EXPECT_EQ(static_cast<std::int32_t>(cell.column), same.column);
    EXPECT_EQ(static_cast<std::int32_t>(cell.row), same.row);
}

TEST(ViewMath, CursorRectangleAroundTheBrush) {
    TileMap map;
    MapViewState view;
    setView(map, view, 30, 20, 640, 480);
    view.cameraX = 0;
    view.cameraY = 0;
    const WorldPoint bottomRowColumn3 = clientToWorld(view, 3 * 32 + 5, 470);
    // The third argument widens the brush cell's rectangle on every side. Column 3 spans x 96 to
    // 128 and the bottom row spans y 0 to 32, so a margin of 64 gives left 32, top 96, right 192
    // and bottom −64, with y counting upward.
    EXPECT_EQ(cursorRectAt(view, bottomRowColumn3, 64), (ViewRect{32, 96, 192, -64}));
    EXPECT_EQ(cursorRectAt(view, bottomRowColumn3, 32), (ViewRect{64, 64, 160, -32}));
    EXPECT_EQ(cursorRectAt(view, bottomRowColumn3, 0), (ViewRect{96, 32, 128, 0}));
    view.cameraX = 10;
    view.cameraY = 20;
    // With camera (10, 20), client (0, 479) is in cell (0, 0), whose world rectangle (0, 32, 32,
    // 0) shifted by the camera becomes (−10, 12, 22, −20).
    EXPECT_EQ(cursorRectAt(view, clientToWorld(view, 0, 479), 0), (ViewRect{-10, 12, 22, -20}));
}

TEST(ViewMath, CameraLineShowsACameraBelowTheMapAsNegativeCells) {
    MapViewState view;
    view.cameraX = 0;
    view.cameraY = static_cast<std::uint32_t>(-224); // a map shorter than the view
    // The camera is read as signed and divided by 32: −224 / 32 gives −7.
    EXPECT_EQ(cameraPositionText(view), "Cam Pos: (0,-7)");
    view.cameraX = static_cast<std::uint32_t>(-1);
    view.cameraY = 64;
    // A camera of −1 pixel shows as cell −1, not 0, so the division rounds down rather than toward
    // zero.
    EXPECT_EQ(cameraPositionText(view), "Cam Pos: (-1,2)");
}

TEST(ViewMath, DragClampsToTheWorldAndReportsEachScrollingAxis) {
    TileMap map;
    MapViewState view;
    setView(map, view, 30, 20, 640, 480); // world 960 x 640
    view.cameraX = 5;
    view.cameraY = 100;
    // The camera moves opposite to the drag. x goes from 5 − 10 and is clamped at 0, and y goes
    // from 100 to 90.
    auto texts = dragCamera(view, map, 100, 100, 110, 90); // right 10, up 10
    EXPECT_EQ(view.cameraX, 0u);
    EXPECT_EQ(view.cameraY, 90u);
    // One line is written per axis, after that axis moves: first (0, 100 / 32 = 3), then (0, 90 /
    // 32 = 2).
    EXPECT_EQ(texts, (std::vector<std::string>{"Cam Pos: (0,3)", "Cam Pos: (0,2)"}));
    texts = dragCamera(view, map, 0, 0, -1000, 1000);
    // The 960 × 640 world minus the 640 × 480 view gives a maximum camera of (320, 160), so the
    // large drag clamps to that.
    EXPECT_EQ(view.cameraX, 320u);
    EXPECT_EQ(view.cameraY, 160u);
    texts = dragCamera(view, map, 0, 0, 0, 0); // no movement still writes
    EXPECT_EQ(texts.size(), 2u);

    TileMap wide;
    MapViewState wideView;
    // Ten rows are only 320 pixels, less than the 480-pixel view, so y keeps showTopLeft's 320 −
    // 480 and only x scrolls, giving one line.
    setView(wide, wideView, 255, 10, 640, 480); // only x scrolls
    texts = dragCamera(wideView, wide, 0, 0, -100, -100);
    EXPECT_EQ(wideView.cameraX, 100u);
    EXPECT_EQ(static_cast<std::int32_t>(wideView.cameraY), 320 - 480);
    EXPECT_EQ(texts.size(), 1u);

    TileMap small;
    MapViewState smallView;
    setView(small, smallView, 10, 10, 640, 480);
    // A 320 × 320 map is smaller than the view in both directions, so neither axis scrolls, no
    // line is written and the camera stays put.
    EXPECT_TRUE(dragCamera(smallView, small, 0, 0, 50, 50).empty());
    EXPECT_EQ(smallView.cameraX, 0u);
}

TEST(ViewMath, StrokeCellsFollowTheLineWithoutGaps) {
    struct Case {
        const char* what;
        TileIndex from, to;
        std::vector<std::pair<int, int>> cells; // column, row
    };
    // Each expected list leaves out the start cell and ends at `to`, so a stroke within one cell
    // adds nothing. The shallow and steep cases show the line's cell choice when one axis advances
    // faster than the other.
    const Case cases[] = {
        {"same cell", {3, 3}, {3, 3}, {}},
        {"neighbour", {3, 3}, {4, 3}, {{4, 3}}},
        {"row to the left", {5, 2}, {1, 2}, {{4, 2}, {3, 2}, {2, 2}, {1, 2}}},
        {"column upwards", {0, 3}, {0, 0}, {{0, 2}, {0, 1}, {0, 0}}},
        {"diagonal", {0, 0}, {3, 3}, {{1, 1}, {2, 2}, {3, 3}}},
        {"other diagonal", {3, 0}, {0, 3}, {{2, 1}, {1, 2}, {0, 3}}},
        {"shallow", {0, 0}, {4, 2}, {{1, 1}, {2, 1}, {3, 2}, {4, 2}}},
        {"steep", {0, 0}, {1, 3}, {{0, 1}, {1, 2}, {1, 3}}},
        {"into the negatives", {1, 1}, {-1, -2}, {{0, 0}, {0, -1}, {-1, -2}}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<int, int>> cells;
        for (const TileIndex& cell : strokeCells(c.from, c.to))
            cells.emplace_back(cell.column, cell.row);
        EXPECT_EQ(cells, c.cells) << c.what;
    }
    // Each step goes to one of the eight neighbours and the line ends at `to`.
    const std::vector<TileIndex> long_ = strokeCells({0, 0}, {254, 17});
    // The number of cells equals the larger of the two distances, max(254, 17) = 254, because each
    // step moves at most one cell on each axis.
    ASSERT_EQ(long_.size(), 254u);
    TileIndex last{0, 0};
    for (const TileIndex& cell : long_) {
        EXPECT_LE(std::abs(cell.column - last.column), 1);
        EXPECT_LE(std::abs(cell.row - last.row), 1);
        last = cell;
    }
    EXPECT_EQ(last.column, 254);
    EXPECT_EQ(last.row, 17);
}
