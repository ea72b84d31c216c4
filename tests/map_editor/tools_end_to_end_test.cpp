// The built map_editor driven with real X input (xdotool): a level
// designer's copy and paste and fill. Cells are painted, a 3 x 2 region is
// selected with the Select tool, copied with Ctrl+C, pasted twice elsewhere
// with Ctrl+V and clicks, an empty region is filled with another tile, and
// the map is saved with Ctrl+S; the file holds exactly the expected cells of
// all three layers.

#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>

#include <set>
#include <vector>
#include <string>
#include <utility>

#include "editor_process.h"
#include "foundation/image_files.h"
#include "test_support.h"
#include "tilemap/tile_map.h"
#include "wait_for.h"
#include "x_input.h"

namespace {

using namespace editor_process;
using namespace x_input;

using MapEditorToolsEndToEnd = EndToEndTest;

constexpr char kTile0[] = "teif\\terrain\\0_0.bmp";
constexpr char kTile1[] = "teif\\terrain\\1_0.bmp";

// The map view's lines between cells (map_lines.h), on with Ctrl+G.
const QColor kCellLine(80, 80, 80);

// Where the map view draws its cells: the first cell's top-left corner and
// a cell's size in window pixels (fractions kept). The view's top is its
// first black pixel below the menu bar (at x = right, clear of the menu's
// items); the size comes from the lines between cells along the row and the
// column through `inside`, a point of column 0 below the menu bar.
struct CellGrid {
    double x = 0, y = 0, width = 0, height = 0;
    int column(int c) const { return int(x + width * (c + 0.5)); }
    int row(int r) const { return int(y + height * (r + 0.5)); }
};

bool findGrid(const QImage& shown, QPoint inside, int right, CellGrid& grid) {
    int top = -1;
    for (int y = 0; y < shown.height() && top < 0; ++y)
        if (shown.pixelColor(right, y) == QColor(0, 0, 0))
            top = y;
    std::vector<int> xs, ys;
    for (int x = inside.x(); x < shown.width(); ++x)
        if (shown.pixelColor(x, inside.y()) == kCellLine)
            xs.push_back(x);
    for (int y = inside.y(); y < shown.height(); ++y)
        if (shown.pixelColor(inside.x(), y) == kCellLine)
            ys.push_back(y);
    if (top < 0 || xs.size() < 4 || ys.size() < 4)
        return false;
    grid.width = double(xs.back() - xs.front()) / double(xs.size() - 1);
    grid.height = double(ys.back() - ys.front()) / double(ys.size() - 1);
    grid.x = xs.front() - grid.width; // inside is in column 0
    grid.y = top;
    return true;
}

void drag(const std::string& window, QPoint from, QPoint to) {
    const QString id = QString::fromStdString(window);
    xdotool({"mousemove", "--sync", "--window", id, QString::number(from.x()),
             QString::number(from.y())});
    xdotool({"mousedown", "1"});
    xdotool({"mousemove", "--sync", "--window", id, QString::number((from.x() + to.x()) / 2),
             QString::number((from.y() + to.y()) / 2)});
    xdotool({"mousemove", "--sync", "--window", id, QString::number(to.x()),
             QString::number(to.y())});
    xdotool({"mouseup", "1"});
}

} // namespace

