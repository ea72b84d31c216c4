// The editor's looks and places after a day's use: the brush buttons' and
// layer buttons' states, where the tool windows open, and the pointer
// mapping onto the map in windows of every shape.

#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QWheelEvent>

#include <cstring>

#include "editor_fixture.h"
#include "map_editor_lib/main_window_messages.h"
#include "foundation_gui/user_message.h"

using namespace map_editor_ids;
namespace fs = std::filesystem;

// Drives the editor's main window, palette and map view through simulated clicks, keys, wheel
// events and answered dialogs, then checks what they leave behind. The checks cover the palette's
// buttons and text lines, the edited map's cells and camera, the settings files of tool-window
// places, and the pixels of the last drawn frame. Every test shares the fixture's window, view,
// editedMap and start directory. Several tests clear the map's modified mark before calling newMap
// again.
TEST_F(EditorTest, BrushButtonKeepsItsPressedLookAfterPicksAndClicksElsewhere) {
    ASSERT_NO_FATAL_FAILURE(newMap("10", "10"));
    ASSERT_NO_FATAL_FAILURE(openPalette());
    PaletteDialog* palette = window->paletteDialog();
    // A brush and the Eraser are each tried. Each must stay shown pressed through a palette pick
    // and a map click, while the other brush buttons show released.
    for (int id : {kBrush3x3, kEraser}) {
        auto* button = palette->controls().itemAs<QPushButton>(id);
        // The palette is made active and the button focused before the click. This tests the
        // pressed look first while the palette holds focus, then after focus moves to the main
        // window.
        QApplication::setActiveWindow(palette);
        button->setFocus();
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(palette->buttonShownPressed(id)) << id;
        // A palette cell is picked, so the palette is clicked somewhere other than the brush
        // buttons.
        pick(0, 0);
        EXPECT_TRUE(palette->buttonShownPressed(id)) << id << " after a palette pick";
        // The focus goes to the main window, then the map is clicked.
        QApplication::setActiveWindow(window);
        clickMap(40, 40);
        EXPECT_TRUE(palette->buttonShownPressed(id)) << id << " after a click on the map";
        // The list includes id itself, which the check skips. With id kEraser, the four other
        // buttons are expected released.
        for (int other : {kInkDrop, kEraser, kBrush1x1, kBrush3x3, kBrush5x5}) {
            if (other != id) {
                EXPECT_FALSE(palette->buttonShownPressed(other)) << other << " besides " << id;
            }
        }
    }
    // Clicking the pressed button again keeps it pressed.
    QTest::mouseClick(palette->controls().itemAs<QPushButton>(kEraser), Qt::LeftButton);
    EXPECT_TRUE(palette->buttonShownPressed(kEraser));
}

TEST_F(EditorTest, LayerButtonsShowTheFirstLayerAfterNewAndLoad) {
    ASSERT_NO_FATAL_FAILURE(openPalette());
    const DialogControls& controls = window->paletteDialog()->controls();
    // Returns the id of the first checked layer button, or 0 when none is checked, so a state with
    // no button checked fails the comparisons below.
    const auto checkedLayer = [&] {
        for (int id : {kLayerButton1, kLayerButton2, kLayerButton3})
            if (controls.itemAs<QRadioButton>(id)->isChecked())
                return id;
        return 0;
    };
    ASSERT_NO_FATAL_FAILURE(newMap("10", "10"));
    // currentLayer counts from 0, so Layer 2 gives 1. This gives New something to reset.
    controls.itemAs<QRadioButton>(kLayerButton2)->click();
    ASSERT_EQ(editedMap.currentLayer, 1u);
    ASSERT_NO_FATAL_FAILURE(newMap("12", "12"));
    EXPECT_EQ(editedMap.currentLayer, 0u);
    EXPECT_EQ(checkedLayer(), kLayerButton1) << "after New";

    {
        // The braces end this ModalAnswers before the load's own answers are set up. seen() == 1
        // shows the Save As dialog was the only one answered.
        ModalAnswers answers({typeFileName("layers.temf")});
        window->command(kSaveAs);
        ASSERT_EQ(answers.seen(), 1);
    }
    // Layer 3 (currentLayer 2) is chosen after saving, so the load must bring the layer back to 0.
    controls.itemAs<QRadioButton>(kLayerButton3)->click();
    ASSERT_EQ(editedMap.currentLayer, 2u);
    // The load dialog gets the full path under start's temf folder, where Save As wrote the file.
    ModalAnswers answers({typeFileName(QString::fromStdString(start.file("temf/layers.temf")))});
    key(Qt::Key_L, Qt::ControlModifier);
    ASSERT_EQ(answers.seen(), 1);
    ASSERT_TRUE(editedMap.loaded);
    // A width of 12 shows that the saved map from the second New was loaded, not the first 10 x 10
    // one.
    ASSERT_EQ(editedMap.width, 12u);
    EXPECT_EQ(editedMap.currentLayer, 0u);
    EXPECT_EQ(checkedLayer(), kLayerButton1) << "after Load";
}

