// Edit, Undo and Redo in the map editor's window: strokes and Set Up as
// steps, the menu's texts and greying, and the unsaved-changes state
// following the history.

#include <QAction>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QUndoStack>

#include <cstring>
#include <vector>

#include "editor_fixture.h"
#include "map_editor_lib/main_window_messages.h"
#include "map_editor_lib/map_dialogs.h"
#include "foundation_gui/user_message.h"

using namespace map_editor_ids;

namespace {

class UndoTest : public EditorTest {
protected:
    QString menuText(int id) const { return window->menu().action(id)->text(); }
    bool enabled(int id) const { return window->menu().action(id)->isEnabled(); }

    // Every cell of a layer of the 10 x 10 map, and the uses of its images.
    std::vector<const Image*> layer(std::uint32_t index) const {
        std::vector<const Image*> cells;
        for (std::uint32_t column = 0; column < 10; ++column)
            for (std::uint32_t row = 0; row < 10; ++row)
                cells.push_back(editedMap.cell(index, column, row));
        return cells;
    }

    // A drag with the left button from one view point to another.
    void stroke(QPoint from, QPoint to) {
        QTest::mousePress(view->window(), Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(view->window(), to);
        QTest::mouseRelease(view->window(), Qt::LeftButton, Qt::NoModifier, to);
    }

    // The title and the unsaved-changes state agree.
    void expectSaved(bool saved, const std::string& title) {
        EXPECT_EQ(window->mapModified(), !saved);
        EXPECT_EQ(window->windowTitle().toStdString(), saved ? title : title + " *");
    }
};

} // namespace

TEST_F(UndoTest, CtrlZTakesBackAThreeByThreeStrokeAtTheCornerAndCtrlYPutsItBack) {
    QStringList bar;
    for (QAction* action : window->menuBar()->actions())
        bar << action->text();
    EXPECT_EQ(bar.indexOf("&Edit"), bar.indexOf("&File") + 1) << bar.join(",").toStdString();
    EXPECT_EQ(bar.indexOf("&Set Up..."), bar.indexOf("&Edit") + 1);

    ASSERT_NO_FATAL_FAILURE(newMap("10", "10"));
    ASSERT_NO_FATAL_FAILURE(openPalette());
    // Choosing a layer and picking a brush are no steps.
    window->paletteDialog()->controls().itemAs<QRadioButton>(kLayerButton2)->click();
    pick(1, 0);
    Image* green = editedMap.brushImage;
    EXPECT_FALSE(enabled(kUndo));
    EXPECT_FALSE(enabled(kRedo));
    EXPECT_EQ(menuText(kUndo), "&Undo\tCtrl+Z");
    EXPECT_EQ(menuText(kRedo), "&Redo\tCtrl+Y");

    const std::vector<const Image*> before = layer(1);
    const std::int32_t emptyUses = editedMap.nullBrush.useCount;
    const std::string lineBefore = scriptLine(kPlayerCharLine);
    sendUserMessage(window, MainWindowMessage::brush3x3);
    // One drag along the top row is one step, however many cells it crossed.
    stroke(QPoint(5, 5), QPoint(70, 5));
    const std::vector<const Image*> after = layer(1);
    ASSERT_EQ(green->useCount, 8); // columns 0 to 3 of rows 0 and 1
    EXPECT_EQ(window->undoStack()->count(), 1);
    EXPECT_TRUE(enabled(kUndo));
    EXPECT_EQ(menuText(kUndo), "&Undo Paint\tCtrl+Z");
    EXPECT_FALSE(enabled(kRedo));
    EXPECT_EQ(scriptLine(kPlayerCharLine), "Player Char #: 8");

    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(layer(1), before);
    EXPECT_EQ(green->useCount, 0);
    EXPECT_EQ(editedMap.nullBrush.useCount, emptyUses);
    EXPECT_EQ(scriptLine(kPlayerCharLine), lineBefore) << "the line as it was, not recomputed";
    EXPECT_FALSE(enabled(kUndo));
    EXPECT_EQ(menuText(kUndo), "&Undo\tCtrl+Z");
    EXPECT_TRUE(enabled(kRedo));
    EXPECT_EQ(menuText(kRedo), "&Redo Paint\tCtrl+Y");

    key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(layer(1), after);
    EXPECT_EQ(green->useCount, 8);
    EXPECT_EQ(scriptLine(kPlayerCharLine), "Player Char #: 8");
    EXPECT_FALSE(enabled(kRedo));

    // Ctrl+Shift+Z redoes too; the menu items run the same commands.
    window->menu().action(kUndo)->trigger();
    EXPECT_EQ(green->useCount, 0);
    key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(layer(1), after);

    // Ctrl+Z typed into the script editor undoes the typing, not the map.
    window->command(kScriptEditor);
    ASSERT_TRUE(waitFor([&] { return isExposed(window->scriptEditor()); }, "the script editor"));
    QPlainTextEdit* edit = window->scriptEditor()->edit();
    QApplication::setActiveWindow(window->scriptEditor());
    edit->setFocus();
    const QString text = edit->toPlainText();
    QTest::keyClicks(edit, "typed");
    QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(edit->toPlainText(), text);
    EXPECT_EQ(layer(1), after);
    EXPECT_TRUE(window->undoStack()->canUndo());

    // The Eraser's stroke is a step like any other.
    sendUserMessage(window, MainWindowMessage::eraser);
    clickMap(5, 5);
    EXPECT_EQ(green->useCount, 7);
    EXPECT_EQ(window->undoStack()->count(), 2);
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(layer(1), after);
}

TEST_F(UndoTest, UndoWhileAStrokeIsHeldEndsTheStrokeAndTakesItBackWhole) {
    ASSERT_NO_FATAL_FAILURE(newMap("10", "10"));
    ASSERT_NO_FATAL_FAILURE(openPalette());
    pick(1, 0);
    Image* green = editedMap.brushImage;
    const std::vector<const Image*> blank = layer(0);
    stroke(QPoint(5, 5), QPoint(5, 5)); // cell (0, 0): the step before
    const std::vector<const Image*> firstStep = layer(0);
    ASSERT_EQ(green->useCount, 1);

    // Row 1, columns 0 to 2, with the button still down when Ctrl+Z comes.
    QTest::mousePress(view->window(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 40));
    QTest::mouseMove(view->window(), QPoint(70, 40));
    ASSERT_EQ(green->useCount, 4);
    const std::vector<const Image*> held = layer(0);
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(layer(0), firstStep) << "the held stroke is undone, the step before stays";
    EXPECT_EQ(green->useCount, 1);
    EXPECT_EQ(window->undoStack()->count(), 2);
    EXPECT_EQ(window->undoStack()->index(), 1);

    // The release that follows paints nothing: the stroke has ended.
    QTest::mouseRelease(view->window(), Qt::LeftButton, Qt::NoModifier, QPoint(70, 40));
    EXPECT_EQ(layer(0), firstStep);
    EXPECT_EQ(window->undoStack()->count(), 2);

    key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(layer(0), held) << "redo puts back the whole held stroke";
    key(Qt::Key_Z, Qt::ControlModifier);
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(layer(0), blank);
    EXPECT_EQ(green->useCount, 0);
}

TEST_F(UndoTest, AConfirmedSetUpWithChangesIsOneStep) {
    ASSERT_NO_FATAL_FAILURE(newMap("10", "10"));
    const auto setUp = [&](const QString& startX, bool ok) {
        ModalAnswers answers({[startX, ok](QWidget* modal) {
            auto* dialog = dynamic_cast<SetUpDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            dialog->controls().setItemText(1001, startX);
            dialog->controls().setItemText(kMusicNameEdit, "town.midi");
            ok ? dialog->accept() : dialog->reject();
        }});
        window->command(kSetUp);
        ASSERT_EQ(answers.seen(), 1);
    };
    setUp("7", false); // cancelled
    EXPECT_EQ(window->undoStack()->count(), 0);
    setUp("7", true);
    EXPECT_EQ(window->undoStack()->count(), 1);
    EXPECT_EQ(menuText(kUndo), "&Undo Set Up\tCtrl+Z");
    setUp("7", true); // confirmed without a change
    EXPECT_EQ(window->undoStack()->count(), 1);
    EXPECT_EQ(editedMap.playerStarts[0].x, 7);

    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editedMap.playerStarts[0].x, 0);
    EXPECT_STREQ(editedMap.musicName, "");
    EXPECT_FALSE(window->mapModified());
    EXPECT_EQ(menuText(kRedo), "&Redo Set Up\tCtrl+Y");
    key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(editedMap.playerStarts[0].x, 7);
    EXPECT_STREQ(editedMap.musicName, "town.midi");
}

