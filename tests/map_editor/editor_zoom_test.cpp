// The map view's zoom and grid on the real windows: the cell under the
// pointer at every zoom and window shape, Ctrl+wheel and the View menu's
// zoom items, drags and the wheel at a zoom, and the lines over the map
// read back from the drawn frame.

#include <QAbstractButton> // before the fixture, which presses message box buttons
#include <QMenu>
#include <QWheelEvent>

#include "editor_fixture.h"
#include "tilemap/map_lines.h"
#include "tilemap_gl/map_drawing.h"
#include "tilemap_gui/tile_view.h"
#include "tilemap/view_mapping.h"

using namespace map_editor_ids;

namespace {

QColor colourOf(LineColour colour) {
    return QColor(colour.r, colour.g, colour.b);
}

} // namespace

class ZoomTest : public EditorTest {
protected:
    // Sets the map view's logical size and waits until the view has it.
    void sizeView(int width, int height) {
        const double ratio = view->window()->devicePixelRatio();
        view->container()->setFixedSize(width, height);
        ASSERT_TRUE(waitFor(
            [&] {
                return view->clientWidth() == std::uint32_t(clientExtent(width, ratio)) &&
                       view->clientHeight() == std::uint32_t(clientExtent(height, ratio));
            },
            "the map view to take the size " + std::to_string(width) + "x" +
                std::to_string(height)));
    }

    // A wheel turn over the map view at logical position at.
    void wheel(QPoint at, int angle, Qt::KeyboardModifiers modifiers) {
        QWheelEvent event(at, view->window()->mapToGlobal(at), QPoint(), QPoint(0, angle),
                          Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->window(), &event);
    }

    // One pass, and what the map view shows.
    QImage frame() {
        view->window()->setKeepLastFrame(true);
        editorPass(*window);
        return view->window()->lastFrame();
    }
};

TEST_F(ZoomTest, PointerMapsOntoTheCellDrawnUnderItAtEveryZoomAndWindowShape) {
    // A 255 x 255 map with the camera at world (320, 640). The cases with
    // a margin of half a pixel put the pointer on the first pixel of a cell
    // (at 1/8 a cell is drawn five pixels wide): the cell is the one whose
    // pixels the pointer rests on.
    struct Case {
        int width, height; // logical pixels of the map view
        int level;         // zoom: -3 is 1/8, 2 is 4x
        QPoint pointer;    // logical
        int column, row;   // the cell drawn there
    };
    const Case cases[] = {
        {800, 600, -3, {500, 300}, 110, 175},   {800, 600, 0, {500, 300}, 22, 227},
        {800, 600, 2, {500, 300}, 13, 233},     {1300, 600, -3, {500, 300}, 133, 175},
        {1300, 600, 0, {500, 300}, 25, 227},    {1300, 600, 2, {500, 300}, 13, 233},
        {600, 1300, -3, {300, 1000}, 90, 179},  {600, 1300, 0, {300, 1000}, 20, 228},
        {600, 1300, 2, {300, 1000}, 12, 233},
        // Beyond the view extent in the widened part of the window: drawn too.
        {1300, 600, 0, {1200, 300}, 46, 227},   {600, 1300, 0, {300, 100}, 20, 207},
    };
    ASSERT_NO_FATAL_FAILURE(newMap("255", "255"));
    ASSERT_NO_FATAL_FAILURE(openPalette());
    pick(1, 0); // green
    Image* green = window->tools().image();
    const double ratio = view->window()->devicePixelRatio();
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height) +
                                 " at zoom level " + std::to_string(c.level);
        ASSERT_NO_FATAL_FAILURE(sizeView(c.width, c.height));
        view->setZoomLevel(c.level);
        ASSERT_EQ(view->zoomLevel(), c.level);
        mapState().cameraX = 320;
        mapState().cameraY = 640;
        QTest::mouseMove(view->window(), QPoint(1, 1)); // a move to the same place is dropped
        QTest::mouseMove(view->window(), c.pointer);
        EXPECT_EQ(paletteLine(kMouseLine),
                  "Mouse pos :(" + std::to_string(c.column) + "," + std::to_string(c.row) + ")")
            << what;
        QTest::mouseClick(view->window(), Qt::LeftButton, Qt::NoModifier, c.pointer);
        EXPECT_EQ(editedMap.cell(0, std::uint32_t(c.column), std::uint32_t(c.row)), green) << what;
        // The cursor rectangle away from the cell: its outline would cover
        // the cell's first pixel.
        QTest::mouseMove(view->window(), QPoint(1, 1));
        const QImage shown = frame();
        EXPECT_EQ(shown.pixelColor(int(c.pointer.x() * ratio), int(c.pointer.y() * ratio)),
                  QColor(0, 255, 0))
            << what << ": the painted cell is drawn under the pointer";
        editedMap.setCell(0, std::uint32_t(c.column), std::uint32_t(c.row), &editedMap.nullBrush);
    }
}

