// The map editor's windows driven as a person would: keys, clicks and the
// modal dialogs answered, then what shows (titles, check marks, status lines,
// pixels) and what was written.

#include <QCheckBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include <GL/gl.h>
#include <sys/stat.h>

#include <array>
#include <cstring>
#include <functional>
#include <fstream>
#include <functional>
#include <tuple>

#include "foundation/byte_io.h"
#include "editor_fixture.h"
#include "map_editor_lib/editor_io.h"
#include "map_editor_lib/main_window_messages.h"
#include "map_editor_lib/map_dialogs.h"
#include "foundation_gui/message_boxes.h"
#include "foundation_gui/user_message.h"

using namespace map_editor_ids;
namespace fs = std::filesystem;

namespace {

// Gives the image's name for assertion messages, or "(none)" when no image is held, so a null
// brush prints a word instead of being dereferenced.
std::string nameOf(const Image* image) {
    return image != nullptr ? image->name : "(none)";
}

} // namespace

// Checks the state right after startup, before any input: the title without a file name, both
// dialogs hidden, no menu item checked, the 1x1 brush and layer button 1 chosen, and the template
// already in the script editor.
TEST_F(EditorTest, StartsWithTheTitleHiddenDialogsAndTheirFirstTexts) {
    EXPECT_EQ(window->windowTitle(), "Tolm Engine 2.1");
    EXPECT_FALSE(window->paletteDialog()->isVisible());
    EXPECT_FALSE(window->scriptEditor()->isVisible());
    // A check mark on a layer item means that layer is hidden (see the layer accelerator test), so
    // at start no layer item is checked.
    for (int id : {kPalette, kScriptEditor, kLayer1, kLayer2, kLayer3})
        EXPECT_FALSE(window->menu().isChecked(id)) << id;
    EXPECT_EQ(paletteLine(kMouseLine), "Static");
    EXPECT_TRUE(window->paletteDialog()->buttonShownPressed(kBrush1x1));
    EXPECT_TRUE(
        window->paletteDialog()->controls().itemAs<QRadioButton>(kLayerButton1)->isChecked());
    EXPECT_EQ(scriptLine(kCompileStatusLine), "Compile message : <none>");
    EXPECT_EQ(scriptLine(kPlayerCharLine), "Player Char # : 0");
    // Only the first six characters of the template read at startup are compared.
    EXPECT_EQ(window->scriptEditor()->editorText().substr(0, 6), "# New ");
    // A positive token count shows the instruction tokeniser was set up from its file at startup.
    EXPECT_GT(script.tokens.count, 0);
    const QStringList expected{"&New...\tCtrl+N", "&Save\tCtrl+S", "Save &As..",
                               "Sa&ve and Compile All", "&Load...\tCtrl+L"};
    // Each menu id is paired by position with an entry of the expected list, so the two lists must
    // stay in the same order.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(window->menu().action(std::array{40001, 40003, 40004, 40023, 40002}[i])->text(),
                  expected[i]);
}

// One row of the Ctrl+S table: whether a map is made first, whether it is saved under a name with
// Save As first, and how many dialogs Ctrl+S itself must open.
struct CtrlSCase {
    const char* name;
    bool makeMap;
    bool saveAsFirst;
    int dialogsExpected;
};

class CtrlS : public EditorTest, public ::testing::WithParamInterface<CtrlSCase> {};

// Ctrl+S works three ways: with no map it does nothing, with an unnamed map it opens Save As, and
// with a named map it rewrites that file without asking.
TEST_P(CtrlS, SavesOrAsksForANameAsTheMapRequires) {
    const CtrlSCase& c = GetParam();
    if (c.makeMap) {
        ASSERT_NO_FATAL_FAILURE(newMap("10", "8"));
    }
    if (c.saveAsFirst) {
        ModalAnswers answers({typeFileName("first.temf")});
        window->command(kSaveAs);
        ASSERT_EQ(answers.seen(), 1);
        EXPECT_EQ(window->windowTitle(), "Tolm Editor 2.1 -- first.temf");
        ASSERT_TRUE(fs::exists(start.path() / "temf" / "first.temf"));
        // The first file is removed, so finding it again after Ctrl+S proves Ctrl+S wrote it anew.
        fs::remove(start.path() / "temf" / "first.temf");
    }
    // If Ctrl+S asks for a name, the name typed is second.temf, so which file exists afterwards
    // tells which way Ctrl+S went.
    ModalAnswers answers({typeFileName("second.temf")});
    key(Qt::Key_S, Qt::ControlModifier); // a dialog it opens is answered before it returns
    EXPECT_EQ(answers.seen(), c.dialogsExpected);
    const bool firstWritten = fs::exists(start.path() / "temf" / "first.temf");
    const bool secondWritten = fs::exists(start.path() / "temf" / "second.temf");
    // first.temf comes back only for a map already saved under that name; second.temf appears only
    // when a map existed and Ctrl+S had to ask.
    EXPECT_EQ(firstWritten, c.saveAsFirst);
    EXPECT_EQ(secondWritten, c.makeMap && !c.saveAsFirst);
}

// The last argument turns each row's name into the test name's suffix, so every row needs a
// distinct name made of identifier characters.
INSTANTIATE_TEST_SUITE_P(, CtrlS,
                         ::testing::Values(CtrlSCase{"NoMapDoesNothing", false, false, 0},
                                           CtrlSCase{"AfterNewOpensSaveAs", true, false, 1},
                                           CtrlSCase{"AfterSaveAsSavesWithoutAsking", true, true,
                                                     0}),
                         [](const auto& row) { return std::string(row.param.name); });

// Save As changes the title only once a file is written: cancelled, with no map, or refused by the
// file system, the title stays as it was.
TEST_F(EditorTest, SaveAsNamesTheFileInTheTitleOnlyOnceItIsSaved) {
    {
        // The only answer cancels the file dialog.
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
    // A name typed while no map is loaded leads to no file and no title change.
    EXPECT_EQ(window->windowTitle(), "Tolm Engine 2.1") << "no map, nothing written, no name";
    EXPECT_FALSE(fs::exists(start.path() / "temf" / "x.temf"));

    newMap("3", "3");
    // A new, unnamed map already changes the title, though without a file name.
    ASSERT_EQ(window->windowTitle(), "Tolm  Editor 2.1");
    // A refused save (the name is taken by a folder) keeps the old title.
    fs::create_directories(start.path() / "temf" / "taken.temf");
    // Filled by the second answer below with the error box's text.
    QString message;
    {
        // Chosen outside temf (the dialog starts there, where the name is a
        // folder to open): saved under its bare name in temf all the same.
        ModalAnswers answers({typeFileName(QString::fromStdString(start.file("taken.temf"))),
                              pressButton(QMessageBox::Ok, &message)});
        // Two answers seen means an error box followed the file dialog.
        window->command(kSaveAs);
        EXPECT_EQ(answers.seen(), 2);
    }
    // The error text names the file that could not be written.
    EXPECT_TRUE(message.contains("taken.temf")) << message.toStdString();
    EXPECT_EQ(window->windowTitle(), "Tolm  Editor 2.1");
    {
        ModalAnswers answers({typeFileName("x.temf")});
        window->command(kSaveAs);
        EXPECT_EQ(answers.seen(), 1);
    }
    // Only after a successful write does the title carry the file name.
    EXPECT_EQ(window->windowTitle(), "Tolm Editor 2.1 -- x.temf");
    EXPECT_TRUE(fs::exists(start.path() / "temf" / "x.temf"));
}

// Alt+2 and the Layer 2 menu item both flip layer index 1, and the check mark is set while the
// layer is hidden, cleared while it shows.
TEST_F(EditorTest, LayerAcceleratorTogglesTheLayerAndItsCheckMark) {
    key(Qt::Key_2, Qt::AltModifier);
    // layerVisible is indexed from 0, so the menu's layer 2 is index 1.
    EXPECT_FALSE(mapState().layerVisible[1]);
    EXPECT_TRUE(window->menu().isChecked(kLayer2));
    key(Qt::Key_2, Qt::AltModifier);
    EXPECT_TRUE(mapState().layerVisible[1]);
    EXPECT_FALSE(window->menu().isChecked(kLayer2));
    window->menu().action(kLayer3)->trigger(); // the menu item does the same
    EXPECT_FALSE(mapState().layerVisible[2]);
    EXPECT_TRUE(window->menu().isChecked(kLayer3));
}

// F1 and F2 show the palette and the script editor; closing either with its close box must clear
// its menu check mark, and the key must bring it back with the mark.
TEST_F(EditorTest, WindowTogglesAndCloseBoxesKeepTheCheckMarksInStep) {
    struct Case {
        Qt::Key key;
        int menuId;
        QWidget* dialog;
    };
    // Each row pairs a key, the menu id whose check mark follows it, and the dialog it toggles.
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
        // Escape in a dialog leaves g_running true, whereas Escape on the main window leads to the
        // unsaved-changes question and may close the program.
        EXPECT_TRUE(g_running);
    }
}