TEST_F(EditorTest, ToolWindowsOpenWhollyOnTheScreenAndComeBackWhereTheyWere) {
    struct Screen {
        const char* name;
        QRect available;
    };
    // Each screen size gets its own settings file, so places stored in one pass do not carry into
    // the other.
    for (const Screen& screen : {Screen{"1280x1024", QRect(0, 0, 1280, 1024)},
                                 Screen{"1024x768", QRect(0, 0, 1024, 768)}}) {
        window->setSettingsFile(
            QString::fromStdString(start.file(std::string("places_") + screen.name + ".ini")));
        window->move(0, 0);
        for (QWidget* tool : {static_cast<QWidget*>(window->paletteDialog()),
                              static_cast<QWidget*>(window->scriptEditor())}) {
            // The palette is placed beside the main window and the script editor below it.
            const bool beside = tool == window->paletteDialog();
            window->placeToolWindow(tool, beside, screen.available);
            tool->show();
            ASSERT_TRUE(waitFor([&] { return isExposed(tool); }, "the tool window to show"));
            const std::string what = std::string(screen.name) + " " +
                                     tool->windowTitle().toStdString();
            // frameGeometry includes the window decorations, so the whole frame, not just the
            // client area, must fit on the screen.
            EXPECT_TRUE(screen.available.contains(tool->frameGeometry())) << what;
            // Visible controls are checked in global coordinates as well, which catches any
            // control laid out past the screen's edge.
            for (QWidget* control : tool->findChildren<QWidget*>()) {
                if (!control->isVisible())
                    continue;
                const QRect onScreen(control->mapToGlobal(QPoint(0, 0)), control->size());
                EXPECT_TRUE(screen.available.contains(onScreen))
                    << what << ": " << control->metaObject()->className() << " "
                    << control->objectName().toStdString() << " at " << onScreen.x() << ","
                    << onScreen.y() << " " << onScreen.width() << "x" << onScreen.height();
            }
            // Where there is room, beside or below the main window, not over it.
            const QRect main = window->frameGeometry();
            const QRect frame = tool->frameGeometry();
            // The check applies only when the tool fits to the right with an 8-pixel gap.
            // QRect::right() is left + width - 1, so the 1024 screen ends at 1023. With the main
            // frame ending at 700 and a 400-wide palette, 1108 is past 1023 and nothing is
            // expected.
            if (beside && main.right() + 8 + frame.width() < screen.available.right()) {
                EXPECT_GT(frame.left(), main.right()) << what;
            }
            // The same rule applies downwards: the script editor is expected below the main window
            // only when its height plus the gap fits above the screen's bottom row.
            if (!beside && main.bottom() + 8 + frame.height() < screen.available.bottom()) {
                EXPECT_GT(frame.top(), main.bottom()) << what;
            }
            tool->hide();
        }
    }

    // Moved, then hidden: the place is kept, and comes back clamped onto a
    // smaller screen.
    ScriptEditorDialog* editor = window->scriptEditor();
    // kScriptEditor toggles the editor: this call shows it and the one below hides it. The
    // settings file in use is the last one the loop set, places_1024x768.ini, which is why that
    // file is read below.
    window->command(kScriptEditor);
    ASSERT_TRUE(waitFor([&] { return isExposed(editor); }, "the script editor to show"));
    editor->move(900, 700);
    // The window system may apply the move later, so the test waits until pos() reports it before
    // hiding.
    ASSERT_TRUE(waitFor([&] { return editor->pos() == QPoint(900, 700); }, "the move"));
    window->command(kScriptEditor);
    ASSERT_FALSE(editor->isVisible());
    const QSettings kept(QString::fromStdString(start.file("places_1024x768.ini")),
                         QSettings::IniFormat);
    EXPECT_EQ(kept.value("scriptEditor/position").toPoint(), QPoint(900, 700));
    const QRect small(0, 0, 1024, 768);
    // On the 1024 x 768 screen, x is clamped so the frame stays whole. With a 300-wide frame,
    // min(900, 724) gives 724.
    window->placeToolWindow(editor, false, small);
    EXPECT_TRUE(small.contains(QRect(editor->pos(), editor->frameGeometry().size())));
    EXPECT_EQ(editor->pos().x(), std::min(900, 1024 - editor->frameGeometry().width()));
    const QRect large(0, 0, 2000, 2000);
    // On a 2000 x 2000 screen the kept 900,700 fits, so the editor comes back there unchanged.
    window->placeToolWindow(editor, false, large);
    EXPECT_EQ(editor->pos(), QPoint(900, 700));
}

