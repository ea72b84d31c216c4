// The map editor's windows driven as a person would: keys, clicks and the
// modal dialogs answered, then what shows (titles, check marks, status lines,
// pixels) and what was written.

#include <QCheckBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include <GL/gl.h>

#include <array>
#include <cstring>
#include <fstream>

#include "editor_fixture.h"
#include "editor_io.h"
#include "main_window_messages.h"
#include "map_dialogs.h"
#include "user_message.h"

using namespace map_editor_ids;
namespace fs = std::filesystem;

namespace {

std::string nameOf(const Image* image) {
    return image != nullptr ? image->name : "(none)";
}

} // namespace

TEST_F(EditorTest, StartsWithTheTitleHiddenDialogsAndTheirFirstTexts) {
    EXPECT_EQ(window->windowTitle(), "Tolm Engine 2.1");
    EXPECT_FALSE(window->paletteDialog()->isVisible());
    EXPECT_FALSE(window->scriptEditor()->isVisible());
    for (int id : {kPalette, kScriptEditor, kLayer1, kLayer2, kLayer3})
        EXPECT_FALSE(window->menu().isChecked(id)) << id;
    EXPECT_EQ(paletteLine(kMouseLine), "Static");
    EXPECT_TRUE(window->paletteDialog()->buttonShownPressed(kBrush1x1));
    EXPECT_TRUE(
        window->paletteDialog()->controls().itemAs<QRadioButton>(kLayerButton1)->isChecked());
    EXPECT_EQ(scriptLine(kCompileStatusLine), "Compile message : <none>");
    EXPECT_EQ(scriptLine(kPlayerCharLine), "Player Char # : 0");
    EXPECT_EQ(window->scriptEditor()->editorText().substr(0, 6), "# New ");
    EXPECT_GT(g_script.tokens.count, 0);
    const QStringList expected{"&New...\tCtrl+N", "&Save\tCtrl+S", "Save &As..",
                               "Sa&ve and Compile All", "&Load...\tCtrl+L"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(window->menu().action(std::array{40001, 40003, 40004, 40023, 40002}[i])->text(),
                  expected[i]);
}

struct CtrlSCase {
    const char* name;
    bool makeMap;
    bool saveAsFirst;
    int dialogsExpected;
};

class CtrlS : public EditorTest, public ::testing::WithParamInterface<CtrlSCase> {};

TEST_P(CtrlS, SavesOrAsksForANameAsTheMapRequires) {
    const CtrlSCase& c = GetParam();
    if (c.makeMap)
        newMap("10", "8");
    if (c.saveAsFirst) {
        ModalAnswers answers({typeFileName("first.temf")});
        window->command(kSaveAs);
        ASSERT_EQ(answers.seen(), 1);
        EXPECT_EQ(window->windowTitle(), "Tolm Editor 2.1 -- first.temf");
        ASSERT_TRUE(fs::exists(start.path() / "temf" / "first.temf"));
        fs::remove(start.path() / "temf" / "first.temf");
    }
    ModalAnswers answers({typeFileName("second.temf")});
    key(Qt::Key_S, Qt::ControlModifier);
    QTest::qWait(20);
    EXPECT_EQ(answers.seen(), c.dialogsExpected);
    const bool firstWritten = fs::exists(start.path() / "temf" / "first.temf");
    const bool secondWritten = fs::exists(start.path() / "temf" / "second.temf");
    EXPECT_EQ(firstWritten, c.saveAsFirst);
    EXPECT_EQ(secondWritten, c.makeMap && !c.saveAsFirst);
}

INSTANTIATE_TEST_SUITE_P(, CtrlS,
                         ::testing::Values(CtrlSCase{"NoMapDoesNothing", false, false, 0},
                                           CtrlSCase{"AfterNewOpensSaveAs", true, false, 1},
                                           CtrlSCase{"AfterSaveAsSavesWithoutAsking", true, true,
                                                     0}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(EditorTest, SaveAsCancelledKeepsTheTitleConfirmedNamesTheFileEvenWithoutAMap) {
    {
        ModalAnswers answers({cancelDialog()});
        window->command(kSaveAs);
        EXPECT_EQ(answers.seen(), 1);
    }
    EXPECT_EQ(window->windowTitle(), "Tolm Engine 2.1");
    {
        ModalAnswers answers({typeFileName("x.temf")});
        window->command(kSaveAs);
        EXPECT_EQ(answers.seen(), 1);
    }
    EXPECT_EQ(window->windowTitle(), "Tolm Editor 2.1 -- x.temf");
    EXPECT_FALSE(fs::exists(start.path() / "temf" / "x.temf")); // no map, nothing written
}

TEST_F(EditorTest, LayerAcceleratorTogglesTheLayerAndItsCheckMark) {
    key(Qt::Key_2, Qt::AltModifier);
    EXPECT_FALSE(g_map.layerVisible[1]);
    EXPECT_TRUE(window->menu().isChecked(kLayer2));
    key(Qt::Key_2, Qt::AltModifier);
    EXPECT_TRUE(g_map.layerVisible[1]);
    EXPECT_FALSE(window->menu().isChecked(kLayer2));
    window->menu().action(kLayer3)->trigger(); // the menu item does the same
    EXPECT_FALSE(g_map.layerVisible[2]);
    EXPECT_TRUE(window->menu().isChecked(kLayer3));
}

TEST_F(EditorTest, WindowTogglesAndCloseBoxesKeepTheCheckMarksInStep) {
    struct Case {
        Qt::Key key;
        int menuId;
        QWidget* dialog;
    };
    for (const Case& c : {Case{Qt::Key_F1, kPalette, window->paletteDialog()},
                          Case{Qt::Key_F2, kScriptEditor, window->scriptEditor()}}) {
        key(c.key);
        EXPECT_TRUE(c.dialog->isVisible());
        EXPECT_TRUE(window->menu().isChecked(c.menuId));
        c.dialog->close(); // the close box
        EXPECT_FALSE(c.dialog->isVisible());
        EXPECT_FALSE(window->menu().isChecked(c.menuId));
        key(c.key);
        EXPECT_TRUE(c.dialog->isVisible());
        EXPECT_TRUE(window->menu().isChecked(c.menuId));
        // Escape in the dialog neither hides it nor closes the program.
        QTest::keyClick(c.dialog, Qt::Key_Escape);
        EXPECT_TRUE(c.dialog->isVisible());
        EXPECT_TRUE(g_running);
    }
}

TEST_F(EditorTest, NewMapDialogClampsSizesAndReadsEmptyEditsAsZero) {
    g_map.scriptName[0] = 'x';
    g_map.scriptName[1] = '\0';
    newMap("40", "300");
    EXPECT_EQ(g_map.width, 40u);
    EXPECT_EQ(g_map.height, 255u);
    EXPECT_STREQ(g_map.scriptName, "");
    EXPECT_EQ(window->windowTitle(), "Tolm  Editor 2.1");
    newMap("", "");
    EXPECT_TRUE(g_map.loaded);
    EXPECT_EQ(g_map.width, 0u);
    EXPECT_EQ(g_map.height, 0u);

    // Opening: "32" in both edits when the teif folder exists; cancelled changes nothing
    // but the script editor still gets the template.
    newMap("5", "6");
    window->scriptEditor()->edit()->setPlainText("typed");
    window->scriptEditor()->setModified(false);
    std::strcpy(g_script.name, "kept.tesf");
    QString columns;
    ModalAnswers answers({[&](QWidget* modal) {
        columns = modal->findChildren<QLineEdit*>()[0]->text();
        EXPECT_EQ(modal->windowTitle(), "New TEMF");
        qobject_cast<QDialog*>(modal)->reject();
    }});
    window->command(kNew);
    EXPECT_EQ(columns, "32");
    EXPECT_EQ(g_map.width, 5u);
    EXPECT_STREQ(g_script.name, "");
    EXPECT_EQ(window->scriptEditor()->editorText().substr(0, 6), "# New ");
}

TEST(MapDialogEntries, FollowTheirParsingRules) {
    const std::pair<const char*, std::uint32_t> sizes[] = {{"", 0},
                                                           {"0", 0},
                                                           {"12", 12},
                                                           {"254", 254},
                                                           {"255", 255},
                                                           {"300", 255},
                                                           {"99999999999999999999", 255}};
    for (const auto& [text, value] : sizes)
        EXPECT_EQ(parseMapSize(text), value) << text;
    const std::pair<const char*, int> positions[] = {
        {"", 0},      {"12", 12}, {"300", 255}, {"255", 255},
        {"254", 254}, {"  7", 7}, {"+9x", 9},   {"-3", 255},
        {"-0", 0},    {"abc", 0}, {"4 5", 4},   {"123456789012345", 255}};
    for (const auto& [text, value] : positions)
        EXPECT_EQ(parseTilePosition(text), value) << text;
}

TEST_F(EditorTest, SetUpStoresClampedPositionsAndNamesOnlyOnOk) {
    newMap("10", "10");
    g_map.playerStarts[1] = {3, 4};
    std::strcpy(g_map.musicName, "village.midi");
    auto answer = [](std::function<void(SetUpDialog*)> fill, bool ok) {
        return [fill, ok](QWidget* modal) {
            auto* dialog = dynamic_cast<SetUpDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->windowTitle(), "SetUp");
            fill(dialog);
            ok ? dialog->accept() : dialog->reject();
        };
    };
    {
        ModalAnswers answers({answer(
            [](SetUpDialog* dialog) {
                const DialogControls& c = dialog->controls();
                // Player 1's edits: the left one (x) is 1004.
                EXPECT_EQ(c.itemText(1004), "3");
                EXPECT_EQ(c.itemText(1003), "4");
                EXPECT_EQ(c.itemText(kMusicNameEdit), "village.midi");
                c.setItemText(1001, "300");
                c.setItemText(1002, "");
                c.setItemText(1004, "12");
                c.setItemText(1021, "254"); // portal 0 y
                c.setItemText(kScriptNameEdit, "town.tesf");
                c.itemAs<QCheckBox>(kDarkRoom)->setChecked(true);
            },
            true)});
        window->command(kSetUp);
        ASSERT_EQ(answers.seen(), 1);
    }
    EXPECT_EQ(g_map.playerStarts[0].x, 255);
    EXPECT_EQ(g_map.playerStarts[0].y, 0);
    EXPECT_EQ(g_map.playerStarts[1].x, 12);
    EXPECT_EQ(g_map.playerStarts[1].y, 4);
    EXPECT_EQ(g_map.portals[0].y, 254);
    EXPECT_STREQ(g_map.scriptName, "town.tesf");
    EXPECT_TRUE(window->mapModified());
    {
        ModalAnswers answers({answer(
            [](SetUpDialog* dialog) { dialog->controls().setItemText(1001, "7"); }, false)});
        window->command(kSetUp);
    }
    EXPECT_EQ(g_map.playerStarts[0].x, 255);
}

TEST_F(EditorTest, MouseMovesWriteTheStatusLinesAndTheCursorRectangle) {
    newMap("30", "20");
    g_map.cameraX = 0;
    g_map.cameraY = 0;
    view->resize(800, 600);
    view->mouseMove(400, 300);
    EXPECT_EQ(paletteLine(kMouseLine), "Mouse pos :(10,12)");
    EXPECT_EQ(paletteLine(kCharacterLine), "Charset #: -1"); // layer 1 is empty
    view->resize(640, 480);

    // 5x5 with the camera at 0, 0 over column 3 of the bottom row of the view.
    sendUserMessage(window, MainWindowMessage::brush5x5);
    view->mouseMove(3 * 32 + 5, 470);
    EXPECT_EQ(view->cursorRect(), (ViewRect{32, 96, 192, -64}));
    sendUserMessage(window, MainWindowMessage::brush1x1);
    view->mouseMove(3 * 32 + 5, 470);
    EXPECT_EQ(view->cursorRect(), (ViewRect{96, 32, 128, 0}));

    // Characters of layer 1 are numbered in the map file's order (real
    // pointer input again: the window's own client size back).
    view->resize(view->window()->clientWidth(), view->window()->clientHeight());
    openPalette();
    window->paletteDialog()->controls().itemAs<QRadioButton>(kLayerButton2)->click();
    pick(0, 0);
    clickMap(5, 5);  // column 0, row 5 of a map whose top row is above the view
    clickMap(37, 5); // column 1
    const double ratio = view->window()->devicePixelRatio();
    view->mouseMove(clientPixel(37, ratio), clientPixel(5, ratio));
    EXPECT_EQ(paletteLine(kCharacterLine), "Charset #: 1");
}

TEST_F(EditorTest, MapViewProjectionFollowsTheClientShape) {
    struct Case {
        int width, height;
        double right, top;
    };
    for (const Case& c : {Case{800, 600, 640, 480}, Case{1300, 600, 1280, 480},
                          Case{600, 1300, 640, 960}, Case{0, 0, 640, 480}}) {
        view->resize(c.width, c.height);
        double projection[16];
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        EXPECT_NEAR(2.0 / projection[0], c.right, 0.01) << c.width << "x" << c.height;
        EXPECT_NEAR(2.0 / projection[5], c.top, 0.01) << c.width << "x" << c.height;
        EXPECT_EQ(g_map.viewWidth, 640u);
        EXPECT_EQ(g_map.viewHeight, 480u);
        EXPECT_EQ(g_map.clientWidth, c.width == 0 ? 1u : static_cast<std::uint32_t>(c.width));
    }
    // 1300 x 600 still scales client x onto 640 units.
    view->resize(1300, 600);
    EXPECT_EQ(clientToWorld(g_map, 1300, 0).x, 640u);
}

struct BrushCase {
    const char* name;
    int button;     // palette button id
    int greenCells; // cells on the brush image afterwards
};

class Brushes : public EditorTest, public ::testing::WithParamInterface<BrushCase> {};

TEST_P(Brushes, PaintAtTheMapCornerOnlyInsideTheMap) {
    const BrushCase& c = GetParam();
    newMap("10", "10"); // 320 x 320: the top row sits at the top of the view
    openPalette();
    window->paletteDialog()->controls().itemAs<QRadioButton>(kLayerButton2)->click();
    pick(1, 0);
    Image* green = g_map.brushImage;
    ASSERT_EQ(nameOf(green), "teif\\tiles\\1_0.bmp");
    // Pre-paint (0, 0) so that the eraser has something to take away.
    clickMap(5, 5);
    window->setMapModified(false);

    QTest::mouseClick(window->paletteDialog()->controls().itemAs<QPushButton>(c.button),
                      Qt::LeftButton);
    clickMap(5, 5); // column 0, row 0
    int greenCells = 0;
    for (std::uint32_t column = 0; column < 10; ++column)
        for (std::uint32_t row = 0; row < 10; ++row)
            greenCells += g_map.cell(1, column, row) == green ? 1 : 0;
    EXPECT_EQ(greenCells, c.greenCells);
    if (c.greenCells > 0) {
        EXPECT_EQ(g_map.cell(1, static_cast<std::uint32_t>(c.greenCells == 1 ? 0 : 1), 0), green);
    }
    EXPECT_EQ(green->useCount, c.greenCells);
    EXPECT_EQ(scriptLine(kPlayerCharLine), "Player Char #: " + std::to_string(green->useCount));
    EXPECT_TRUE(window->mapModified());
}

INSTANTIATE_TEST_SUITE_P(, Brushes,
                         ::testing::Values(BrushCase{"OneByOne", kBrush1x1, 1},
                                           BrushCase{"ThreeByThree", kBrush3x3, 4},
                                           BrushCase{"FiveByFive", kBrush5x5, 9},
                                           BrushCase{"Eraser", kEraser, 0}),
                         [](const auto& row) { return std::string(row.param.name); });

// A message number a window has no name for is a programming error, not
// something to swallow.
TEST_F(EditorTest, UnknownMessagesAssert) {
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // Qt runs threads of its own
    EXPECT_DEBUG_DEATH(sendUserMessage(window, 1099), "unknown user message 1099");
    EXPECT_DEBUG_DEATH(sendUserMessage(view, 1031), "unknown user message 1031");
    EXPECT_DEBUG_DEATH(sendUserMessage(window->paletteDialog(), 1028),
                       "unknown user message 1028");
}

TEST_F(EditorTest, PaintingWithoutABrushImageOrAMapChangesNothing) {
    QTest::mousePress(view->window(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5)); // no map
    EXPECT_TRUE(view->painting());
    QTest::mouseRelease(view->window(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_FALSE(view->painting());
    newMap("4", "3"); // fewer rows and columns than the view
    for (MainWindowMessage mode : {MainWindowMessage::brush1x1, MainWindowMessage::brush3x3,
                                   MainWindowMessage::brush5x5}) {
        sendUserMessage(window, mode);
        clickMap(5, 5);
    }
    for (std::uint32_t column = 0; column < 4; ++column)
        for (std::uint32_t row = 0; row < 3; ++row)
            EXPECT_EQ(g_map.cell(0, column, row), &g_map.nullBrush);
    EXPECT_FALSE(window->mapModified());
}

TEST_F(EditorTest, PaintingFollowsTheHeldButtonUntilTheViewIsLeft) {
    newMap("20", "15");
    openPalette();
    pick(0, 0);
    Image* red = g_map.brushImage;
    QCursor::setPos(view->window()->mapToGlobal(QPoint(5, 5)));
    QTest::mousePress(view->window(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QTest::mouseMove(view->window(), QPoint(40, 5));
    QTest::mouseMove(view->window(), QPoint(72, 5));
    EXPECT_EQ(g_map.cell(0, 1, 0), red);
    EXPECT_EQ(g_map.cell(0, 2, 0), red);
    // The pointer leaves: at the next timer tick painting stops for good.
    QCursor::setPos(window->mapToGlobal(QPoint(-50, -50)));
    QTRY_VERIFY(!view->painting());
    QCursor::setPos(view->window()->mapToGlobal(QPoint(104, 5)));
    QTest::mouseMove(view->window(), QPoint(104, 5));
    EXPECT_EQ(g_map.cell(0, 3, 0), &g_map.nullBrush);
    QTest::mouseRelease(view->window(), Qt::LeftButton, Qt::NoModifier, QPoint(104, 5));
}

TEST_F(EditorTest, InkDropPicksTheTileAndReleasesAllFiveButtons) {
    newMap("10", "10");
    openPalette();
    pick(0, 1); // blue
    Image* blue = g_map.brushImage;
    clickMap(40, 40); // column 1, row 1
    pick(0, 0);
    PaletteDialog* palette = window->paletteDialog();
    QTest::mouseClick(palette->controls().itemAs<QPushButton>(kInkDrop), Qt::LeftButton);
    EXPECT_TRUE(palette->buttonShownPressed(kInkDrop));
    EXPECT_FALSE(palette->buttonShownPressed(kBrush1x1));
    EXPECT_EQ(view->brushMode(), BrushMode::InkDrop);
    Image* before = g_map.brushImage;
    clickMap(600, 400); // outside the 10 x 10 map: the brush stays
    EXPECT_EQ(g_map.brushImage, before);
    EXPECT_EQ(view->brushMode(), BrushMode::Brush1x1);
    QTest::mouseClick(palette->controls().itemAs<QPushButton>(kInkDrop), Qt::LeftButton);
    clickMap(40, 40);
    EXPECT_EQ(g_map.brushImage, blue);
    EXPECT_EQ(view->brushMode(), BrushMode::Brush1x1);
    EXPECT_FALSE(view->painting());
    for (int id : {kInkDrop, kEraser, kBrush1x1, kBrush3x3, kBrush5x5})
        EXPECT_FALSE(palette->buttonShownPressed(id)) << id;

    // "3x3" then a pick: the button stays pressed, the view paints single tiles.
    QTest::mouseClick(palette->controls().itemAs<QPushButton>(kBrush3x3), Qt::LeftButton);
    pick(0, 0);
    EXPECT_TRUE(palette->buttonShownPressed(kBrush3x3));
    EXPECT_EQ(view->brushMode(), BrushMode::Brush1x1);
}

TEST_F(EditorTest, EraserStaysTheBrushAfterChoosingOneByOne) {
    newMap("10", "10");
    openPalette();
    pick(0, 0);
    clickMap(5, 5);
    clickMap(40, 5);
    PaletteDialog* palette = window->paletteDialog();
    QTest::mouseClick(palette->controls().itemAs<QPushButton>(kEraser), Qt::LeftButton);
    clickMap(5, 5);
    QTest::mouseClick(palette->controls().itemAs<QPushButton>(kBrush1x1), Qt::LeftButton);
    EXPECT_TRUE(palette->buttonShownPressed(kBrush1x1));
    EXPECT_FALSE(palette->buttonShownPressed(kEraser));
    clickMap(40, 5);
    EXPECT_EQ(g_map.cell(0, 0, 0), &g_map.nullBrush);
    EXPECT_EQ(g_map.cell(0, 1, 0), &g_map.nullBrush);
}

TEST_F(EditorTest, RightDragScrollsWithinTheMapAndWritesTheCameraLine) {
    newMap("30", "20"); // world 960 x 640, view 640 x 480: camera y starts at 160
    ASSERT_EQ(g_map.cameraY, 160u);
    window->paletteDialog()->setStatusLine(kCameraLine, "Static");
    const auto drag = [this](QPoint from, QPoint to) {
        view->mouseMove(from.x(), from.y());
        view->rightButtonDown();
        view->mouseMove(to.x(), to.y());
        view->rightButtonUp();
    };
    drag({100, 100}, {90, 100}); // left 10: camera x + 10
    EXPECT_EQ(g_map.cameraX, 10u);
    EXPECT_EQ(paletteLine(kCameraLine), "Cam Pos: (0,5)");
    drag({100, 100}, {120, 100}); // right 20: clamped at 0
    EXPECT_EQ(g_map.cameraX, 0u);
    drag({100, 100}, {100, 110}); // down 10: camera y + 10, up to 160
    EXPECT_EQ(g_map.cameraY, 160u);
    drag({100, 100}, {100, 50}); // up 50
    EXPECT_EQ(g_map.cameraY, 110u);
    drag({100, 100}, {-600, 400}); // far: clamped to world - view
    EXPECT_EQ(g_map.cameraX, 320u);
    EXPECT_EQ(g_map.cameraY, 160u);
    EXPECT_EQ(paletteLine(kCameraLine), "Cam Pos: (10,5)");

    // With a client of 1280 x 960 the camera still moves by client pixels.
    view->resize(1280, 960);
    drag({100, 100}, {110, 100});
    EXPECT_EQ(g_map.cameraX, 310u);
    view->resize(640, 480);

    // A map smaller than the view neither scrolls nor writes.
    newMap("10", "10");
    window->paletteDialog()->setStatusLine(kCameraLine, "Static");
    drag({100, 100}, {50, 50});
    EXPECT_EQ(g_map.cameraX, 0u);
    EXPECT_EQ(paletteLine(kCameraLine), "Static");
}

TEST_F(EditorTest, PalettePickLoadsAnImageOncePerLayer) {
    newMap("10", "10");
    openPalette();
    pick(1, 0);
    pick(1, 0);
    EXPECT_EQ(g_map.layerImages[0].count, 1);
    EXPECT_EQ(nameOf(g_map.brushImage), "teif\\tiles\\1_0.bmp");
    // A texture for the map was made in the map view's context.
    EXPECT_NE(g_map.brushImage->texture, 0u);
    window->paletteDialog()->controls().itemAs<QRadioButton>(kLayerButton2)->click();
    EXPECT_EQ(g_map.currentLayer, 1u);
    pick(1, 0);
    EXPECT_EQ(g_map.layerImages[1].count, 1);
    EXPECT_EQ(g_map.brushImage,
              g_map.layerImages[1].head ? &g_map.layerImages[1].head->image : nullptr);
    // An empty palette cell or a point off the grid keeps the brush, and asks for 1x1.
    sendUserMessage(window, MainWindowMessage::brush3x3);
    Image* brush = g_map.brushImage;
    pick(5, 5);
    EXPECT_EQ(g_map.brushImage, brush);
    EXPECT_EQ(view->brushMode(), BrushMode::Brush1x1);
    QTest::mouseClick(window->paletteDialog()->view()->window(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(3, 0));
    EXPECT_EQ(g_map.brushImage, brush);
}

TEST_F(EditorTest, PaletteDragScrollsWithinThePalette) {
    openPalette();
    PaletteView* palette = window->paletteDialog()->view();
    palette->mouseMove(200, 200);
    palette->rightButtonDown();
    palette->mouseMove(-5000, 5000);
    EXPECT_EQ(g_palette.cameraX, 640u);
    EXPECT_EQ(g_palette.cameraY, 704u);
    EXPECT_EQ(paletteLine(kCameraLine), "Cam Pos: (20,22)");
    palette->mouseMove(5000, -5000);
    EXPECT_EQ(g_palette.cameraX, 0u);
    EXPECT_EQ(g_palette.cameraY, 0u);
    palette->rightButtonUp();
}

TEST_F(EditorTest, ScriptEditorCompilesAndSavesThroughTheMainWindow) {
    ScriptEditorDialog* editor = window->scriptEditor();
    QTest::mouseClick(editor->controls().itemAs<QPushButton>(kCompileButton), Qt::LeftButton);
    EXPECT_EQ(scriptLine(kCompileStatusLine), "Compilation: OK! ");

    // No name: "Compile And Save" asks for one; cancelled, nothing changes.
    editor->controls().setItemText(kCompileStatusLine, "before");
    {
        ModalAnswers answers({cancelDialog()});
        QTest::mouseClick(editor->controls().itemAs<QPushButton>(kCompileAndSaveButton),
                          Qt::LeftButton);
        EXPECT_EQ(answers.seen(), 1);
    }
    EXPECT_EQ(scriptLine(kCompileStatusLine), "before");
    EXPECT_TRUE(fs::is_empty(start.path() / "tesf"));
    {
        ModalAnswers answers({typeFileName("town.tesf")});
        QTest::mouseClick(editor->controls().itemAs<QPushButton>(kCompileAndSaveButton),
                          Qt::LeftButton);
        EXPECT_EQ(answers.seen(), 1);
    }
    EXPECT_STREQ(g_script.name, "town.tesf");
    EXPECT_TRUE(fs::exists(start.path() / "tesf" / "town.tesf"));
    EXPECT_EQ(readBytes(start.file("tesf/town.txt")), readBytes(start.file("IniScriptText.txt")));

    // With a name, Ctrl+D compiles and saves without asking, also when the compile fails.
    QTest::keyClicks(editor->edit(), "NoSuchInstruction");
    EXPECT_TRUE(editor->modified());
    {
        ModalAnswers answers({cancelDialog()});
        key(Qt::Key_D, Qt::ControlModifier);
        EXPECT_EQ(answers.seen(), 0);
    }
    EXPECT_EQ(scriptLine(kCompileStatusLine).substr(0, 17), "Compilation fault");
    EXPECT_FALSE(editor->modified());
    std::ifstream text(start.file("tesf/town.txt"), std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(text)),
                            std::istreambuf_iterator<char>());
    EXPECT_NE(saved.find("NoSuchInstruction"), std::string::npos);

    // Ctrl+K, typed in the edit control, loads it back (the accelerator wins over
    // the control's own Ctrl+K); Ctrl+M puts the template back and forgets the name.
    editor->edit()->setPlainText("scratch");
    editor->setModified(false);
    window->command(kScriptEditor);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
    QApplication::setActiveWindow(editor);
    for (const auto& [key, modifiers] : {std::pair{Qt::Key_K, Qt::ControlModifier},
                                         {Qt::Key_D, Qt::ControlModifier},
                                         {Qt::Key_F5, Qt::NoModifier}}) {
        QKeyEvent override(QEvent::ShortcutOverride, key, modifiers);
        QCoreApplication::sendEvent(editor->edit(), &override);
        EXPECT_FALSE(override.isAccepted()) << key; // the edit control does not keep it
    }
    QKeyEvent ordinary(QEvent::ShortcutOverride, Qt::Key_A, Qt::ControlModifier);
    QCoreApplication::sendEvent(editor->edit(), &ordinary);
    EXPECT_TRUE(ordinary.isAccepted()); // select all stays the edit control's
    {
        ModalAnswers answers({typeFileName(QString::fromStdString(start.file("tesf/town.tesf")))});
        QTest::keyClick(editor->edit(), Qt::Key_K, Qt::ControlModifier);
        EXPECT_EQ(answers.seen(), 1);
    }
    EXPECT_NE(editor->editorText().find("NoSuchInstruction"), std::string::npos);
    key(Qt::Key_M, Qt::ControlModifier);
    EXPECT_STREQ(g_script.name, "");
    EXPECT_EQ(editor->editorText().find("NoSuchInstruction"), std::string::npos);
}

TEST_F(EditorTest, StartsWithoutTokensOrTemplateAndSaysSoInTheLogOnly) {
    teardownEditor(window);
    fs::remove(start.path() / "tokens.txt");
    fs::remove(start.path() / "IniScriptText.txt");
    start.clearLog();
    window = startEditor();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    view = window->mapView();
    const std::string log = start.log();
    EXPECT_NE(log.find("Could not setup instructions tokeniser : " + start.file("tokens.txt") +
                       " szTemp\r\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Coult not open file: " + start.file("IniScriptText.txt") + "\r\n"),
              std::string::npos);
    EXPECT_EQ(window->scriptEditor()->editorText(), "");
    EXPECT_EQ(g_script.tokens.count, 0);
    editorPass(*window); // drawing works
}

TEST_F(EditorTest, SaveAndCompileAllWithNothingNamedAsksForTheScriptName) {
    ModalAnswers answers({cancelDialog()});
    window->command(kSaveAndCompileAll);
    EXPECT_EQ(answers.seen(), 1);
    EXPECT_TRUE(fs::is_empty(start.path() / "temf"));
}

struct PromptCase {
    const char* name;
    QMessageBox::StandardButton answer;
    bool closes;
    bool written;
};

class UnsavedChanges : public EditorTest, public ::testing::WithParamInterface<PromptCase> {};

TEST_P(UnsavedChanges, EscapeAsksBeforeThePaintedMapIsLost) {
    const PromptCase& c = GetParam();
    newMap("10", "10");
    openPalette();
    pick(0, 0);
    clickMap(5, 5);
    ASSERT_TRUE(window->mapModified());
    QString question;
    std::deque<ModalAnswers::Answer> steps{pressButton(c.answer, &question)};
    if (c.answer == QMessageBox::Save)
        steps.push_back(typeFileName("kept.temf"));
    ModalAnswers answers(steps);
    key(Qt::Key_Escape);
    EXPECT_EQ(answers.seen(), static_cast<int>(steps.size()));
    EXPECT_EQ(question, "The map has changes that are not saved. Save them?");
    EXPECT_EQ(g_running, !c.closes);
    EXPECT_EQ(window->isVisible(), !c.closes);
    EXPECT_EQ(fs::exists(start.path() / "temf" / "kept.temf"), c.written);
    EXPECT_EQ(g_map.cell(0, 0, 0)->name, std::string("teif\\tiles\\0_0.bmp")); // nothing undone
    if (c.written) {
        TileMap reread;
        ASSERT_TRUE(reread.load("kept.temf", kMapEditorLoading));
        EXPECT_EQ(std::string(reread.cell(0, 0, 0)->name), "teif\\tiles\\0_0.bmp");
    }
}

INSTANTIATE_TEST_SUITE_P(, UnsavedChanges,
                         ::testing::Values(PromptCase{"Cancel", QMessageBox::Cancel, false, false},
                                           PromptCase{"Discard", QMessageBox::Discard, true, false},
                                           PromptCase{"Save", QMessageBox::Save, true, true}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(EditorTest, ReplacingAChangedMapOrScriptAsksFirst) {
    newMap("10", "10");
    openPalette();
    pick(0, 0);
    clickMap(5, 5);
    // Ctrl+N: Cancel keeps everything.
    {
        ModalAnswers answers({pressButton(QMessageBox::Cancel)});
        key(Qt::Key_N, Qt::ControlModifier);
        EXPECT_EQ(answers.seen(), 1);
    }
    EXPECT_EQ(g_map.width, 10u);
    EXPECT_EQ(g_map.cell(0, 0, 0)->name, std::string("teif\\tiles\\0_0.bmp"));
    // Ctrl+L: Save whose Save As is cancelled keeps everything too (no open dialog follows).
    {
        ModalAnswers answers({pressButton(QMessageBox::Save), cancelDialog(), cancelDialog()});
        key(Qt::Key_L, Qt::ControlModifier);
        EXPECT_EQ(answers.seen(), 2);
    }
    EXPECT_TRUE(window->mapModified());
    // A typed script: Ctrl+M asks about the script; Discard takes the template.
    window->setMapModified(false);
    QTest::keyClicks(window->scriptEditor()->edit(), "typed");
    {
        QString question;
        ModalAnswers answers({pressButton(QMessageBox::Discard, &question)});
        key(Qt::Key_M, Qt::ControlModifier);
        EXPECT_EQ(question, "The script has changes that are not saved. Save them?");
    }
    EXPECT_EQ(window->scriptEditor()->editorText().find("typed"), std::string::npos);
    EXPECT_FALSE(window->scriptEditor()->modified());
}

TEST_F(EditorTest, LoadingMapsAndScriptsThatFailSaysSo) {
    writeBytes(start.file("temf/broken.temf"), {21, 3});
    QString message;
    {
        ModalAnswers answers({typeFileName(QString::fromStdString(start.file("temf/broken.temf"))),
                              pressButton(QMessageBox::Ok, &message)});
        key(Qt::Key_L, Qt::ControlModifier);
        EXPECT_EQ(answers.seen(), 2);
    }
    EXPECT_TRUE(message.contains("broken.temf")) << message.toStdString();
    EXPECT_EQ(window->windowTitle(), "Tolm Editor 2.1 -- broken.temf");
    EXPECT_FALSE(g_map.loaded);

    // A map that loads and names a script that does not exist.
    newMap("3", "3");
    std::strcpy(g_map.scriptName, "gone.tesf");
    ASSERT_TRUE(g_map.save("named.temf"));
    {
        ModalAnswers answers({typeFileName(QString::fromStdString(start.file("temf/named.temf"))),
                              pressButton(QMessageBox::Ok, &message)});
        window->command(kLoad);
        EXPECT_EQ(answers.seen(), 2);
    }
    EXPECT_TRUE(g_map.loaded);
    EXPECT_TRUE(message.contains("gone.tesf")) << message.toStdString();
    EXPECT_NE(start.log().find("Couldn't load script file gone.tesf"), std::string::npos);
}

TEST_F(EditorTest, LoadingAMapBringsItsScriptAlong) {
    fs::copy(fs::path(TOLM_DEMO_DIR) / "teif", start.path() / "teif",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    fs::copy_file(fs::path(TOLM_DEMO_DIR) / "temf" / "demo.temf",
                  start.path() / "temf" / "demo.temf");
    fs::copy_file(fs::path(TOLM_DEMO_DIR) / "tesf" / "demo.tesf",
                  start.path() / "tesf" / "demo.tesf");
    fs::copy_file(fs::path(TOLM_DEMO_DIR) / "tesf" / "demo.txt",
                  start.path() / "tesf" / "demo.txt");
    ModalAnswers answers({typeFileName(QString::fromStdString(start.file("temf/demo.temf")))});
    key(Qt::Key_L, Qt::ControlModifier);
    ASSERT_EQ(answers.seen(), 1);
    EXPECT_TRUE(g_map.loaded);
    EXPECT_EQ(g_map.width, 40u);
    EXPECT_STREQ(g_script.name, "demo.tesf");
    const std::vector<std::uint8_t> source = readBytes(start.file("tesf/demo.txt"));
    EXPECT_EQ(window->scriptEditor()->editorText(), std::string(source.begin(), source.end()));
    EXPECT_FALSE(window->mapModified());
    EXPECT_FALSE(window->scriptEditor()->modified());
}

TEST_F(EditorTest, OnePassDrawsThePaintedTileAtItsPlace) {
    newMap("4", "3"); // lower than the view: the map hangs from the top edge
    openPalette();
    pick(1, 0);       // green
    clickMap(40, 40); // column 1, row 1
    view->window()->setKeepLastFrame(true);
    window->paletteDialog()->view()->window()->setKeepLastFrame(true);
    editorPass(*window);
    const QImage map = view->window()->lastFrame();
    // Frames have device pixels: ratio x the logical ones.
    const double ratio = view->window()->devicePixelRatio();
    const auto at = [ratio](int x, int y) { return QPoint(int(x * ratio), int(y * ratio)); };
    ASSERT_EQ(map.size(), QSize(clientExtent(640, ratio), clientExtent(480, ratio)));
    EXPECT_EQ(map.pixelColor(at(48, 48)), QColor(0, 255, 0)); // the tile
    EXPECT_EQ(map.pixelColor(at(16, 48)), QColor(0, 0, 0));   // an empty cell
    EXPECT_EQ(map.pixelColor(at(600, 400)), QColor(0, 0, 0)); // outside the map
    // The palette view shows the folder: red at its top-left cell.
    const QImage palette = window->paletteDialog()->view()->window()->lastFrame();
    const int w = palette.width();
    const int h = palette.height();
    EXPECT_EQ(palette.pixelColor(16 * w / 384, 16 * h / 320), QColor(255, 0, 0));

    // Layer 1 hidden: the tile is gone from the next pass.
    window->command(kLayer1);
    editorPass(*window);
    EXPECT_EQ(view->window()->lastFrame().pixelColor(at(48, 48)), QColor(0, 0, 0));
}