TEST_F(EditorTest, NewMapDialogClampsSizesAndReadsEmptyEditsAsZero) {
    // A non-empty script name beforehand, so the empty one afterwards shows that New cleared it.
    editedMap.scriptName[0] = 'x';
    editedMap.scriptName[1] = '\0';
    ASSERT_NO_FATAL_FAILURE(newMap("40", "300"));
    EXPECT_EQ(editedMap.width, 40u);
    // 300 rows is over the limit and becomes 255, while 40 columns passes unchanged.
    EXPECT_EQ(editedMap.height, 255u);
    EXPECT_STREQ(editedMap.scriptName, "");
    EXPECT_EQ(window->windowTitle(), "Tolm  Editor 2.1");
    // Both edits empty: the map still counts as loaded, with zero columns and zero rows.
    ASSERT_NO_FATAL_FAILURE(newMap("", ""));
    EXPECT_TRUE(editedMap.loaded);
    EXPECT_EQ(editedMap.width, 0u);
    EXPECT_EQ(editedMap.height, 0u);

    // Opening: "32" in both edits when the teif folder exists; cancelled changes nothing,
    // the script editor's text and name included (NewThenCancelChangesNothing).
    ASSERT_NO_FATAL_FAILURE(newMap("5", "6"));
    window->scriptEditor()->edit()->setPlainText("typed");
    window->scriptEditor()->setModified(false);
    std::strcpy(script.name, "kept.tesf");
    QString columns;
    // The single answer reads the first line edit's opening text, checks the dialog title and
    // rejects it, as Cancel would.
    ModalAnswers answers({[&](QWidget* modal) {
        columns = modal->findChildren<QLineEdit*>()[0]->text();
        EXPECT_EQ(modal->windowTitle(), "New TEMF");
        qobject_cast<QDialog*>(modal)->reject();
    }});
    window->command(kNew);
    // With the teif folder present the column edit opens holding "32".
    EXPECT_EQ(columns, "32");
    // After the rejection the map keeps its 5 columns and the script keeps both its name and its
    // text.
    EXPECT_EQ(editedMap.width, 5u);
    EXPECT_STREQ(script.name, "kept.tesf");
    EXPECT_EQ(window->scriptEditor()->editorText(), "typed");
}

TEST(MapDialogEntries, FollowTheirParsingRules) {
    // Map sizes: empty text is 0, values up to 255 pass, and anything larger, even a number past
    // 64 bits, becomes 255.
    const std::pair<const char*, std::uint32_t> sizes[] = {{"", 0},
                                                           {"0", 0},
                                                           {"12", 12},
                                                           {"254", 254},
                                                           {"255", 255},
                                                           {"300", 255},
                                                           {"99999999999999999999", 255}};
    for (const auto& [text, value] : sizes)
        EXPECT_EQ(parseMapSize(text), value) << text;
    // Tile positions take a leading number: leading spaces and a plus sign are skipped, reading
    // stops at the first non-digit ("4 5" gives 4), text without digits gives 0, and a negative
    // non-zero value or one past 255 gives 255.
    const std::pair<const char*, int> positions[] = {
        {"", 0},      {"12", 12}, {"300", 255}, {"255", 255},
        {"254", 254}, {"  7", 7}, {"+9x", 9},   {"-3", 255},
        {"-0", 0},    {"abc", 0}, {"4 5", 4},   {"123456789012345", 255}};
    for (const auto& [text, value] : positions)
        EXPECT_EQ(parseTilePosition(text), value) << text;
}

