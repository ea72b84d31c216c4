// The map view's tools, cut, copy and paste and Whole Map on the real
// windows: menus, keys, the palette's buttons and marks, the status bar, and
// what the view draws, read back from its frame.

#include <QAbstractButton> // before the fixture, which presses message box buttons
#include <QClipboard>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QUndoStack>

#include <set>
#include <string>
#include <vector>

#include "editor_fixture.h"
#include "foundation/view_extent.h"
#include "map_editor_lib/editor_io.h"
#include "map_editor_lib/view_math.h"
#include "tilemap/view_mapping.h"
#include "tilemap_gui/tile_view.h"

using namespace map_editor_ids;

namespace {

QStringList textsOf(const QMenu* menu) {
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << (action->isSeparator() ? QString("-") : action->text());
    return texts;
}

} // namespace

class ToolsWindowTest : public EditorTest {
protected:
    // One pass, and what the map view shows.
    QImage frame() {
        // Keep-last-frame is turned on before the pass, so that lastFrame() returns what this pass
        // drew.
        view->window()->setKeepLastFrame(true);
        editorPass(*window);
        return view->window()->lastFrame();
    }
    // A pixel of the last frame at a logical position.
    QColor pixelAt(const QImage& image, QPoint at) const {
        // The frame is stored in device pixels while test positions are logical, so each
        // coordinate is scaled by the ratio; at a ratio of 2, the logical point (16, 16) reads
        // device pixel (32, 32).
        const double ratio = view->window()->devicePixelRatio();
        return image.pixelColor(int(at.x() * ratio), int(at.y() * ratio));
    }
    // The images of the start directory on the map's layer.
    Image* imageOn(const char* file, std::uint32_t layer) {
        // Only a file name is passed in; the directory prefix is added here, so that callers name
        // images as the palette's files are named.
        return window->document().layerImage((std::string("teif\\tiles\\") + file).c_str(), layer);
    }
    void drawCell(std::uint32_t layer, std::int32_t column, std::int32_t row, Image* image) {
        MapDocument& document = window->document();
        // The paint is wrapped in beginEdit and endEdit, so each drawn cell goes through the
        // document's edit path as a "Paint" edit.
        document.beginEdit("Paint");
        document.paint(layer, column, row, image);
        document.endEdit();
    }
    // The centre of cell (column, row) at zoom 0 with the map's top-left
    // corner at the view's (a map of 15 rows or more, just made).
    static QPoint cellCentre(int column, int row) { return {32 * column + 16, 32 * row + 16}; }
    // One move between the press and the release is enough, so the tool sees only the start cell
    // and the end cell of the drag.
    void dragMap(QPoint from, QPoint to) {
        QTest::mousePress(view->window(), Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(view->window(), to);
        QTest::mouseRelease(view->window(), Qt::LeftButton, Qt::NoModifier, to);
    }
    QString status() const { return window->toolStatus(); }
    PaletteDialog* palette() const { return window->paletteDialog(); }
    // A click on palette cell (column, row) with modifiers (as pick does).
    void pickWith(int column, int row, Qt::KeyboardModifiers modifiers) {
        // The click point is worked out from the palette's camera and window size, so it lands on
        // the cell whatever size the palette window was given.
        GlViewWindow* paletteWindow = palette()->view()->window();
        const int w = paletteWindow->width();
        const int h = paletteWindow->height();
        // The camera is cast to a signed 32-bit value, so a camera stored as a wrapped unsigned
        // number counts as negative.
        const double worldX = column * 32 + 16 - static_cast<std::int32_t>(paletteState().cameraX);
        // Row 0 is at the top of the palette's 32 rows, and world y counts upward, so row r's
        // centre is (31 − r) × 32 + 16 before the camera is taken off.
        const double worldY =
            (31 - row) * 32 + 16 - static_cast<std::int32_t>(paletteState().cameraY);
        // The palette's 384 × 320 world area is scaled onto the window's client size, and y is
        // flipped because client y counts downward. With cameraY 800 and h 640, row 0 gives worldY
        // 208 and client y 640 − 416 = 224.
        const QPoint client(static_cast<int>(worldX * w / 384.0),
                            static_cast<int>(h - worldY * h / 320.0));
        QTest::mouseClick(paletteWindow, Qt::LeftButton, modifiers, client);
    }
};

TEST_F(ToolsWindowTest, MenusGainTheirItemsAfterTheExistingOnesAndToolsComesLast) {
    const QList<QAction*> bar = window->menuBar()->actions();
    ASSERT_FALSE(bar.isEmpty());
    // The Tools menu must be the last entry on the menu bar, and its items, with their one-key
    // shortcuts, must appear in the order shown.
    EXPECT_EQ(bar.back()->text(), "&Tools");
    EXPECT_EQ(textsOf(bar.back()->menu()),
              (QStringList{"&Brush\tB", "&Eraser\tE", "&Ink Drop\tI", "&Rectangle\tR", "&Fill\tF",
                           "&Select\tS"}));
    // The Edit menu is found as the parent of the Undo action. mid(2) skips its first two entries,
    // so the list compares only the cut, copy and selection items that follow them.
    const auto* edit = qobject_cast<QMenu*>(window->menu().action(kUndo)->parent());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(textsOf(edit).mid(2),
              (QStringList{"Cu&t\tCtrl+X", "&Copy\tCtrl+C", "&Paste\tCtrl+V", "&Delete\tDel",
                           "Select &All\tCtrl+A", "Dese&lect\tCtrl+Shift+A"}));
    const auto* viewMenu = qobject_cast<QMenu*>(window->menu().action(kGrid)->parent());
    ASSERT_NE(viewMenu, nullptr);
    const QStringList viewTexts = textsOf(viewMenu);
    // Whole Map must sit directly after Grid in the menu that holds Grid.
    EXPECT_EQ(viewTexts.indexOf("&Whole Map\tCtrl+9"), viewTexts.indexOf("&Grid\tCtrl+G") + 1);
}

TEST_F(ToolsWindowTest, OneKeyShortcutsChooseToolsThePaletteAndTheStatusFollow) {
    ASSERT_NO_FATAL_FAILURE(newMap("20", "15"));
    ASSERT_NO_FATAL_FAILURE(openPalette());
    PaletteDialog* palette = window->paletteDialog();
    EXPECT_TRUE(window->statusBar()->isVisible());
    EXPECT_EQ(status(), "Tool: Brush 1x1   Selection: none");
    // Each case pairs a key with the mode it must select. Only Brush 1x1, Eraser and Ink Drop have
    // a palette button that should show pressed; Rectangle, Fill and Select leave every button
    // unpressed.
    const struct {
        Qt::Key key;
        BrushMode mode;
        int pressed; // the palette's button shown pressed, 0: none
        const char* shown;
    } cases[] = {
        {Qt::Key_R, BrushMode::Rectangle, 0, "Tool: Rectangle"},
        {Qt::Key_E, BrushMode::Eraser, kEraser, "Tool: Eraser"},
        {Qt::Key_F, BrushMode::Fill, 0, "Tool: Fill"},
        {Qt::Key_I, BrushMode::InkDrop, kInkDrop, "Tool: Ink Drop"},
        {Qt::Key_S, BrushMode::Select, 0, "Tool: Select"},
        {Qt::Key_B, BrushMode::Brush1x1, kBrush1x1, "Tool: Brush 1x1"},
    };
    for (const auto& c : cases) {
        key(c.key);
        EXPECT_EQ(window->tools().mode(), c.mode) << c.shown;
        // Every one of the five buttons is checked on each case, so a button left pressed from an
        // earlier tool is caught.
        for (int button : {kBrush1x1, kBrush3x3, kBrush5x5, kInkDrop, kEraser})
            EXPECT_EQ(palette->buttonShownPressed(button), button == c.pressed)
                << c.shown << ", button " << button;
        EXPECT_TRUE(status().startsWith(c.shown)) << status().toStdString();
    }
    // The brush's size stays what the palette chose.
    palette->clickButton(kBrush5x5);
    key(Qt::Key_R);
    key(Qt::Key_B);
    EXPECT_EQ(window->tools().mode(), BrushMode::Brush5x5);

    key(Qt::Key_S);
    // Dragging from cell (4, 3) back to (2, 2) must give a normalised rectangle: the top-left is
    // (2, 2), it spans columns 2 to 4 (width 3) and rows 2 to 3 (height 2), which the status shows
    // as "3 x 2".
    dragMap(cellCentre(4, 3), cellCentre(2, 2));
    EXPECT_EQ(window->tools().selection(), (CellRect{2, 2, 3, 2}));
    EXPECT_EQ(status(), "Tool: Select   Selection: 3 x 2");
    // Ctrl+Shift+A clears the selection, then Ctrl+A selects all 20 × 15 cells of the map.
    key(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(status(), "Tool: Select   Selection: none");
    key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(status(), "Tool: Select   Selection: 20 x 15");
}

TEST_F(ToolsWindowTest, ATextFieldWithTheKeyboardKeepsItsEditingKeys) {
    ASSERT_NO_FATAL_FAILURE(newMap("20", "15"));
    Image* red = imageOn("0_0.bmp", 0);
    // A painted and selected cell gives the map's Cut, Delete and Select All something to change,
    // so any shortcut wrongly sent to the map would show.
    drawCell(0, 1, 1, red);
    window->tools().setSelection({1, 1, 1, 1});
    // The clipboard starts with known text, so the later check proves that Ctrl+C in the text
    // field wrote to it.
    QGuiApplication::clipboard()->setText("before");
    window->command(kScriptEditor);
    auto* text = window->scriptEditor()->findChild<QPlainTextEdit*>();
    ASSERT_NE(text, nullptr);
    ASSERT_TRUE(waitFor([&] { return isExposed(window->scriptEditor()); }, "the script editor"));
    window->scriptEditor()->activateWindow();
    text->setFocus();
    // The keys are sent only once both the editor's window and the text field have focus; before
    // then, shortcuts could reach the main window instead.
    ASSERT_TRUE(waitFor(
        [&] {
            return QGuiApplication::focusWindow() == window->scriptEditor()->windowHandle() &&
                   QGuiApplication::focusObject() == text;
        },
        "the script's text to have the keyboard"));
    text->setPlainText("abc");
    // The undo count is recorded after the text is set, so any map step caused by the keys below
    // would change it.
    const int steps = window->document().undoStack()->count();

    QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(text->textCursor().selectedText(), "abc") << "Ctrl+A selects the text";
    EXPECT_EQ(window->tools().selection(), (CellRect{1, 1, 1, 1})) << "not the map";
    QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "abc") << "Ctrl+C copies the text";
    QTest::keyClick(text, Qt::Key_X, Qt::ControlModifier);
    // Ctrl+X empties the field and puts "abc" back on the clipboard, which is why two pastes give
    // "abcabc".
    EXPECT_EQ(text->toPlainText(), "");
    QTest::keyClick(text, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(text, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(text->toPlainText(), "abcabc") << "Ctrl+V pastes the text";
    EXPECT_FALSE(window->tools().holdingStamp());
    // Home moves to the start, so Delete removes the first "a".
    QTest::keyClick(text, Qt::Key_Home);
    QTest::keyClick(text, Qt::Key_Delete);
    EXPECT_EQ(text->toPlainText(), "bcabc") << "Del deletes a character";
    QTest::keyClick(text, Qt::Key_B);
    EXPECT_EQ(text->toPlainText(), "bbcabc") << "a tool's key is a letter here";
    EXPECT_EQ(window->tools().mode(), BrushMode::Brush1x1);
    EXPECT_EQ(editedMap.cell(0, 1, 1), red) << "no cell cut or deleted";
    EXPECT_EQ(window->document().undoStack()->count(), steps);
}

TEST_F(ToolsWindowTest, APasteFollowsThePointerAndLandsWithItsTopLeftOnTheCellUnderIt) {
    ASSERT_NO_FATAL_FAILURE(newMap("40", "30"));
    Image* red = imageOn("0_0.bmp", 0);
    Image* blue = imageOn("0_1.bmp", 0);
    Image* green = imageOn("1_0.bmp", 2);
    // The source block is red at (0, 0), blue at (1, 0) and (0, 1) on layer 0, and green at (1, 1)
    // on layer 2. Selecting (0, 0) to (1, 1) copies all of it as a 2 × 2 stamp across layers.
    drawCell(0, 0, 0, red);
    drawCell(0, 1, 0, blue);
    drawCell(0, 0, 1, blue);
    drawCell(2, 1, 1, green);
    key(Qt::Key_S);
    dragMap(cellCentre(0, 0), cellCentre(1, 1));
    key(Qt::Key_C, Qt::ControlModifier);
    key(Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(window->tools().holdingStamp());
    EXPECT_TRUE(status().startsWith("Tool: Paste"));

    // At several zooms, the pointer on the first and on the last pixel of a
    // cell as drawn: the stamp's top-left cell lands where the pointer is.
    // (At 1x a pixel's top edge says which row it is in, as the engine has
    // always read it: the first pixel row of a cell belongs to the row above.)
    const double ratio = view->window()->devicePixelRatio();
    int placed = 0;
    const struct {
        int level;
        std::int32_t cameraX, cameraY;
    } zooms[] = {{0, 0, 480}, {1, 640, 480}, {-1, 0, 0}};
    for (const auto& zoom : zooms) {
        view->setZoomLevel(zoom.level);
        mapState().cameraX = static_cast<std::uint32_t>(zoom.cameraX);
        mapState().cameraY = static_cast<std::uint32_t>(zoom.cameraY);
        // The first pixel of a cell, the last pixel of one, and one between.
        for (const QPoint pointer : {QPoint(128, 97), QPoint(383, 287), QPoint(560, 400)}) {
            SCOPED_TRACE("zoom " + std::to_string(zoom.level) + " at " +
                         std::to_string(pointer.x()) + "," + std::to_string(pointer.y()));
            // The pointer first goes to (1, 1), so that moving to the target is a real move and
            // the preview is placed there afresh.
            QTest::mouseMove(view->window(), QPoint(1, 1));
            QTest::mouseMove(view->window(), pointer);
            // Shown in place before the click (on a cell's edge the cursor's
            // white outline).
            const QImage before = frame();
            // The stamp's red must already be visible under the pointer before the click.
            EXPECT_GT(pixelAt(before, pointer).red(), 60) << "the stamp shown under the pointer";
            QTest::mouseClick(view->window(), Qt::LeftButton, Qt::NoModifier, pointer);
            ++placed;
            QTest::mouseMove(view->window(), QPoint(1, 1));
            // The pointer is moved away and the leave is sent, so the next frame shows only the
            // placed cells, with no preview or cursor over them.
            view->mouseLeave(); // the cursor and the preview away
            const QImage after = frame();
            EXPECT_EQ(pixelAt(after, pointer), QColor(255, 0, 0))
                << "the stamp's top-left (red) cell is drawn under the pointer";
            // The pointer is converted to device pixels, then to a world point through the view,
            // then to a cell. The cell is taken from the view's own mapping rather than from
            // cellCentre, so the check holds at every zoom and camera.
            const TileIndex cell = tileOfWorld(
                editedMap, view->tileView().worldAt(std::uint32_t(pointer.x() * ratio),
                                                    std::uint32_t(pointer.y() * ratio)));
            EXPECT_EQ(editedMap.cell(0, std::uint32_t(cell.column), std::uint32_t(cell.row)), red);
            // The rest of the stamp must land relative to that cell: blue one column to the right
            // on layer 0, and green one column right and one row down on layer 2.
            EXPECT_EQ(editedMap.cell(0, std::uint32_t(cell.column + 1), std::uint32_t(cell.row)),
                      blue);
            EXPECT_EQ(editedMap.cell(2, std::uint32_t(cell.column + 1), std::uint32_t(cell.row + 1)),
                      green);
        }
    }
    EXPECT_TRUE(window->tools().holdingStamp()) << "placed many times";

    // Escape drops the stamp and leaves the editor open; another program's
    // text is refused with the reason.
    key(Qt::Key_Escape);
    EXPECT_FALSE(window->tools().holdingStamp());
    EXPECT_TRUE(window->isVisible());
    // Escape drops only the stamp; the tool in use before the paste, Select, stays.
    EXPECT_EQ(window->tools().mode(), BrushMode::Select);
    QGuiApplication::clipboard()->setText("some other program's text");
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_FALSE(window->tools().holdingStamp());
    EXPECT_TRUE(window->statusBar()->currentMessage().contains("Could not paste: the clipboard holds no map cells"))
        << window->statusBar()->currentMessage().toStdString();
    // Each placing was one step.
    for (int i = 0; i < placed; ++i)
        window->command(kUndo);
    EXPECT_EQ(editedMap.cell(0, 0, 0), red);
    EXPECT_EQ(editedMap.cell(0, 6, 4), &editedMap.nullBrush);
}

TEST_F(ToolsWindowTest, ThePreviewShowsTheToolsCellsAndGoesWhenThePointerLeaves) {
    ASSERT_NO_FATAL_FAILURE(newMap("20", "15"));
    ASSERT_NO_FATAL_FAILURE(openPalette());
    pick(0, 0); // red
    // The 3x3 brush centred on cell (5, 5) covers cells (4, 4) to (6, 6), which the checks sample
    // at two corners and the centre.
    palette()->clickButton(kBrush3x3);
    const QPoint at = cellCentre(5, 5);
    QTest::mouseMove(view->window(), at);
    const QImage shown = frame();
    for (const QPoint cell : {cellCentre(4, 4), cellCentre(6, 6), at})
        EXPECT_GT(pixelAt(shown, cell).red(), 60) << "the brush's footprint, translucent";
    EXPECT_LT(pixelAt(shown, at).red(), 255) << "translucent, not painted";
    // Cell (8, 8) lies outside the footprint and must stay the empty black.
    EXPECT_EQ(pixelAt(shown, cellCentre(8, 8)), QColor(0, 0, 0));
    view->mouseLeave();
    EXPECT_EQ(pixelAt(frame(), at), QColor(0, 0, 0)) << "gone once the pointer left";

    // The Rectangle while dragging: the rectangle's cells.
    key(Qt::Key_R);
    QTest::mouseMove(view->window(), cellCentre(1, 1));
    // The pointer is moved before the press, so the press starts the rectangle at cell (1, 1).
    QTest::mousePress(view->window(), Qt::LeftButton, Qt::NoModifier, cellCentre(1, 1));
    QTest::mouseMove(view->window(), cellCentre(3, 2));
    const QImage dragging = frame();
    // While dragging to (3, 2), cell (2, 1) is inside the rectangle and shows the preview, while
    // (4, 1) is outside it and stays black.
    EXPECT_GT(pixelAt(dragging, cellCentre(2, 1)).red(), 60);
    EXPECT_EQ(pixelAt(dragging, cellCentre(4, 1)), QColor(0, 0, 0));
    QTest::mouseRelease(view->window(), Qt::LeftButton, Qt::NoModifier, cellCentre(3, 2));
    // After the release, the rectangle is painted with the picked image, which is layer 0's
    // 0_0.bmp.
    EXPECT_EQ(editedMap.cell(0, 2, 1)->name, std::string("teif\\tiles\\0_0.bmp"));
}

TEST_F(ToolsWindowTest, CtrlClickInThePaletteBuildsARandomBrushThePaletteMarks) {
    ASSERT_NO_FATAL_FAILURE(newMap("20", "15"));
    ASSERT_NO_FATAL_FAILURE(openPalette());
    key(Qt::Key_F);
    // Fill is chosen first, so the check shows that a plain pick switches it to Brush 1x1.
    pickWith(0, 0, Qt::NoModifier);
    EXPECT_EQ(window->tools().mode(), BrushMode::Brush1x1) << "a plain pick, as always";
    key(Qt::Key_F);
    pickWith(1, 0, Qt::ControlModifier);
    pickWith(0, 1, Qt::ControlModifier);
    EXPECT_EQ(window->tools().mode(), BrushMode::Fill) << "Ctrl+click keeps the tool";
    // The plain pick's image plus the two Ctrl+clicked images make three.
    ASSERT_EQ(window->tools().images().size(), 3u);
    PaletteView* paletteView = palette()->view();
    MapOverlay overlay;
    std::vector<PreviewCell> preview;
    std::vector<CellRect> marks;
    // overlay() fills the vectors it is given. Only `marks` is checked: one rectangle per image in
    // the brush.
    paletteView->overlay(overlay, preview, marks);
    EXPECT_EQ(marks.size(), 3u) << "each image of the brush marked";
    // A click with Fill on the new, empty 20 × 15 map fills every cell. Collecting the names of
    // all cells shows that each of the three images was used at least once.
    QTest::mouseClick(view->window(), Qt::LeftButton, Qt::NoModifier, cellCentre(3, 3));
    std::set<std::string> used;
    for (std::uint32_t column = 0; column < 20; ++column)
        for (std::uint32_t row = 0; row < 15; ++row)
            used.insert(editedMap.cell(0, column, row)->name);
    EXPECT_EQ(used.size(), 3u) << "the fill used every image of the brush";
    // A plain pick replaces the random brush with a single image, and the palette then marks
    // nothing.
    pickWith(0, 0, Qt::NoModifier);
    EXPECT_EQ(window->tools().images().size(), 1u);
    // `marks` is cleared first, so the count after this call comes from this call alone.
    marks.clear();
    paletteView->overlay(overlay, preview, marks);
    EXPECT_TRUE(marks.empty());
}

TEST_F(ToolsWindowTest, WholeMapFitsTheMapAndActualSizeKeepsThePointUnderThePointer) {
    ASSERT_NO_FATAL_FAILURE(newMap("100", "60"));
    // Ctrl+9 is Whole Map. The expected level and camera come from wholeMapView with the same
    // client and view sizes, and for a 100 × 60 map the level is −3.
    key(Qt::Key_9, Qt::ControlModifier);
    const WholeMapView whole = wholeMapView(editedMap, view->clientWidth(), view->clientHeight(),
                                            kMapViewWidth, kMapViewHeight);
    EXPECT_EQ(view->zoomLevel(), whole.level);
    EXPECT_EQ(whole.level, -3);
    // The camera is cast to signed, because a camera below the origin is stored as a wrapped
    // unsigned value.
    EXPECT_EQ(std::int32_t(mapState().cameraX), whole.cameraX);
    EXPECT_EQ(std::int32_t(mapState().cameraY), whole.cameraY);

    const QPoint at(410, 205); // over the map, away from the middle
    QTest::mouseMove(view->window(), at);
    const std::string under = paletteLine(kMouseLine);
    ASSERT_NO_FATAL_FAILURE(openPalette());
    // Moving away and back after the palette opens makes the palette's mouse line update for this
    // position.
    QTest::mouseMove(view->window(), QPoint(1, 1));
    QTest::mouseMove(view->window(), at);
    const std::string before = paletteLine(kMouseLine);
    // Ctrl+0 returns to zoom 0. Moving again refreshes the line, and it must name the same cell as
    // before the zoom changed.
    key(Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(view->zoomLevel(), 0);
    QTest::mouseMove(view->window(), QPoint(1, 1));
    QTest::mouseMove(view->window(), at);
    EXPECT_EQ(paletteLine(kMouseLine), before) << "the cell under the pointer stays";
}