TEST_F(MapEditorToolsEndToEnd, SelectCopyPasteTwiceFillAndSaveGiveExactlyTheExpectedCells) {
    Editor running(start.path());
    QProcess& editor = running.process();
    ASSERT_TRUE(editor.waitForStarted(30000));
    const std::string main = waitForWindow("^Tolm Engine 2.1$");
    ASSERT_FALSE(main.empty()) << "the main window did not come up";
    focus(main);
    keys({"ctrl+n"});
    const std::string newMap = waitForWindow("^New TEMF$");
    ASSERT_FALSE(newMap.empty());
    focus(newMap);
    keys({"Return"}); // 32 x 32
    ASSERT_TRUE(waitFor([] { return !visibleWindow("^Tolm  Editor 2.1$").empty(); },
                        "the title of a new map"));
    ASSERT_NO_FATAL_FAILURE(pickTerrainTile(main, 0));

    // The lines between cells say where the cells are.
    focus(main);
    keys({"ctrl+g"});
    xdotool({"mousemove", "--window", QString::fromStdString(main), "2", "300"});
    const QRect view(0, 0, 700, 500);
    CellGrid grid;
    ASSERT_TRUE(waitFor([&] { return findGrid(pixels(main, view), QPoint(16, 100), 690, grid); },
                        "the lines between cells"));
    ASSERT_GT(grid.width, 8);
    ASSERT_GT(grid.height, 8);
    const auto at = [&](int column, int row) { return QPoint(grid.column(column), grid.row(row)); };
    click(main, at(0, 0).x(), at(0, 0).y());
    // The region of columns 0-2, rows 0-1: tile 0 at (0,0), (1,0), (2,1).
    click(main, at(1, 0).x(), at(1, 0).y());
    click(main, at(2, 1).x(), at(2, 1).y());
    keys({"s"});
    drag(main, at(2, 1), at(0, 0));
    keys({"ctrl+c"});
    keys({"ctrl+v"});
    // Twice elsewhere: top-left on (5, 4) and on (10, 7).
    for (const QPoint place : {at(5, 4), at(10, 7)}) {
        const QRect cell(place.x() - 4, place.y() - 4, 8, 8);
        xdotool({"mousemove", "--sync", "--window", QString::fromStdString(main),
                 QString::number(place.x() + 1), QString::number(place.y())});
        const QImage before = pixels(main, cell);
        click(main, place.x(), place.y());
        xdotool({"mousemove", "--window", QString::fromStdString(main), "600", "500"});
        ASSERT_TRUE(waitForChange(main, cell, before, "the pasted cells to show"));
    }
    keys({"Escape"}); // the stamp goes; the editor stays
    // Fill the empty cells around with tile 1.
    // The palette is still shown with the terrain folder: its second tile.
    const std::string palette = visibleWindow("^Pallete$");
    ASSERT_FALSE(palette.empty());
    focus(palette);
    click(palette, 15 + 40, 135);
    focus(main);
    keys({"f"});
    const QPoint empty = at(3, 3);
    const QRect emptyCell(empty.x() - 4, empty.y() - 4, 8, 8);
    xdotool({"mousemove", "--sync", "--window", QString::fromStdString(main), "600", "500"});
    const QImage unfilled = pixels(main, emptyCell);
    click(main, empty.x(), empty.y());
    xdotool({"mousemove", "--window", QString::fromStdString(main), "600", "500"});
    ASSERT_TRUE(waitForChange(main, emptyCell, unfilled, "the fill to show"));

    keys({"ctrl+s"});
    const std::string saveAs = waitForWindow("^Save As$");
    ASSERT_FALSE(saveAs.empty()) << "Ctrl+S opened no Save As dialog";
    focus(saveAs);
    xdotool({"type", "--delay", "30", "paste.temf"});
    keys({"Return"});
    ASSERT_TRUE(waitFor([] { return !visibleWindow("^Tolm Editor 2.1 -- paste.temf$").empty(); },
                        "the title naming the saved map"));
    focus(main);
    keys({"Escape"});
    ASSERT_TRUE(waitFor([&] { return editor.state() == QProcess::NotRunning; },
                        "the editor to end on Escape"));

    TileMap map;
    ASSERT_TRUE(map.load(start.root(), "paste.temf", kMapEditorLoading)) << "no map written";
    ASSERT_EQ(map.width, 32u);
    ASSERT_EQ(map.height, 32u);
    // Tile 0 at the region's three cells and at their two copies; every
    // other cell of layer 0 filled with tile 1; layers 1 and 2 empty.
    std::set<std::pair<std::uint32_t, std::uint32_t>> tile0;
    for (const auto& [dc, dr] : {std::pair{0u, 0u}, {1u, 0u}, {2u, 1u}})
        for (const auto& [c, r] : {std::pair{0u, 0u}, {5u, 4u}, {10u, 7u}})
            tile0.insert({c + dc, r + dr});
    for (std::uint32_t column = 0; column < 32; ++column)
        for (std::uint32_t row = 0; row < 32; ++row) {
            const char* expected = tile0.contains({column, row}) ? kTile0 : kTile1;
            EXPECT_STREQ(map.cell(0, column, row)->name, expected) << column << "," << row;
            EXPECT_STREQ(map.cell(1, column, row)->name, kNullBrushName) << column << "," << row;
            EXPECT_STREQ(map.cell(2, column, row)->name, kNullBrushName) << column << "," << row;
        }
}