TEST_F(ZoomTest, CtrlWheelZoomsAboutThePointerAndTheViewMenuAboutTheMiddle) {
    ASSERT_NO_FATAL_FAILURE(newMap("255", "255"));
    ASSERT_NO_FATAL_FAILURE(openPalette());
    mapState().cameraX = 3200;
    mapState().cameraY = 4000;
    const QPoint at(100, 380);
    QTest::mouseMove(view->window(), at);
    const std::string under = paletteLine(kMouseLine);

    wheel(at, 120, Qt::ControlModifier); // away from the user: in
    EXPECT_EQ(view->zoomLevel(), 1);
    EXPECT_EQ(mapState().viewWidth, 320u);
    EXPECT_EQ(mapState().viewHeight, 240u);
    EXPECT_EQ(paletteLine(kMouseLine), under) << "the cell under the pointer stays";
    EXPECT_EQ(paletteLine(kCameraLine), cameraPositionText(mapState()));
    wheel(at, -60, Qt::ControlModifier); // half notches of a fine wheel add up
    EXPECT_EQ(view->zoomLevel(), 1);
    wheel(at, -60, Qt::ControlModifier);
    EXPECT_EQ(view->zoomLevel(), 0);
    EXPECT_EQ(paletteLine(kMouseLine), under);
    EXPECT_EQ(mapState().cameraX, 3200u) << "in and out again: back where it was";
    EXPECT_EQ(mapState().cameraY, 4000u);

    // All the way out: the whole map, hanging from the top-left corner,
    // where the wheel has nothing to scroll.
    wheel(at, -120 * 20, Qt::ControlModifier);
    EXPECT_EQ(view->zoomLevel(), kMinZoomLevel);
    EXPECT_GE(mapState().viewWidth, editedMap.worldWidth);
    EXPECT_GE(mapState().viewHeight, editedMap.worldHeight);
    EXPECT_EQ(mapState().cameraX, 0u);
    EXPECT_EQ(std::int32_t(mapState().cameraY), std::int32_t(8160 - mapState().viewHeight));
    wheel(at, -360, Qt::NoModifier);
    EXPECT_EQ(std::int32_t(mapState().cameraY), std::int32_t(8160 - mapState().viewHeight));

    // The accelerators and the menu: Ctrl+= is Ctrl++ without Shift; 4x
    // is the end.
    key(Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(view->zoomLevel(), 0);
    key(Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_EQ(view->zoomLevel(), 1);
    key(Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_EQ(view->zoomLevel(), 2);
    window->menu().action(kZoomIn)->trigger();
    EXPECT_EQ(view->zoomLevel(), kMaxZoomLevel);
    key(Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(view->zoomLevel(), 1);
    window->menu().action(kActualSize)->trigger();
    EXPECT_EQ(view->zoomLevel(), 0);
    EXPECT_EQ(mapState().viewWidth, 640u);
    EXPECT_EQ(mapState().viewHeight, 480u);

    // The View menu has the zoom and grid items right after the layers.
    auto* viewMenu = qobject_cast<QMenu*>(window->menu().action(kLayer3)->parent());
    ASSERT_NE(viewMenu, nullptr);
    QStringList texts;
    for (QAction* action : viewMenu->actions())
        texts << action->text();
    EXPECT_EQ(texts.mid(texts.indexOf("Layer 3\tAlt+3"), 5),
              (QStringList{"Layer 3\tAlt+3", "Zoom &In\tCtrl++", "Zoom &Out\tCtrl+-",
                           "&Actual Size\tCtrl+0", "&Grid\tCtrl+G"}));
}

TEST_F(ZoomTest, DragsAndTheWheelMoveTheMapAsFarOnTheScreenAtEveryZoom) {
    ASSERT_NO_FATAL_FAILURE(newMap("255", "255"));
    ASSERT_NO_FATAL_FAILURE(openPalette());
    const int cells = QApplication::wheelScrollLines();
    const int r = int(view->window()->devicePixelRatio()); // drags count device pixels
    struct Case {
        int level;
        std::int32_t unitsPer40Pixels; // a 40-pixel drag moves the camera this far
    };
    for (const Case& c : {Case{2, 10}, Case{0, 40}, Case{-3, 320}}) {
        view->setZoomLevel(c.level);
        mapState().cameraX = 2000;
        mapState().cameraY = 3000;
        const QPoint from(300, 200);
        QTest::mouseMove(view->window(), from);
        QTest::mousePress(view->window(), Qt::RightButton, Qt::NoModifier, from);
        // Pixel by pixel: at 4x the quarters of a unit add up.
        for (int step = 1; step <= 40; ++step)
            QTest::mouseMove(view->window(), from + QPoint(step, step));
        QTest::mouseRelease(view->window(), Qt::RightButton, Qt::NoModifier,
                            from + QPoint(40, 40));
        // The map follows the pointer: right and down.
        EXPECT_EQ(std::int32_t(mapState().cameraX), 2000 - r * c.unitsPer40Pixels) << c.level;
        EXPECT_EQ(std::int32_t(mapState().cameraY), 3000 + r * c.unitsPer40Pixels) << c.level;
        EXPECT_EQ(paletteLine(kCameraLine), cameraPositionText(mapState()));

        mapState().cameraY = 3000;
        wheel(from, -120, Qt::NoModifier); // a notch down the map
        EXPECT_EQ(std::int32_t(mapState().cameraY),
                  3000 - std::int32_t(std::ldexp(32.0 * cells, -c.level)))
            << c.level;
    }
}

TEST_F(ZoomTest, GridLinesShowWhenAskedAndTheMapEdgeAlways) {
    // A 10 x 10 map in the 640 x 480 view (one logical pixel a unit) hangs
    // from the top-left corner: cell k's first column is 32k, its last row
    // (from the top) 32k + 31; the edge runs along column 320 and row 320.
    ASSERT_NO_FATAL_FAILURE(newMap("10", "10"));
    ASSERT_NO_FATAL_FAILURE(openPalette());
    pick(0, 0); // red
    editedMap.paintTile(0, 0);
    editedMap.paintTile(1, 0);
    const int r = int(view->window()->devicePixelRatio());
    const QColor black(0, 0, 0), red(255, 0, 0);
    const QColor edge = colourOf(kMapEdgeColour), line = colourOf(kCellLineColour);
    struct Probe {
        const char* what;
        QPoint pixel; // device pixels
        QColor withoutGrid, withGrid;
    };
    const Probe probes[] = {
        {"inside a painted cell", {5 * r, 5 * r}, red, red},
        {"first column of a painted cell", {32 * r, 5 * r}, red, line},
        {"first column of an empty cell", {64 * r, 100 * r}, black, line},
        {"the column before it", {64 * r - 1, 100 * r}, black, black},
        {"last row of a cell", {100 * r, 64 * r - 1}, black, line},
        {"right of the map", {320 * r, 100 * r}, edge, edge},
        {"below the map", {100 * r, 320 * r}, edge, edge},
        {"the corner", {320 * r, 320 * r}, edge, edge},
        {"outside the map", {330 * r, 100 * r}, black, black},
        {"last column of the map", {320 * r - 1, 100 * r}, black, black},
    };
    EXPECT_FALSE(view->gridShown());
    EXPECT_FALSE(window->menu().isChecked(kGrid));
    const QImage without = frame();
    key(Qt::Key_G, Qt::ControlModifier);
    EXPECT_TRUE(window->menu().isChecked(kGrid));
    const QImage with = frame();
    for (const Probe& p : probes) {
        EXPECT_EQ(without.pixelColor(p.pixel), p.withoutGrid) << p.what << ", grid off";
        EXPECT_EQ(with.pixelColor(p.pixel), p.withGrid) << p.what << ", grid on";
    }
    window->menu().action(kGrid)->trigger();
    EXPECT_FALSE(view->gridShown());
    EXPECT_EQ(frame(), without);

    // Zoomed out, the lines stay where cells are at least four pixels
    // wide, and give way when they would cover the map.
    ASSERT_NO_FATAL_FAILURE(newMap("255", "255"));
    key(Qt::Key_G, Qt::ControlModifier);
    const auto linePixels = [&](const QImage& image) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += image.pixelColor(x, y) == line ? 1 : 0;
        return count;
    };
    view->setZoomLevel(-3); // 1/8: a cell is 4 x 4 pixels
    EXPECT_GT(linePixels(frame()), 0);
    view->setZoomLevel(kMinZoomLevel);
    const QImage whole = frame();
    EXPECT_EQ(linePixels(whole), 0);
    // The whole map shows, framed by its edge on the right and below.
    const int right = int(std::ceil(8160.0 * whole.width() / mapState().viewWidth - 0.5));
    const int below = int(std::floor(8160.0 * whole.height() / mapState().viewHeight + 0.5));
    EXPECT_EQ(whole.pixelColor(right, below / 2), edge);
    EXPECT_EQ(whole.pixelColor(right / 2, below), edge);
}

// Zoomed out to 1/16 and 1/32 the view draws the map's overview (at zoom 1
// every cell): a stroke shows on the next pass, and so does its undo.
TEST_F(ZoomTest, ZoomedFarOutTheOverviewShowsAStrokeAndItsUndo) {
    ASSERT_NO_FATAL_FAILURE(newMap("255", "255"));
    ASSERT_NO_FATAL_FAILURE(openPalette());
    pick(1, 0); // green
    ASSERT_NO_FATAL_FAILURE(sizeView(640, 480));
    const double ratio = view->window()->devicePixelRatio();
    const QPoint pointer(100, 400); // on the map at both zooms, the camera at the origin
    const QPoint pixel(int(pointer.x() * ratio), int(pointer.y() * ratio));
    for (int level : {-4, -5}) {
        SCOPED_TRACE("zoom level " + std::to_string(level));
        view->setZoomLevel(level);
        mapState().cameraX = 0;
        mapState().cameraY = 0;
        EXPECT_EQ(frame().pixelColor(pixel), QColor(0, 0, 0));
        EXPECT_TRUE(view->tileView().drawing().drewOverview());
        QTest::mouseMove(view->window(), QPoint(1, 1));
        QTest::mouseClick(view->window(), Qt::LeftButton, Qt::NoModifier, pointer);
        QTest::mouseMove(view->window(), QPoint(1, 1)); // the cursor's outline away
        EXPECT_EQ(frame().pixelColor(pixel), QColor(0, 255, 0)) << "the stroke";
        window->command(kUndo);
        EXPECT_EQ(frame().pixelColor(pixel), QColor(0, 0, 0)) << "its undo";
    }
    view->setZoomLevel(0);
    frame();
    EXPECT_FALSE(view->tileView().drawing().drewOverview());
}