TEST_F(EditorTest, PointerMapsOntoTheCellDrawnUnderItInEveryWindowShape) {
    // A 30 x 20 map (world 960 x 640) with the camera at its top-left
    // corner. A window at least twice as wide as high (or high as wide)
    // shows twice the units across (or down); the pointer maps onto them.
    struct Case {
        int width, height; // logical pixels of the map view
        QPoint pointer;    // logical
        int column, row;   // the cell drawn there
    };
    // A cell is 32 units (960 / 30). At 800 x 600 the view shows 640 x 480 units, so 500 maps to
    // 400 units, column 12, and 300 maps to 240, row 7. At 1300 x 600, 500 * 1280 / 1300 ≈ 492
    // gives column 15.
    const Case cases[] = {
        {800, 600, {500, 300}, 12, 7},
        {1300, 600, {500, 300}, 15, 7},  // 1280 x 480 units shown
        {600, 1300, {300, 1000}, 10, 8}, // 640 x 960 units shown
    };
    ASSERT_NO_FATAL_FAILURE(newMap("30", "20"));
    ASSERT_NO_FATAL_FAILURE(openPalette());
    pick(1, 0); // green
    Image* green = editedMap.brushImage;
    // Keeps the last frame so lastFrame() can be read after editorPass.
    view->window()->setKeepLastFrame(true);
    // The ratio turns the logical pointer into the frame's device pixel below.
    const double ratio = view->window()->devicePixelRatio();
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height);
        view->container()->setFixedSize(c.width, c.height);
        // Waits until the client size matches clientExtent at this ratio, so the pointer is mapped
        // against the new size and not the old one.
        ASSERT_TRUE(waitFor(
            [&] {
                return view->clientWidth() == std::uint32_t(clientExtent(c.width, ratio)) &&
                       view->clientHeight() == std::uint32_t(clientExtent(c.height, ratio));
            },
            "the map view to take the size " + what));
        QTest::mouseMove(view->window(), QPoint(1, 1)); // a move to the same place is dropped
        QTest::mouseMove(view->window(), c.pointer);
        EXPECT_EQ(paletteLine(kMouseLine),
                  "Mouse pos :(" + std::to_string(c.column) + "," + std::to_string(c.row) + ")")
            << what;
        QTest::mouseClick(view->window(), Qt::LeftButton, Qt::NoModifier, c.pointer);
        // Layer 0 of the clicked cell must now hold the green image.
        EXPECT_EQ(editedMap.cell(0, std::uint32_t(c.column), std::uint32_t(c.row)), green) << what;
        editorPass(*window);
        const QImage frame = view->window()->lastFrame();
        EXPECT_EQ(frame.pixelColor(int(c.pointer.x() * ratio), int(c.pointer.y() * ratio)),
                  QColor(0, 255, 0))
            << what << ": the painted cell is drawn under the pointer";
    }
}

TEST_F(EditorTest, MouseLineBelowASmallMapCountsRowsOnward) {
    ASSERT_NO_FATAL_FAILURE(newMap("4", "3")); // hangs from the top edge of the view
    ASSERT_NO_FATAL_FAILURE(openPalette());
    // At 32 units a cell and one logical pixel a unit, 170 / 32 gives column 5 and 200 / 32 gives
    // row 6, past the map's three rows. The line still reports that position.
    QTest::mouseMove(view->window(), QPoint(170, 200)); // 7th row from the top, 6th column
    EXPECT_EQ(paletteLine(kMouseLine), "Mouse pos :(5,6)");
    // 80 / 32 = 2.5 gives row 2, the map's last row.
    QTest::mouseMove(view->window(), QPoint(5, 80));
    EXPECT_EQ(paletteLine(kMouseLine), "Mouse pos :(0,2)");
}