TEST_F(EditorTest, SetUpStoresClampedPositionsAndNamesOnlyOnOk) {
    ASSERT_NO_FATAL_FAILURE(newMap("10", "10"));
    // Player index 1 starts at 3, 4, which the dialog must show in its edits when it opens.
    editedMap.playerStarts[1] = {3, 4};
    std::strcpy(editedMap.musicName, "village.midi");
    // Builds an answer that checks the modal is the SetUp dialog, lets fill read and change its
    // controls, then accepts or rejects it.
    auto answer = [](std::function<void(SetUpDialog*)> fill, bool ok) {
        return [fill, ok](QWidget* modal) {
            auto* dialog = dynamic_cast<SetUpDialog*>(modal);
            // An ASSERT inside the lambda returns only from the lambda, which keeps fill from
            // being called with a null dialog.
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
                // By the results checked below, 1001 and 1002 are player index 0's x and y, and
                // 1004 and 1003 are player index 1's x and y.
                c.setItemText(1001, "300");
                // An emptied edit reads as 0.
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
    // 300 was clamped to 255 and the empty y edit read as 0.
    EXPECT_EQ(editedMap.playerStarts[0].x, 255);
    EXPECT_EQ(editedMap.playerStarts[0].y, 0);
    EXPECT_EQ(editedMap.playerStarts[1].x, 12);
    EXPECT_EQ(editedMap.playerStarts[1].y, 4);
    EXPECT_EQ(editedMap.portals[0].y, 254);
    EXPECT_STREQ(editedMap.scriptName, "town.tesf");
    // An accepted SetUp marks the map as changed.
    EXPECT_TRUE(window->document().mapModified());
    {
        ModalAnswers answers({answer(
            [](SetUpDialog* dialog) { dialog->controls().setItemText(1001, "7"); }, false)});
        window->command(kSetUp);
    }
    EXPECT_EQ(editedMap.playerStarts[0].x, 255);
}

TEST_F(EditorTest, MouseMovesWriteTheStatusLinesAndTheCursorRectangle) {
    ASSERT_NO_FATAL_FAILURE(newMap("30", "20"));
    mapState().cameraX = 0;
    mapState().cameraY = 0;
    view->resize(800, 600);
    // With an 800 x 600 client showing 640 x 480 units, x 400 is 320 units, column 10; y 300 is
    // 240 units up from the bottom, and with the camera at 0 over a 640-unit-high map that is (640
    // - 240) / 32 = 12.5, so row 12.
    view->mouseMove(400, 300);
    EXPECT_EQ(paletteLine(kMouseLine), "Mouse pos :(10,12)");
    // -1 means layer 1 holds no painted cell under the pointer.
    EXPECT_EQ(paletteLine(kCharacterLine), "Charset #: -1"); // layer 1 is empty
    view->resize(640, 480);

    // 5x5 with the camera at 0, 0 over column 3 of the bottom row of the view.
    sendUserMessage(window, MainWindowMessage::brush5x5);
    // x = 101 lies in column 3 (96 to 128 units) and y = 470 in the bottom 32-pixel row of the
    // 480-high client.
    view->mouseMove(3 * 32 + 5, 470);
    // Each value of the 5x5 rectangle is the 1x1 one's pushed 64 units, two cells, outward, so it
    // reaches past the view's bottom edge down to -64.
    EXPECT_EQ(view->cursorRect(), (ViewRect{32, 96, 192, -64}));
    sendUserMessage(window, MainWindowMessage::brush1x1);
    view->mouseMove(3 * 32 + 5, 470);
    // Column 3 spans 96 to 128 units across, and the bottom row 0 to 32 up.
    EXPECT_EQ(view->cursorRect(), (ViewRect{96, 32, 128, 0}));

    // Characters of layer 1 are numbered in the map file's order (real
    // pointer input again: the window's own client size back).
    view->resize(view->window()->clientWidth(), view->window()->clientHeight());
    ASSERT_NO_FATAL_FAILURE(openPalette());
    // Layer button 2 selects layer index 1, the layer whose cells the Charset line numbers.
    window->paletteDialog()->controls().itemAs<QRadioButton>(kLayerButton2)->click();
    // The first palette cell becomes the brush, then is painted at two cells so that two
    // characters exist in order.
    pick(0, 0);
    clickMap(5, 5);  // column 0, row 5 of a map whose top row is above the view
    clickMap(37, 5); // column 1
    const double ratio = view->window()->devicePixelRatio();
    view->mouseMove(clientPixel(37, ratio), clientPixel(5, ratio));
    // The pointer rests on the second cell painted, numbered 1 since numbering starts at 0.
    EXPECT_EQ(paletteLine(kCharacterLine), "Charset #: 1");
}

TEST_F(EditorTest, MapViewProjectionFollowsTheClientShape) {
    struct Case {
        int width, height;
        double right, top;
    };
    // Each row gives a client size and the expected ortho extents: whole multiples of 640 by 480,
    // at least one of each; 1300 wide holds two 640s, so 1280, and 600 high holds one 480.
    for (const Case& c : {Case{800, 600, 640, 480}, Case{1300, 600, 1280, 480},
                          Case{600, 1300, 640, 960}, Case{0, 0, 640, 480}}) {
        view->resize(c.width, c.height);
        double projection[16];
        // The OpenGL projection matrix is column-major; for an orthographic projection starting at
        // 0, element 0 is 2 / width and element 5 is 2 / height, so 2 divided by each gives the
        // right and top edges.
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        EXPECT_NEAR(2.0 / projection[0], c.right, 0.01) << c.width << "x" << c.height;
        EXPECT_NEAR(2.0 / projection[5], c.top, 0.01) << c.width << "x" << c.height;
        // The view extent stays 640 x 480 whatever the client size; only the projection grows.
        EXPECT_EQ(mapState().viewWidth, 640u);
        EXPECT_EQ(mapState().viewHeight, 480u);
        // A client of zero width is stored as 1.
        EXPECT_EQ(mapState().clientWidth, c.width == 0 ? 1u : static_cast<std::uint32_t>(c.width));
    }
    // 1300 x 600 shows 1280 units across, and the pointer maps onto them.
    view->resize(1300, 600);
    // The client's right edge, pixel 1300, lands on 1280 world units, the projection's right edge.
    EXPECT_EQ(clientToWorld(mapState(), 1300, 0).x, 1280u);
}

struct BrushCase {
    const char* name;
    int button;     // palette button id
    int greenCells; // cells on the brush image afterwards
};

class Brushes : public EditorTest, public ::testing::WithParamInterface<BrushCase> {};

// Each tool is used at the map's corner and cells past the edges are skipped: 3x3 reaches columns
// and rows -1 to 1, of which 0 and 1 are inside, 4 cells; 5x5 reaches -2 to 2, leaving 0 to 2, 9
// cells; the eraser clears the pre-painted cell.
TEST_P(Brushes, PaintAtTheMapCornerOnlyInsideTheMap) {
    const BrushCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(newMap("10", "10")); // 320 x 320: the top row sits at the top of the view
    ASSERT_NO_FATAL_FAILURE(openPalette());
    window->paletteDialog()->controls().itemAs<QRadioButton>(kLayerButton2)->click();
    pick(1, 0);
    Image* green = window->tools().image();
    ASSERT_EQ(nameOf(green), "teif\\tiles\\1_0.bmp");
    // Pre-paint (0, 0) so that the eraser has something to take away.
    clickMap(5, 5);
    // Cleared, so the modified flag afterwards reflects only the tool's own click.
    window->document().setMapModified(false);

    // The tool is chosen through the palette's own button, as a user would.
    QTest::mouseClick(window->paletteDialog()->controls().itemAs<QPushButton>(c.button),
                      Qt::LeftButton);
    clickMap(5, 5); // column 0, row 0
    int greenCells = 0;
    // Counts green cells over all 100 cells of layer index 1.
    for (std::uint32_t column = 0; column < 10; ++column)
        for (std::uint32_t row = 0; row < 10; ++row)
            greenCells += editedMap.cell(1, column, row) == green ? 1 : 0;
    EXPECT_EQ(greenCells, c.greenCells);
    if (c.greenCells > 0) {
        // When more than one cell is green, column 1 of row 0 must be green too, showing the brush
        // spread past its centre.
        EXPECT_EQ(editedMap.cell(1, static_cast<std::uint32_t>(c.greenCells == 1 ? 0 : 1), 0), green);
    }
    // An image counts the cells that use it, so its use count equals the cells painted and drops
    // to 0 once the eraser clears its only cell.
    EXPECT_EQ(green->useCount, c.greenCells);
    // The Player Char line shows the brush image's use count.
    EXPECT_EQ(scriptLine(kPlayerCharLine), "Player Char #: " + std::to_string(green->useCount));
    // The 1x1 brush paints (0, 0) with the image it already holds: no change.
    EXPECT_EQ(window->document().mapModified(), c.button != kBrush1x1);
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
    // The "threadsafe" style runs each death test in a freshly started copy of the test binary
    // instead of forking a process that already has Qt's threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // Qt runs threads of its own
    // EXPECT_DEBUG_DEATH demands the death only in debug builds; in other builds the statement
    // simply runs.
    EXPECT_DEBUG_DEATH(sendUserMessage(window, 1099), "unknown user message 1099");
    EXPECT_DEBUG_DEATH(sendUserMessage(view, 1031), "unknown user message 1031");
    EXPECT_DEBUG_DEATH(sendUserMessage(window->paletteDialog(), 1028),
                       "unknown user message 1028");
}

TEST_F(EditorTest, PaintingWithoutABrushImageOrAMapChangesNothing) {
    // With no map the press still starts the painting state, and the release ends it.
    QTest::mousePress(view->window(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5)); // no map
    EXPECT_TRUE(view->painting());
    QTest::mouseRelease(view->window(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_FALSE(view->painting());
    // A 4 x 3 map, with no brush image picked yet.
    ASSERT_NO_FATAL_FAILURE(newMap("4", "3")); // fewer rows and columns than the view
    // Each brush size is tried once at the same point.
    for (MainWindowMessage mode : {MainWindowMessage::brush1x1, MainWindowMessage::brush3x3,
                                   MainWindowMessage::brush5x5}) {
        sendUserMessage(window, mode);
        clickMap(5, 5);
    }
    // Every cell of layer index 0 still holds the null brush, and the map counts as unchanged.
    for (std::uint32_t column = 0; column < 4; ++column)
        for (std::uint32_t row = 0; row < 3; ++row)
            EXPECT_EQ(editedMap.cell(0, column, row), &editedMap.nullBrush);
    EXPECT_FALSE(window->document().mapModified());
}

TEST_F(EditorTest, PaintingFollowsTheHeldButtonUntilTheViewIsLeft) {
    ASSERT_NO_FATAL_FAILURE(newMap("20", "15"));
    ASSERT_NO_FATAL_FAILURE(openPalette());
    pick(0, 0);
    Image* red = window->tools().image();
    // The real cursor is placed on the view as well as the synthetic press, since the cursor
    // leaving the view is what stops painting below.
    QCursor::setPos(view->window()->mapToGlobal(QPoint(5, 5)));
    QTest::mousePress(view->window(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QTest::mouseMove(view->window(), QPoint(40, 5));
    // x 40 and x 72 fall in columns 1 (32 to 64) and 2 (64 to 96), both painted while the button
    // is held.
    QTest::mouseMove(view->window(), QPoint(72, 5));
    EXPECT_EQ(editedMap.cell(0, 1, 0), red);
    EXPECT_EQ(editedMap.cell(0, 2, 0), red);
    // The pointer leaves: at the next timer tick painting stops for good.
    QCursor::setPos(window->mapToGlobal(QPoint(-50, -50)));
    // Painting stops only on the view's timer, so the test waits for it rather than checking at
    // once.
    ASSERT_TRUE(waitFor([&] { return !view->painting(); }, "painting to stop once the pointer left"));
    QCursor::setPos(view->window()->mapToGlobal(QPoint(104, 5)));
    // x 104 is in column 3, which stays empty although the button is still down.
    QTest::mouseMove(view->window(), QPoint(104, 5));
    EXPECT_EQ(editedMap.cell(0, 3, 0), &editedMap.nullBrush);
    // Released so that no pressed state outlives the test.
    QTest::mouseRelease(view->window(), Qt::LeftButton, Qt::NoModifier, QPoint(104, 5));
}

TEST_F(EditorTest, InkDropPicksTheTileAndReleasesAllFiveButtons) {
    ASSERT_NO_FATAL_FAILURE(newMap("10", "10"));
    ASSERT_NO_FATAL_FAILURE(openPalette());
    // Palette column 0, row 1, here blue.
    pick(0, 1); // blue
    Image* blue = window->tools().image();
    // x 40, y 40 is column 1, row 1, now blue.
    clickMap(40, 40); // column 1, row 1
    // The brush goes back to red, so an ink drop on the blue cell visibly changes it.
    pick(0, 0);
    PaletteDialog* palette = window->paletteDialog();
    QTest::mouseClick(palette->controls().itemAs<QPushButton>(kInkDrop), Qt::LeftButton);
    EXPECT_TRUE(palette->buttonShownPressed(kInkDrop));
    EXPECT_FALSE(palette->buttonShownPressed(kBrush1x1));
    EXPECT_EQ(window->tools().mode(), BrushMode::InkDrop);
    Image* before = window->tools().image();
    // Ink drop outside the map keeps the image yet still returns the mode to 1x1.
    clickMap(600, 400); // outside the 10 x 10 map: the brush stays
    EXPECT_EQ(window->tools().image(), before);
    EXPECT_EQ(window->tools().mode(), BrushMode::Brush1x1);
    // Ink drop again, this time on the blue cell.
    QTest::mouseClick(palette->controls().itemAs<QPushButton>(kInkDrop), Qt::LeftButton);
    clickMap(40, 40);
    EXPECT_EQ(window->tools().image(), blue);
    EXPECT_EQ(window->tools().mode(), BrushMode::Brush1x1);
    EXPECT_FALSE(view->painting());
    // After the ink drop no tool button is shown pressed.
    for (int id : {kInkDrop, kEraser, kBrush1x1, kBrush3x3, kBrush5x5})
        EXPECT_FALSE(palette->buttonShownPressed(id)) << id;

    // "3x3" then a pick: the button stays pressed, the view paints single tiles.
    QTest::mouseClick(palette->controls().itemAs<QPushButton>(kBrush3x3), Qt::LeftButton);
    // After 3x3, a palette pick sets the mode back to 1x1 although the 3x3 button stays shown
    // pressed.
    pick(0, 0);
    EXPECT_TRUE(palette->buttonShownPressed(kBrush3x3));
    EXPECT_EQ(window->tools().mode(), BrushMode::Brush1x1);
}

TEST_F(EditorTest, EraserStaysTheBrushAfterChoosingOneByOne) {
    ASSERT_NO_FATAL_FAILURE(newMap("10", "10"));
    ASSERT_NO_FATAL_FAILURE(openPalette());
    pick(0, 0);
    // Columns 0 and 1 of row 0 are painted red.
    clickMap(5, 5);
    clickMap(40, 5);
    PaletteDialog* palette = window->paletteDialog();
    QTest::mouseClick(palette->controls().itemAs<QPushButton>(kEraser), Qt::LeftButton);
    // The eraser clears column 0.
    clickMap(5, 5);
    // Choosing 1x1 after the eraser changes which button shows pressed but keeps the eraser's
    // empty image, so the next click clears column 1 too.
    QTest::mouseClick(palette->controls().itemAs<QPushButton>(kBrush1x1), Qt::LeftButton);
    EXPECT_TRUE(palette->buttonShownPressed(kBrush1x1));
    EXPECT_FALSE(palette->buttonShownPressed(kEraser));
    clickMap(40, 5);
    EXPECT_EQ(editedMap.cell(0, 0, 0), &editedMap.nullBrush);
    EXPECT_EQ(editedMap.cell(0, 1, 0), &editedMap.nullBrush);
}

TEST_F(EditorTest, RightDragScrollsWithinTheMapAndWritesTheCameraLine) {
    ASSERT_NO_FATAL_FAILURE(newMap("30", "20")); // world 960 x 640, view 640 x 480: camera y starts at 160
    ASSERT_EQ(mapState().cameraY, 160u);
    // Reset to a known text, so later writes to the line can be seen.
    window->paletteDialog()->setStatusLine(kCameraLine, "Static");
    // Each drag moves the camera by the pointer's travel, against it across and along it
    // downwards.
    const auto drag = [this](QPoint from, QPoint to) {
        view->mouseMove(from.x(), from.y());
        view->rightButtonDown();
        view->mouseMove(to.x(), to.y());
        view->rightButtonUp();
    };
    drag({100, 100}, {90, 100}); // left 10: camera x + 10
    EXPECT_EQ(mapState().cameraX, 10u);
    // Camera 10, 160 is shown in cells: 10 / 32 = 0 and 160 / 32 = 5.
    EXPECT_EQ(paletteLine(kCameraLine), "Cam Pos: (0,5)");
    // 10 - 20 would go below 0.
    drag({100, 100}, {120, 100}); // right 20: clamped at 0
    EXPECT_EQ(mapState().cameraX, 0u);
    // 160 + 10 is past the cap of 640 - 480 = 160.
    drag({100, 100}, {100, 110}); // down 10: camera y + 10, up to 160
    EXPECT_EQ(mapState().cameraY, 160u);
    drag({100, 100}, {100, 50}); // up 50
    EXPECT_EQ(mapState().cameraY, 110u);
    // Across, +700 is capped at 960 - 640 = 320; down, +300 is capped at 160.
    drag({100, 100}, {-600, 400}); // far: clamped to world - view
    EXPECT_EQ(mapState().cameraX, 320u);
    EXPECT_EQ(mapState().cameraY, 160u);
    // 320 / 32 = 10 and 160 / 32 = 5.
    EXPECT_EQ(paletteLine(kCameraLine), "Cam Pos: (10,5)");

    // With a client of 1280 x 960 the camera still moves by client pixels.
    view->resize(1280, 960);
    drag({100, 100}, {110, 100});
    // 10 client pixels to the right take the camera from 320 to 310.
    EXPECT_EQ(mapState().cameraX, 310u);
    view->resize(640, 480);

    // A map smaller than the view neither scrolls nor writes.
    ASSERT_NO_FATAL_FAILURE(newMap("10", "10"));
    // Reset again, so a write after this drag would show.
    window->paletteDialog()->setStatusLine(kCameraLine, "Static");
    // A 10 x 10 map is 320 x 320 units, smaller than the 640 x 480 view.
    drag({100, 100}, {50, 50});
    EXPECT_EQ(mapState().cameraX, 0u);
    EXPECT_EQ(paletteLine(kCameraLine), "Static");
}

TEST_F(EditorTest, PalettePickLoadsAnImageOncePerLayer) {
    ASSERT_NO_FATAL_FAILURE(newMap("10", "10"));
    ASSERT_NO_FATAL_FAILURE(openPalette());
    pick(1, 0);
    // Picking the same palette cell again adds no second image to layer index 0's list.
    pick(1, 0);
    EXPECT_EQ(editedMap.layerImages[0].count, 1);
    EXPECT_EQ(nameOf(window->tools().image()), "teif\\tiles\\1_0.bmp");
    // A texture for the map was made in the map view's context.
    EXPECT_NE(window->tools().image()->texture, 0u);
    // Layer button 2 moves the tools to layer index 1, which has its own image list, so the same
    // cell loads once more there.
    window->paletteDialog()->controls().itemAs<QRadioButton>(kLayerButton2)->click();
    EXPECT_EQ(window->tools().layer(), 1u);
    pick(1, 0);
    EXPECT_EQ(editedMap.layerImages[1].count, 1);
    // The head of that layer's list is the image just picked, or null if the list is empty.
    EXPECT_EQ(window->tools().image(),
              editedMap.layerImages[1].head ? &editedMap.layerImages[1].head->image : nullptr);
    // An empty palette cell or a point off the grid keeps the brush, and asks for 1x1.
    sendUserMessage(window, MainWindowMessage::brush3x3);
    // The 3x3 brush comes first, so a return to 1x1 can be seen.
    Image* brush = window->tools().image();
    // Palette cell 5, 5 holds no image.
    pick(5, 5);
    EXPECT_EQ(window->tools().image(), brush);
    EXPECT_EQ(window->tools().mode(), BrushMode::Brush1x1);
    // Point 3, 0 of the palette window lies off its grid.
    QTest::mouseClick(window->paletteDialog()->view()->window(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(3, 0));
    EXPECT_EQ(window->tools().image(), brush);
}

TEST_F(EditorTest, PaletteDragScrollsWithinThePalette) {
    ASSERT_NO_FATAL_FAILURE(openPalette());
    PaletteView* palette = window->paletteDialog()->view();
    palette->mouseMove(200, 200);
    palette->rightButtonDown();
    // A huge drag pins the palette camera at its limits, 640 and 704, shown as 640 / 32 = 20 and
    // 704 / 32 = 22.
    palette->mouseMove(-5000, 5000);
    EXPECT_EQ(paletteState().cameraX, 640u);
    EXPECT_EQ(paletteState().cameraY, 704u);
    EXPECT_EQ(paletteLine(kCameraLine), "Cam Pos: (20,22)");
    // The opposite drag pins it at 0, 0.
    palette->mouseMove(5000, -5000);
    EXPECT_EQ(paletteState().cameraX, 0u);
    EXPECT_EQ(paletteState().cameraY, 0u);
    palette->rightButtonUp();
}

TEST_F(EditorTest, ScriptEditorCompilesAndSavesThroughTheMainWindow) {
    ScriptEditorDialog* editor = window->scriptEditor();
    // The unchanged template compiles.
    QTest::mouseClick(editor->controls().itemAs<QPushButton>(kCompileButton), Qt::LeftButton);
    EXPECT_EQ(scriptLine(kCompileStatusLine), "Compilation: OK! ");

    // No name: "Compile And Save" asks for one; cancelled, nothing changes.
    editor->controls().setItemText(kCompileStatusLine, "before");
    {
        // A sentinel status text shows that a cancelled compile-and-save leaves the status line
        // untouched.
        ModalAnswers answers({cancelDialog()});
        QTest::mouseClick(editor->controls().itemAs<QPushButton>(kCompileAndSaveButton),
                          Qt::LeftButton);
        EXPECT_EQ(answers.seen(), 1);
    }
    EXPECT_EQ(scriptLine(kCompileStatusLine), "before");
    // Nothing was written to tesf.
    EXPECT_TRUE(fs::is_empty(start.path() / "tesf"));
    {
        ModalAnswers answers({typeFileName("town.tesf")});
        QTest::mouseClick(editor->controls().itemAs<QPushButton>(kCompileAndSaveButton),
                          Qt::LeftButton);
        EXPECT_EQ(answers.seen(), 1);
    }
    EXPECT_STREQ(script.name, "town.tesf");
    EXPECT_TRUE(fs::exists(start.path() / "tesf" / "town.tesf"));
    // The save writes the compiled .tesf and the source .txt beside it, and the unedited source
    // equals the template byte for byte.
    EXPECT_EQ(readBytes(start.file("tesf/town.txt")), readBytes(start.file("IniScriptText.txt")));

    // With a name, Ctrl+D compiles and saves without asking, also when the compile fails.
    QTest::keyClicks(editor->edit(), "NoSuchInstruction");
    // Typing marks the script as changed.
    EXPECT_TRUE(editor->modified());
    {
        // A cancel is queued but seen 0 times, proving Ctrl+D opened no dialog.
        ModalAnswers answers({cancelDialog()});
        key(Qt::Key_D, Qt::ControlModifier);
        EXPECT_EQ(answers.seen(), 0);
    }
    EXPECT_EQ(scriptLine(kCompileStatusLine).substr(0, 17), "Compilation fault");
    // The flag clears even though the compile failed, since the source was saved.
    EXPECT_FALSE(editor->modified());
    std::ifstream text(start.file("tesf/town.txt"), std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(text)),
                            std::istreambuf_iterator<char>());
    // The saved source holds the typed word.
    EXPECT_NE(saved.find("NoSuchInstruction"), std::string::npos);

    // Ctrl+K, typed in the edit control, loads it back (the accelerator wins over
    // the control's own Ctrl+K); Ctrl+M puts the template back and forgets the name.
    editor->edit()->setPlainText("scratch");
    // Marked unchanged so the load below replaces it without a question.
    editor->setModified(false);
    // The script editor is shown and made active so key events reach its edit control as a user's
    // keys would.
    window->command(kScriptEditor);
    ASSERT_TRUE(waitFor([&] { return isExposed(editor); }, "the script editor to be exposed"));
    QApplication::setActiveWindow(editor);
    // A ShortcutOverride left unaccepted lets the key go on to the window's shortcuts, so Ctrl+K,
    // Ctrl+D and F5 must each be left unaccepted.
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
        // Ctrl+K, typed in the edit, opens the load dialog.
        QTest::keyClick(editor->edit(), Qt::Key_K, Qt::ControlModifier);
        EXPECT_EQ(answers.seen(), 1);
    }
    EXPECT_NE(editor->editorText().find("NoSuchInstruction"), std::string::npos);
    // Ctrl+M puts the template back and clears the script's name.
    key(Qt::Key_M, Qt::ControlModifier);
    EXPECT_STREQ(script.name, "");
    EXPECT_EQ(editor->editorText().find("NoSuchInstruction"), std::string::npos);
}

TEST_F(EditorTest, StartsWithoutTokensOrTemplateAndSaysSoInTheLogOnly) {
    // The old window goes first, so the restart below meets the files already removed.
    teardownEditor(window);
    fs::remove(start.path() / "tokens.txt");
    fs::remove(start.path() / "IniScriptText.txt");
    start.clearLog();
    window = startEditor(editedMap, paletteMap, script, start.root());
    ASSERT_TRUE(waitFor([&] { return isExposed(window); }, "the editor window to be exposed"));
    // The view is taken again from the new window, since the old pointer belonged to the torn-down
    // one.
    view = window->mapView();
    const std::string log = start.log();
    // The expected log text is matched exactly, line ending included.
    EXPECT_NE(log.find("Could not setup instructions tokeniser : " + start.file("tokens.txt") +
                       " szTemp\r\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Coult not open file: " + start.file("IniScriptText.txt") + "\r\n"),
              std::string::npos);
    // With no template the editor starts empty and no tokens are set up.
    EXPECT_EQ(window->scriptEditor()->editorText(), "");
    EXPECT_EQ(script.tokens.count, 0);
    // A full pass still runs with both files missing.
    editorPass(*window); // drawing works
}

TEST_F(EditorTest, SaveRefusesWhatItMustNotReplaceAndSaysWhy) {
    // A FIFO would block the save in open(); a read-only file would be
    // replaced by the rename of an atomic save.
    newMap("3", "3");
    {
        // The map is saved once, so Ctrl+S below rewrites kept.temf without asking.
        ModalAnswers answers({typeFileName("kept.temf")});
        window->command(kSaveAs);
        ASSERT_EQ(answers.seen(), 1);
    }
    const fs::path file = start.path() / "temf" / "kept.temf";
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* reason;
    };
    // Each row: what to put at the map's path and the text the refusal box must hold.
    const Case cases[] = {
        {"FIFO", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
         "not a regular file (only regular files are saved to)"},
        {"mode 0444",
         [&] {
             writeText(file.string(), "previous");
             fs::permissions(file, fs::perms::owner_read | fs::perms::group_read |
                                       fs::perms::others_read);
         },
         "is read-only (no one may write it): not replaced"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removed, so each case starts with nothing at the path.
        fs::remove(file);
        c.make();
        // The file type is kept to check that the refused save left the same kind of file.
        const auto before = fs::status(file);
        QString message;
        ModalAnswers answers({pressButton(QMessageBox::Ok, &message)});
        key(Qt::Key_S, Qt::ControlModifier);
        // qWaitFor keeps processing events until the box has been answered or the limit runs out.
        ASSERT_TRUE(QTest::qWaitFor([&] { return answers.seen() == 1; }, kWaitLimitMs))
            << "no box after the refused save";
        EXPECT_TRUE(message.contains(c.reason)) << message.toStdString();
        // After the refusal the path is still a FIFO or still a regular file.
        EXPECT_EQ(fs::status(file).type(), before.type());
    }
    // The last case's text survives: the read-only file still holds "previous".
    EXPECT_EQ(readBytes(file.string()), (std::vector<std::uint8_t>{'p', 'r', 'e', 'v', 'i', 'o',
                                                                    'u', 's'}));
}

TEST_F(EditorTest, TemplateIsReadLikeEveryOtherInput) {
    // A FIFO would freeze the editor in open(), /dev/zero would fill memory:
    // each is refused with the log line, and the editor starts empty.
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
    };
    // Each row puts something at the template's path that cannot be read as a whole.
    const Case cases[] = {
        {"FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
        {"over the size limit",
         [](const fs::path& p) {
             writeText(p.string(), "");
             // 64 MiB plus one byte, a sparse file one byte past the limit.
             fs::resize_file(p, 64u * 1024u * 1024u + 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The template is read at startup, so each case restarts the editor.
        teardownEditor(window);
        const fs::path path = start.path() / "IniScriptText.txt";
        fs::remove(path);
        c.make(path);
        start.clearLog();
        window = startEditor(editedMap, paletteMap, script, start.root());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        view = window->mapView();
        // Every case writes the same log line as a missing file.
        EXPECT_NE(start.log().find("Coult not open file: " + path.string() + "\r\n"),
                  std::string::npos)
            << start.log();
        EXPECT_EQ(window->scriptEditor()->editorText(), "");
    }
}

// With no map and no script name, Save and Compile All asks for the script's name first;
// cancelled, nothing reaches temf.
TEST_F(EditorTest, SaveAndCompileAllWithNothingNamedAsksForTheScriptName) {
    ModalAnswers answers({cancelDialog()});
    window->command(kSaveAndCompileAll);
    EXPECT_EQ(answers.seen(), 1);
    EXPECT_TRUE(fs::is_empty(start.path() / "temf"));
}

// One answer to the unsaved-map question, whether the program then closes, and whether the map is
// written.
struct PromptCase {
    const char* name;
    QMessageBox::StandardButton answer;
    bool closes;
    bool written;
};

class UnsavedChanges : public EditorTest, public ::testing::WithParamInterface<PromptCase> {};

TEST_P(UnsavedChanges, EscapeAsksBeforeThePaintedMapIsLost) {
    const PromptCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(newMap("10", "10"));
    ASSERT_NO_FATAL_FAILURE(openPalette());
    pick(0, 0);
    clickMap(5, 5);
    ASSERT_TRUE(window->document().mapModified());
    QString question;
    // The question is answered first; Save also needs a file name, since the map has none yet.
    std::deque<ModalAnswers::Answer> steps{pressButton(c.answer, &question)};
    if (c.answer == QMessageBox::Save)
        steps.push_back(typeFileName("kept.temf"));
    ModalAnswers answers(steps);
    key(Qt::Key_Escape);
    // Every queued answer was used.
    EXPECT_EQ(answers.seen(), static_cast<int>(steps.size()));
    EXPECT_EQ(question, "The map has changes that are not saved. Save them?");
    // Closing clears g_running and hides the window.
    EXPECT_EQ(g_running, !c.closes);
    EXPECT_EQ(window->isVisible(), !c.closes);
    EXPECT_EQ(fs::exists(start.path() / "temf" / "kept.temf"), c.written);
    // Whatever the answer, cell 0, 0 keeps its red image.
    EXPECT_EQ(editedMap.cell(0, 0, 0)->name, std::string("teif\\tiles\\0_0.bmp")); // nothing undone
    if (c.written) {
        // A fresh TileMap read from disk shows the saved cell.
        TileMap reread;
        ASSERT_TRUE(reread.load(start.root(), "kept.temf", kMapEditorLoading));
        EXPECT_EQ(std::string(reread.cell(0, 0, 0)->name), "teif\\tiles\\0_0.bmp");
    }
}

INSTANTIATE_TEST_SUITE_P(, UnsavedChanges,
                         ::testing::Values(PromptCase{"Cancel", QMessageBox::Cancel, false, false},
                                           PromptCase{"Discard", QMessageBox::Discard, true, false},
                                           PromptCase{"Save", QMessageBox::Save, true, true}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(EditorTest, ReplacingAChangedMapOrScriptAsksFirst) {
    ASSERT_NO_FATAL_FAILURE(newMap("10", "10"));
    ASSERT_NO_FATAL_FAILURE(openPalette());
    pick(0, 0);
    clickMap(5, 5);
    // Ctrl+N: Cancel keeps everything.
    {
        // Ctrl+N on a changed map asks first; Cancel leaves the map as it was.
        ModalAnswers answers({pressButton(QMessageBox::Cancel)});
        key(Qt::Key_N, Qt::ControlModifier);
        EXPECT_EQ(answers.seen(), 1);
    }
    EXPECT_EQ(editedMap.width, 10u);
    EXPECT_EQ(editedMap.cell(0, 0, 0)->name, std::string("teif\\tiles\\0_0.bmp"));
    // Ctrl+L: Save whose Save As is cancelled keeps everything too (no open dialog follows).
    {
        // Save, then its Save As cancelled; the third answer would serve an open dialog, so seeing
        // only 2 shows the load stopped there.
        ModalAnswers answers({pressButton(QMessageBox::Save), cancelDialog(), cancelDialog()});
        key(Qt::Key_L, Qt::ControlModifier);
        EXPECT_EQ(answers.seen(), 2);
    }
    // The map is still changed.
    EXPECT_TRUE(window->document().mapModified());
    // A typed script: Ctrl+M asks about the script; Discard takes the template.
    window->document().setMapModified(false);
    // The map's flag was cleared just above, so Ctrl+M's question can only be about the script.
    QTest::keyClicks(window->scriptEditor()->edit(), "typed");
    {
        QString question;
        ModalAnswers answers({pressButton(QMessageBox::Discard, &question)});
        key(Qt::Key_M, Qt::ControlModifier);
        EXPECT_EQ(question, "The script has changes that are not saved. Save them?");
    }
    // Discard puts the template back and leaves the script unchanged.
    EXPECT_EQ(window->scriptEditor()->editorText().find("typed"), std::string::npos);
    EXPECT_FALSE(window->scriptEditor()->modified());
}

TEST_F(EditorTest, LoadingMapsAndScriptsThatFailSaysSo) {
    // A two-byte file in temf, loaded as a map.
    writeBytes(start.file("temf/broken.temf"), {21, 3});
    QString message;
    {
        ModalAnswers answers({typeFileName(QString::fromStdString(start.file("temf/broken.temf"))),
                              pressButton(QMessageBox::Ok, &message)});
        key(Qt::Key_L, Qt::ControlModifier);
        EXPECT_EQ(answers.seen(), 2);
    }
    EXPECT_TRUE(message.contains("broken.temf")) << message.toStdString();
    // The failed load leaves no map open.
    EXPECT_EQ(window->windowTitle(), "Tolm Engine 2.1") << "no map is open";
    EXPECT_FALSE(editedMap.loaded);

    // A map that loads and names a script that does not exist.
    ASSERT_NO_FATAL_FAILURE(newMap("3", "3"));
    // The map names a script that tesf does not hold.
    std::strcpy(editedMap.scriptName, "gone.tesf");
    // Saved directly through TileMap, without the dialog.
    ASSERT_TRUE(editedMap.save(start.root(), "named.temf"));
    {
        ModalAnswers answers({typeFileName(QString::fromStdString(start.file("temf/named.temf"))),
                              pressButton(QMessageBox::Ok, &message)});
        window->command(kLoad);
        EXPECT_EQ(answers.seen(), 2);
    }
    // The map loads despite the missing script; both the box and the log name it.
    EXPECT_TRUE(editedMap.loaded);
    EXPECT_TRUE(message.contains("gone.tesf")) << message.toStdString();
    EXPECT_NE(start.log().find("Couldn't load script file gone.tesf"), std::string::npos);
}

TEST_F(EditorTest, LoadingAMapBringsItsScriptAlong) {
    // The demo's image folder, map, compiled script and its source are copied into the start
    // folder.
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
    // A single dialog means no error box followed the load.
    ASSERT_EQ(answers.seen(), 1);
    EXPECT_TRUE(editedMap.loaded);
    EXPECT_EQ(editedMap.width, 40u);
    EXPECT_STREQ(script.name, "demo.tesf");
    const std::vector<std::uint8_t> source = readBytes(start.file("tesf/demo.txt"));
    // The editor shows the map's script source byte for byte.
    EXPECT_EQ(window->scriptEditor()->editorText(), std::string(source.begin(), source.end()));
    // Loading leaves both map and script unchanged.
    EXPECT_FALSE(window->document().mapModified());
    EXPECT_FALSE(window->scriptEditor()->modified());
}

TEST_F(EditorTest, OnePassDrawsThePaintedTileAtItsPlace) {
    ASSERT_NO_FATAL_FAILURE(newMap("4", "3")); // lower than the view: the map hangs from the top edge
    ASSERT_NO_FATAL_FAILURE(openPalette());
    pick(1, 0);       // green
    // x 40, y 40 is column 1, row 1.
    clickMap(40, 40); // column 1, row 1
    // Both windows keep their last frame, so the pixels can be read after the pass.
    view->window()->setKeepLastFrame(true);
    window->paletteDialog()->view()->window()->setKeepLastFrame(true);
    editorPass(*window);
    const QImage map = view->window()->lastFrame();
    // Frames have device pixels: ratio x the logical ones.
    const double ratio = view->window()->devicePixelRatio();
    // Scales a logical point to device pixels.
    const auto at = [ratio](int x, int y) { return QPoint(int(x * ratio), int(y * ratio)); };
    // The frame covers 640 x 480 logical pixels.
    ASSERT_EQ(map.size(), QSize(clientExtent(640, ratio), clientExtent(480, ratio)));
    // 48, 48 is the centre of column 1, row 1 (32 to 64 each), with row 0 at the top because the
    // map hangs from the top edge.
    EXPECT_EQ(map.pixelColor(at(48, 48)), QColor(0, 255, 0)); // the tile
    // Column 0, row 1 holds no tile.
    EXPECT_EQ(map.pixelColor(at(16, 48)), QColor(0, 0, 0));   // an empty cell
    EXPECT_EQ(map.pixelColor(at(600, 400)), QColor(0, 0, 0)); // outside the map
    // The palette view shows the folder: red at its top-left cell.
    const QImage palette = window->paletteDialog()->view()->window()->lastFrame();
    const int w = palette.width();
    const int h = palette.height();
    // The point is taken at 16/384 of the width and 16/320 of the height, so it scales with the
    // frame's device size.
    EXPECT_EQ(palette.pixelColor(16 * w / 384, 16 * h / 320), QColor(255, 0, 0));

    // Layer 1 hidden: the tile is gone from the next pass.
    window->command(kLayer1);
    // Hiding layer 1, the one the green tile was painted on, removes it from the next frame.
    editorPass(*window);
    EXPECT_EQ(view->window()->lastFrame().pixelColor(at(48, 48)), QColor(0, 0, 0));
}

TEST_F(EditorTest, CellsOfUnreadableImagesAreKeptShownAsMissingAndSavedUnchanged) {
    // A map written by the editor, using red (0_0) on two layers and green.
    {
        TileMap source;
        // A 4 x 3 map built and saved without the editor's windows.
        source.create(4, 3);
        // Each row: image, layer, column, row; red ends up on three cells, two on layer 0 and one
        // on layer 1, and green on column 0, row 0 of layer 0.
        for (const auto& [image, layer, column, row] :
             {std::tuple{"teif\\tiles\\0_0.bmp", 0u, 1, 1},
              {"teif\\tiles\\0_0.bmp", 0u, 2, 0},
              {"teif\\tiles\\1_0.bmp", 0u, 0, 0},
              {"teif\\tiles\\0_0.bmp", 1u, 3, 2}}) {
            // The image is loaded into that layer's list before painting with it.
            ASSERT_TRUE(source.selectBrushImage(start.root(), image, layer, kMapEditorLoading));
            source.currentLayer = layer;
            source.paintTile(column, row);
        }
        std::strcpy(source.scriptName, "");
        ASSERT_TRUE(source.save(start.root(), "kept.temf"));
    }
    // The saved bytes are kept to compare with a save made without any edit; renaming the red file
    // then makes it unreadable without touching any cell.
    const std::vector<std::uint8_t> original = readBytes(start.file("temf/kept.temf"));
    // Its red image goes away (a renamed file, a moved folder...).
    fs::rename(start.file("teif/tiles/0_0.bmp"), start.file("teif/tiles/0_0.bmp.gone"));

    QString message;
    {
        ModalAnswers answers({typeFileName(QString::fromStdString(start.file("temf/kept.temf"))),
                              pressButton(QMessageBox::Ok, &message)});
        window->command(kLoad);
        // The file dialog and then a single box.
        EXPECT_EQ(answers.seen(), 2) << "one box after the load";
    }
    // The box counts the image once by name, though both layers use it.
    EXPECT_TRUE(message.startsWith("1 images could not be read; their cells are kept:"))
        << message.toStdString();
    EXPECT_TRUE(message.contains("teif\\tiles\\0_0.bmp (does not exist)")) << message.toStdString();
    ASSERT_TRUE(editedMap.loaded);
    EXPECT_EQ(window->windowTitle(), "Tolm Editor 2.1 -- kept.temf");
    ASSERT_EQ(editedMap.unreadableImages().size(), 1u);
    Image* missing = editedMap.cell(0, 1, 1);
    ASSERT_NE(missing, nullptr);
    EXPECT_TRUE(editedMap.isUnreadable(missing));
    EXPECT_STREQ(missing->name, "teif\\tiles\\0_0.bmp");
    // Use count 2 for its two cells on layer 0, counted although its file cannot be read.
    EXPECT_EQ(missing->useCount, 2);
    // Layer index 1's cell is marked unreadable too.
    EXPECT_TRUE(editedMap.isUnreadable(editedMap.cell(1, 3, 2)));

    // Drawn as a marker: magenta off its black cross, the readable image as it is
    // (the starts and portals, all on cell 0, 0, hidden).
    window->command(kStartsAndPortals);
    view->window()->setKeepLastFrame(true);
    editorPass(*window);
    const QImage shown = view->window()->lastFrame();
    // Frames have device pixels: ratio x the logical ones.
    const double ratio = view->window()->devicePixelRatio();
    const auto at = [ratio](int x, int y) { return QPoint(int(x * ratio), int(y * ratio)); };
    ASSERT_EQ(shown.size(), QSize(clientExtent(640, ratio), clientExtent(480, ratio)));
    // 40, 36 is inside column 1, row 1 but off its centre, where the black cross is drawn, so it
    // shows magenta.
    EXPECT_EQ(shown.pixelColor(at(40, 36)), QColor(255, 0, 255)); // column 1, row 1
    // 16, 16 is column 0, row 0, green as its image is.
    EXPECT_EQ(shown.pixelColor(at(16, 16)), QColor(0, 255, 0));   // column 0, row 0
    EXPECT_EQ(shown.pixelColor(at(16, 48)), QColor(0, 0, 0));     // an empty cell

    // Saved without an edit: the same bytes, header counts included.
    window->command(kSave);
    // Saving with no edit writes exactly the bytes loaded.
    EXPECT_EQ(readBytes(start.file("temf/kept.temf")), original);

    // Painting over a kept cell moves its use like any image's.
    Image* green = editedMap.cell(0, 0, 0);
    // Moves one use: the missing image goes from 2 to 1 and green from 1 to 2.
    editedMap.setCell(0, 1, 1, green);
    EXPECT_EQ(missing->useCount, 1);
    EXPECT_EQ(green->useCount, 2);
    // The last layer-0 use of the missing image goes.
    editedMap.setCell(0, 2, 0, green);
    // Layer 1's last use is cleared as well.
    editedMap.setCell(1, 3, 2, &editedMap.nullBrush);
    ASSERT_TRUE(editedMap.save(start.root(), "painted.temf"));
    const std::vector<std::uint8_t> painted = readBytes(start.file("temf/painted.temf"));
    const std::string text(painted.begin(), painted.end());
    // With no cell left using it, its name does not appear in the file.
    EXPECT_EQ(text.find("0_0.bmp"), std::string::npos) << "no cell of it is left";
}

TEST_F(EditorTest, AManyFileBoxListsAFewAndKeepsTheRestInItsDetails) {
    // A map of 40 x 1 cells, each naming an image that does not exist.
    ByteWriter writer;
    // The map's bytes are built by hand; every 32-bit value is written little-endian.
    writer.writeU8(21);
    writer.writeU8(40);
    writer.writeU8(1);
    for (int i = 0; i < 32 + 2; ++i) // positions, then two empty names
        writer.writeU8(0);
    for (int i = 0; i < 3; ++i)
        writer.writeU32LE(i == 0 ? 40 : 0);
    for (int i = 0; i < 3; ++i)
        writer.writeU32LE(i == 0 ? 40 : 0);
    writer.writeU8(2);
    // Forty records, each giving its image name prefixed by its length as a 32-bit value, and the
    // column index as a byte.
    for (int c = 0; c < 40; ++c) {
        const std::string name = "teif\\gone\\" + std::to_string(c) + "_0.bmp";
        writer.writeU8(1);
        writer.writeU32LE(std::uint32_t(name.size()));
        writer.writeBytes(name.data(), name.size());
        writer.writeU32LE(1);
        writer.writeU8(std::uint8_t(c));
        writer.writeU8(0);
    }
    writer.writeU8(2);
    writer.writeU8(2);
    writer.writeU8(3);
    // Written straight into temf, without the editor.
    writeBytes(start.file("temf/many.temf"), writer.bytes());

    QString text;
    QString details;
    int height = 0;
    {
        // The second answer keeps the text, details and height of the box before pressing Ok.
        ModalAnswers answers({typeFileName(QString::fromStdString(start.file("temf/many.temf"))),
                              [&](QWidget* modal) {
                                  auto* box = qobject_cast<QMessageBox*>(modal);
                                  ASSERT_NE(box, nullptr);
                                  text = box->text();
                                  details = box->detailedText();
                                  height = box->sizeHint().height();
                                  box->button(QMessageBox::Ok)->click();
                              }});
        window->command(kLoad);
        EXPECT_EQ(answers.seen(), 2);
    }
    // kListedInBox + 1 line breaks; with 40 unreadable names and 35 left to the details, 40 - 35 =
    // 5 are listed in the text itself.
    EXPECT_EQ(text.count('\n'), kListedInBox + 1) << text.toStdString();
    EXPECT_TRUE(text.contains("... and 35 more (see the details)")) << text.toStdString();
    // The details hold all 40 names, one per line, the last included.
    EXPECT_EQ(details.split('\n').size(), 40);
    EXPECT_TRUE(details.contains("teif\\gone\\39_0.bmp")) << details.toStdString();
    // The box stays under 400 pixels high however many names there are.
    EXPECT_LT(height, 400);
    // Loading with errors writes nothing back.
    EXPECT_EQ(readBytes(start.file("temf/many.temf")), writer.bytes()) << "nothing written";
}

namespace {

// The ways a script's source may fail to load whole.
struct BadSourceCase {
    const char* name;
    // Spoils the source file at the given path.
    std::function<void(const std::string& path)> make;
    const char* said; // in the box
};

} // namespace

TEST_F(EditorTest, ASourceThatCannotBeLoadedWholeIsSaidAndNeverSavedOver) {
    // A good script first: its text in the editor under its name.
    window->scriptEditor()->edit()->setPlainText("; the good script");
    {
        // Save Script As writes good.tesf and good.txt.
        ModalAnswers answers({typeFileName("good.tesf")});
        window->command(kSaveScriptAs);
        ASSERT_EQ(answers.seen(), 1);
    }
    ASSERT_STREQ(script.name, "good.tesf");
    // Kept to prove that no failed load ever writes over the good source.
    const std::vector<std::uint8_t> goodText = readBytes(start.file("tesf/good.txt"));

    const BadSourceCase cases[] = {
        {"zero byte",
         [](const std::string& path) {
             // "; first line\r\n" is 14 bytes, so the zero byte sits at offset 14, and the file is
             // 14 + 1 + 1900 + 2 = 1917 bytes, the numbers the message must give.
             std::string text = "; first line\r\n";
             text += '\0';
             text += std::string(1900, 'x') + "\r\n";
             writeText(path, text);
         },
         "holds a zero byte at byte 14 of 1917"},
        {"over the size limit",
         [](const std::string& path) {
             // Grown to 64 MiB plus one byte, past the limit.
             writeText(path, "; big");
             fs::resize_file(path, 64u * 1024u * 1024u + 1u); // sparse: nothing written
         },
         "cannot be read (larger than"},
        {"a folder", [](const std::string& path) { fs::create_directories(path); },
         "cannot be read (is a directory"},
    };
    for (const BadSourceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // bad0, bad1 and bad2, from the case's index in the array.
        const std::string base = std::string("bad") + std::to_string(&c - cases);
        // The compiled file is copied from the good one, so only the .txt source is spoiled.
        fs::copy_file(start.file("tesf/good.tesf"), start.file("tesf/" + base + ".tesf"),
                      fs::copy_options::overwrite_existing);
        const std::string source = start.file("tesf/" + base + ".txt");
        c.make(source);
        // The size before, or 0 for a folder.
        const auto sizeBefore = fs::is_regular_file(source) ? fs::file_size(source) : 0;

        QString message;
        {
            ModalAnswers answers(
                {typeFileName(QString::fromStdString(start.file("tesf/" + base + ".tesf"))),
                 pressButton(QMessageBox::Ok, &message)});
            window->command(kLoadScript);
            EXPECT_EQ(answers.seen(), 2) << "the failed load is shown in a box";
        }
        EXPECT_TRUE(message.contains(QString::fromStdString(base + ".tesf")))
            << message.toStdString();
        EXPECT_TRUE(message.contains(c.said)) << message.toStdString();
        // A failed source load clears the name, so no later save can pair this text with it.
        EXPECT_STREQ(script.name, "") << "no name goes with text that is not its own";

        // Save and Compile now asks for a name instead of writing over the source.
        {
            ModalAnswers answers({cancelDialog()});
            // Ctrl+D now asks for a name; cancelled.
            key(Qt::Key_D, Qt::ControlModifier);
            EXPECT_EQ(answers.seen(), 1);
        }
        // The spoiled source is untouched: the same size, or still a folder.
        if (fs::is_regular_file(source))
            EXPECT_EQ(fs::file_size(source), sizeBefore);
        else
            EXPECT_TRUE(fs::is_directory(source));
        // The good source is untouched too, so the earlier name was not used for the save.
        EXPECT_EQ(readBytes(start.file("tesf/good.txt")), goodText);
    }
    // The zero-byte case logs its position, and the oversized case logs the same line as any file
    // that could not be opened.
    EXPECT_NE(start.log().find("Script source " + start.file("tesf/bad0.txt") +
                               ": holds a zero byte at byte 14 of 1917"),
              std::string::npos)
        << start.log();
    EXPECT_NE(start.log().find("Coult not open file: " + start.file("tesf/bad1.txt")),
              std::string::npos)
        << start.log();
}