TEST_F(UndoTest, UndoingBackToTheSavedStateLeavesNothingUnsaved) {
    ASSERT_NO_FATAL_FAILURE(newMap("10", "10"));
    ASSERT_NO_FATAL_FAILURE(openPalette());
    pick(0, 0);
    expectSaved(true, "Tolm  Editor 2.1");
    clickMap(5, 5);
    expectSaved(false, "Tolm  Editor 2.1");
    {
        ModalAnswers answers({typeFileName("saved.temf")});
        key(Qt::Key_S, Qt::ControlModifier);
        ASSERT_EQ(answers.seen(), 1);
    }
    const std::string title = "Tolm Editor 2.1 -- saved.temf";
    expectSaved(true, title);
    clickMap(40, 5);
    expectSaved(false, title);

    key(Qt::Key_Z, Qt::ControlModifier); // back to what was saved
    expectSaved(true, title);
    {
        // Load asks nothing about the map: straight to its file dialog.
        ModalAnswers answers({cancelDialog()});
        key(Qt::Key_L, Qt::ControlModifier);
        ASSERT_EQ(answers.seen(), 1);
        EXPECT_EQ(answers.unexpected(), 0);
    }
    key(Qt::Key_Z, Qt::ControlModifier); // before the save
    expectSaved(false, title);
    key(Qt::Key_Y, Qt::ControlModifier);
    expectSaved(true, title);
    key(Qt::Key_Y, Qt::ControlModifier); // past it
    expectSaved(false, title);
    {
        QString question;
        ModalAnswers answers({pressButton(QMessageBox::Cancel, &question)});
        key(Qt::Key_L, Qt::ControlModifier);
        ASSERT_EQ(answers.seen(), 1);
        EXPECT_EQ(question, "The map has changes that are not saved. Save them?");
    }
    // A new map starts an empty history.
    ASSERT_TRUE(window->undoStack()->canUndo());
    {
        ModalAnswers answers({pressButton(QMessageBox::Discard), [](QWidget* modal) {
                                  qobject_cast<QDialog*>(modal)->accept();
                              }});
        key(Qt::Key_N, Qt::ControlModifier);
        ASSERT_EQ(answers.seen(), 2);
    }
    EXPECT_FALSE(window->undoStack()->canUndo());
    EXPECT_FALSE(enabled(kUndo));
    expectSaved(true, "Tolm  Editor 2.1");
}