TEST_F(EditorTest, AFastDragPaintsEveryCellOnItsLineWithEachBrush) {
    struct Case {
        int button;  // palette button
        int reach;   // cells painted on each side of the line
        bool erases; // the Eraser: the line is cleared from a painted map
    };
    ASSERT_NO_FATAL_FAILURE(openPalette());
    PaletteDialog* palette = window->paletteDialog();
    // A cell's centre in logical pixels: cell 2 is 80 and cell 12 is 400.
    const auto centre = [](int cell) { return cell * 32 + 16; };
    for (const Case& c : {Case{kBrush1x1, 0, false}, Case{kBrush3x3, 1, false},
                          Case{kBrush5x5, 2, false}, Case{kEraser, 0, true}}) {
        // Cleared so the next New starts without the mark set by the previous case's painting.
        window->setMapModified(false);
        ASSERT_NO_FATAL_FAILURE(newMap("20", "15")); // 640 x 480: one logical pixel per unit
        pick(1, 0);                                  // green
        Image* green = editedMap.brushImage;
        // For the Eraser every cell is painted first, so only the cleared line lacks green.
        if (c.erases)
            for (int column = 0; column < 20; ++column)
                for (int row = 0; row < 15; ++row)
                    editedMap.paintTile(column, row);
        QTest::mouseClick(palette->controls().itemAs<QPushButton>(c.button), Qt::LeftButton);
        // Cell (2, 2) to cell (12, 12) in one pointer move.
        QTest::mousePress(view->window(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(centre(2), centre(2)));
        // A single move from (80, 80) to (400, 400) with no points between, so the brush must fill
        // the cells the pointer skipped.
        QTest::mouseMove(view->window(), QPoint(centre(12), centre(12)));
        QTest::mouseRelease(view->window(), Qt::LeftButton, Qt::NoModifier,
                            QPoint(centre(12), centre(12)));
        int wrong = 0;
        for (int column = 0; column < 20; ++column)
            for (int row = 0; row < 15; ++row) {
                bool onLine = false;
                // A cell is on the line when it lies within reach of some diagonal cell (t, t).
                // With reach 1, cell (1, 3) counts through t = 2.
                for (int t = 2; t <= 12; ++t)
                    onLine = onLine || (std::abs(column - t) <= c.reach && std::abs(row - t) <= c.reach);
                const bool painted = editedMap.cell(0, std::uint32_t(column), std::uint32_t(row)) == green;
                // A cell should be painted exactly when onLine differs from erases. For the
                // Eraser, only cells off the line stay green.
                if (painted != (onLine != c.erases)) {
                    ++wrong;
                    ADD_FAILURE() << "button " << c.button << ": cell " << column << "," << row
                                  << (painted ? " painted" : " not painted");
                }
            }
        EXPECT_EQ(wrong, 0) << "button " << c.button;
    }
}

TEST_F(EditorTest, WheelScrollsRowsAndShiftWheelColumnsWithinTheMap) {
    // World 1600 x 960, view 640 x 480: the camera starts at the top-left
    // corner (x 0, y 480).
    ASSERT_NO_FATAL_FAILURE(newMap("50", "30"));
    ASSERT_NO_FATAL_FAILURE(openPalette());
    // cameraY counts up from the bottom: 960 - 480 puts the view at the top.
    ASSERT_EQ(mapState().cameraY, 480u);
    // With the usual 3 lines, one notch moves the camera 96 units.
    const int cells = QApplication::wheelScrollLines();
    const QPoint at(320, 240);
    const auto wheel = [&](int notches, Qt::KeyboardModifiers modifiers) {
        // 120 is one wheel notch; a negative angle turns towards the user.
        QWheelEvent event(at, view->window()->mapToGlobal(at), QPoint(),
                          QPoint(0, 120 * notches), Qt::NoButton, modifiers, Qt::NoScrollPhase,
                          false);
        QApplication::sendEvent(view->window(), &event);
    };
    wheel(-1, Qt::NoModifier); // towards the user: down the map
    EXPECT_EQ(mapState().cameraY, 480u - 32u * cells);
    EXPECT_EQ(mapState().cameraX, 0u);
    EXPECT_EQ(paletteLine(kCameraLine),
              "Cam Pos: (0," + std::to_string((480 - 32 * cells) / 32) + ")");
    // The pointer rests: the cell under it follows the camera.
    EXPECT_EQ(paletteLine(kMouseLine), "Mouse pos :(10," + std::to_string(7 + cells) + ")");
    wheel(5, Qt::NoModifier); // up past the top: clamped
    EXPECT_EQ(mapState().cameraY, 480u);
    wheel(-100, Qt::NoModifier); // down past the bottom
    EXPECT_EQ(mapState().cameraY, 0u);

    wheel(-2, Qt::ShiftModifier); // columns to the right
    // Two notches move 64 * cells units, 192 with 3 lines.
    EXPECT_EQ(mapState().cameraX, 64u * cells);
    EXPECT_EQ(mapState().cameraY, 0u);
    wheel(-100, Qt::ShiftModifier);
    // 1600 - 640 = 960 is the rightmost camera x.
    EXPECT_EQ(mapState().cameraX, 960u);
    wheel(100, Qt::ShiftModifier);
    EXPECT_EQ(mapState().cameraX, 0u);

    wheel(-1, Qt::ShiftModifier);
    // cameraY is 0 here, so the view's top is at world height 480. The pointer row is (480 + 240)
    // / 32 = 22.5, which gives row 22.
    EXPECT_EQ(paletteLine(kMouseLine), "Mouse pos :(" + std::to_string(10 + cells) + ",22)");

    // A map no larger than the view does not scroll.
    window->setMapModified(false);
    ASSERT_NO_FATAL_FAILURE(newMap("10", "10"));
    // The camera is read after New so the wheel's effect, which should be none, can be compared.
    const std::uint32_t x = mapState().cameraX;
    const std::uint32_t y = mapState().cameraY;
    wheel(-3, Qt::NoModifier);
    wheel(-3, Qt::ShiftModifier);
    EXPECT_EQ(mapState().cameraX, x);
    EXPECT_EQ(mapState().cameraY, y);
}

TEST_F(EditorTest, NewThenCancelChangesNothing) {
    ASSERT_NO_FATAL_FAILURE(newMap("4", "4"));
    {
        ModalAnswers answers({typeFileName("sa.temf")});
        window->command(kSaveAs);
        ASSERT_EQ(answers.seen(), 1);
    }
    // The script's text and name are set directly so both can be checked unchanged after the
    // cancelled New.
    window->scriptEditor()->setEditorText("# typed\r\n");
    std::strcpy(script.name, "sa.tesf");
    const QString title = window->windowTitle();
    ASSERT_EQ(title, "Tolm Editor 2.1 -- sa.temf");
    {
        // The one dialog that New raises is answered with cancel.
        ModalAnswers answers({cancelDialog()});
        key(Qt::Key_N, Qt::ControlModifier);
        ASSERT_EQ(answers.seen(), 1);
    }
    EXPECT_EQ(window->windowTitle(), title);
    EXPECT_STREQ(editedMap.fileName, "sa.temf");
    EXPECT_EQ(editedMap.width, 4u);
    EXPECT_STREQ(script.name, "sa.tesf");
    EXPECT_EQ(window->scriptEditor()->editorText(), "# typed\r\n");
    // The Save As left the map unmodified, and the cancelled New must keep it so.
    EXPECT_FALSE(window->mapModified());
    EXPECT_FALSE(window->scriptEditor()->modified());
    // Ctrl+S still saves sa.temf, without asking.
    fs::remove(start.path() / "temf" / "sa.temf");
    key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(fs::exists(start.path() / "temf" / "sa.temf"));
}

TEST_F(EditorTest, ThePickedImageStaysTheBrushOfANewOrLoadedMap) {
    ASSERT_NO_FATAL_FAILURE(newMap("10", "10"));
    ASSERT_NO_FATAL_FAILURE(openPalette());
    pick(1, 0);
    // Pixel (5, 5) falls in cell (0, 0), whose image name is checked below.
    clickMap(5, 5);
    ASSERT_STREQ(editedMap.cell(0, 0, 0)->name, "teif\\tiles\\1_0.bmp");
    window->setMapModified(false);

    ASSERT_NO_FATAL_FAILURE(newMap("6", "6"));
    clickMap(5, 5);
    EXPECT_STREQ(editedMap.cell(0, 0, 0)->name, "teif\\tiles\\1_0.bmp") << "after New";
    window->setMapModified(false);

    // A 3 x 3 map is written by a separate TileMap and then opened by name, so the editor's brush
    // is tested across a load of a map it did not make.
    TileMap stored;
    stored.create(3, 3);
    ASSERT_TRUE(stored.save(start.root(), "loaded.temf"));
    window->openMap("loaded.temf");
    ASSERT_EQ(editedMap.width, 3u);
    clickMap(5, 5);
    EXPECT_STREQ(editedMap.cell(0, 0, 0)->name, "teif\\tiles\\1_0.bmp") << "after Load";
}
