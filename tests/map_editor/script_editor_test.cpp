// The script editor as a code editor: the fault's line, the check while
// typing, highlighting, completion, find and replace, indenting and the title.
#include <QAbstractItemView>
#include <QCheckBox>
#include <QCompleter>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextLayout>

#include "editor_fixture.h"
#include "map_editor_lib/script_code_edit.h"
#include "map_editor_lib/script_find.h"

namespace {

namespace fs = std::filesystem;
using namespace map_editor_ids;

// Test fixture that takes the main window's script editor and shows it. It makes the editor the
// active window before waiting for it to be exposed, so that the key clicks sent through QTest
// reach it. The helpers turn the code edit's zero-based blocks into the one-based lines that the
// status messages use.
class ScriptEditorTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        editor = window->scriptEditor();
        code = editor->codeEdit();
        // Every test uses the code edit, so a missing one stops the setup here rather than
        // crashing later.
        ASSERT_NE(code, nullptr);
        editor->show();
        QApplication::setActiveWindow(editor);
        ASSERT_TRUE(waitFor([&] { return isExposed(editor); }, "the script editor to be shown"));
    }

    void setText(const std::string& text) { editor->setEditorText(text); }
    // blockNumber counts from 0, so the first line of the text reports 1.
    int cursorLine() const { return code->textCursor().blockNumber() + 1; }
    std::vector<int> markedLines() const {
        std::vector<int> lines;
        for (int line : code->markedLines())
            lines.push_back(line + 1);
        return lines;
    }
    void putCursorOnLine(int line) { code->goToLine(line - 1); }

    ScriptEditorDialog* editor = nullptr;
    ScriptCodeEdit* code = nullptr;
};

// Fourteen lines of the demo's words with a fault on a chosen line.
std::string scriptWithLine(int line, const std::string& text, int lines = 14) {
    std::string script = "OnLoad\r\n";
    for (int i = 2; i < lines; ++i)
        script += i == line ? text + "\r\n" : "    Wait 1\r\n";
    // EndBlock has no CRLF after it, so the text ends on that line.
    return script + "EndBlock";
}

} // namespace

TEST_F(ScriptEditorTest, AFailedCompileMarksTheLineMovesTheCursorAndScrolls) {
    // Long enough to need scrolling: the fault far below the first screen.
    setText(scriptWithLine(180, "    Teleprt 3, 4", 200));
    // The view starts at the top, so the later check on the scroll bar proves that the compile
    // scrolled it.
    ASSERT_EQ(code->verticalScrollBar()->value(), 0);
    putCursorOnLine(1);
    QTest::keyClick(editor->edit(), Qt::Key_F5);
    // The status shows the faulty instruction with its spaces removed, as "Teleprt3,4".
    EXPECT_EQ(scriptLine(kCompileStatusLine),
              "Compilation fault. Could not compile Teleprt3,4 (line 180)");
    EXPECT_EQ(cursorLine(), 180);
    EXPECT_EQ(markedLines(), std::vector<int>{180});
    // The compiled kind sets a real compile's mark apart from the mark of the check while typing.
    EXPECT_EQ(code->markKind(), FaultMark::compiled);
    EXPECT_GT(code->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(code->viewport()->rect().contains(code->cursorRect())) << "line 180 shown";
    // The status of a good compile names no line, and the mark goes.
    setText(scriptWithLine(5, "    Wait 2"));
    QTest::mouseClick(editor->controls().itemAs<QPushButton>(kCompileButton), Qt::LeftButton);
    // A good compile ends its status with a trailing space and no line number.
    EXPECT_EQ(scriptLine(kCompileStatusLine), "Compilation: OK! ");
    EXPECT_EQ(markedLines(), std::vector<int>{});
}

TEST_F(ScriptEditorTest, EveryMessageOfACompileIsMarkedOnItsLine) {
    // Module 40 on line 3 gives a message; the If left open on line 5 is the verdict.
    setText("# x\r\nOnLoad\r\nModule 40\r\n    Wait 1\r\n    IfFlag 1\r\n    Wait 2\r\nEndBlock");
    editor->compile();
    EXPECT_EQ(scriptLine(kCompileStatusLine), "Not all if conditions were closed (line 5)");
    EXPECT_EQ(markedLines(), (std::vector<int>{3, 5}));
    EXPECT_EQ(cursorLine(), 5);
}

TEST_F(ScriptEditorTest, TheCheckWhileTypingMarksQuietlyAndNeverTouchesTheScript) {
    setText(scriptWithLine(7, "    Wait 1"));
    editor->compile();
    const std::string status = scriptLine(kCompileStatusLine);
    // The block count is kept as text so that the end of the test can show the check left the
    // compiled script alone.
    const std::string blocks = std::to_string(script.firstBlock.count);
    putCursorOnLine(7); // at the line's start: "xWait1" is no instruction
    QTest::keyClicks(editor->edit(), "x");
    EXPECT_TRUE(editor->checkTimer()->isActive());
    // Typing starts the check timer at 300 ms. The mark appears only once the timer fires, which
    // is why the next step polls with waitFor.
    EXPECT_EQ(editor->checkTimer()->interval(), 300);
    ASSERT_TRUE(
        waitFor([&] { return markedLines() == std::vector<int>{7}; }, "the check to mark line 7"));
    EXPECT_EQ(code->markKind(), FaultMark::checked);
    EXPECT_EQ(scriptLine(kCompileStatusLine), status) << "the status keeps the last verdict";
    EXPECT_EQ(std::to_string(script.firstBlock.count), blocks) << "the script is not compiled";
    // No untitled file under the tesf folder shows that the check does not save either.
    EXPECT_FALSE(fs::exists(start.path() / "tesf" / "untitled.tesf"));
    // Fixing the marked line takes the mark away at once, before any timer.
    QTest::keyClick(editor->edit(), Qt::Key_Backspace);
    EXPECT_EQ(markedLines(), std::vector<int>{});
}

TEST_F(ScriptEditorTest, HighlightsTheTablesWordsStringsNumbersAndComments) {
    setText("# note\r\nOnLoad\r\n    SayAs 3, \"hi 2\"\r\n    Teleprt 1\r\nEndBlock");
    // Returns the foreground colour of the format range that covers the column, or an invalid
    // QColor when no range covers it, meaning the text is not highlighted.
    auto formatAt = [&](int line, int column) {
        const QTextBlock block = code->document()->findBlockByNumber(line - 1);
        for (const QTextLayout::FormatRange& range : block.layout()->formats())
            if (column >= range.start && column < range.start + range.length)
                return range.format.foreground().color();
        return QColor();
    };
    const QColor comment = formatAt(1, 3);
    const QColor block = formatAt(2, 0);
    const QColor command = formatAt(3, 4);
    const QColor number = formatAt(3, 10);
    const QColor string = formatAt(3, 13);
    for (const QColor& colour : {comment, block, command, number, string})
        EXPECT_TRUE(colour.isValid());
    EXPECT_EQ(formatAt(5, 3), block) << "EndBlock is a block word too";
    EXPECT_EQ(formatAt(3, 15), string) << "the digit inside the string";
    EXPECT_EQ(formatAt(4, 12), number);
    // Column 5 falls inside Teleprt, which gets no format at all.
    EXPECT_FALSE(formatAt(4, 5).isValid()) << "a word not in the table";
    EXPECT_NE(command, block);
    EXPECT_NE(number, string);
    EXPECT_NE(comment, command);
    // The caret on a block word shows its partner.
    putCursorOnLine(2);
    EXPECT_EQ(code->partnerLines(), std::vector<int>{4});
}

TEST_F(ScriptEditorTest, CompletionOffersTheTablesWordsWithTheirArguments) {
    setText("OnLoad\r\n");
    code->moveCursor(QTextCursor::End);
    // The two letters "If" after the indent are enough to open the popup without Ctrl+Space.
    QTest::keyClicks(editor->edit(), "    If");
    QCompleter* completer = code->completer();
    ASSERT_TRUE(waitFor([&] { return completer->popup()->isVisible(); }, "the completion popup"));
    QStringList offered;
    for (int row = 0; row < completer->completionModel()->rowCount(); ++row)
        offered << completer->completionModel()->index(row, 0).data().toString();
    EXPECT_EQ(offered,
              (QStringList{"IfFlag", "IfNotFlag", "IfPlayerAt", "IfHasItem", "IfNpcNear"}));
    // Two Downs land on the third entry, IfPlayerAt, so the popup opens with the first row
    // current.
    QTest::keyClick(completer->popup(), Qt::Key_Down);
    QTest::keyClick(completer->popup(), Qt::Key_Down);
    QTest::keyClick(completer->popup(), Qt::Key_Return);
    EXPECT_EQ(editor->editorText(), "OnLoad\r\n    IfPlayerAt");
    // Only the word is inserted; its arguments appear in the hint instead.
    EXPECT_EQ(code->hint().toStdString(), "IfPlayerAt number, number");
    // One letter offers nothing until Ctrl+Space asks.
    QTest::keyClicks(editor->edit(), " 1, 2");
    QTest::keyClick(editor->edit(), Qt::Key_Return);
    // The single letter follows a Return, so it starts a fresh word on a new line.
    QTest::keyClicks(editor->edit(), "T");
    EXPECT_FALSE(completer->popup()->isVisible());
    QTest::keyClick(editor->edit(), Qt::Key_Space, Qt::ControlModifier);
    ASSERT_TRUE(completer->popup()->isVisible());
    EXPECT_GE(completer->completionCount(), 2); // TakeItem, Teleport, ...
    for (int row = 0; row < completer->completionCount(); ++row)
        EXPECT_TRUE(completer->completionModel()->index(row, 0).data().toString().startsWith('T'));
    QTest::keyClick(completer->popup(), Qt::Key_Escape);
}

TEST_F(ScriptEditorTest, FindAndReplace) {
    // The mixed case and the line "Waiting" make the case and whole-word options give different
    // stops.
    setText("Wait 1\r\nwait 2\r\nWaiting 3\r\nWait 4");
    QTest::keyClick(editor->edit(), Qt::Key_H, Qt::ControlModifier);
    ScriptFindDialog* find = editor->findDialog();
    ASSERT_TRUE(find->isVisible());
    ASSERT_TRUE(find->replaceField()->isVisible());
    // The editor handles Ctrl+H itself, so the map's grid shortcut does not also fire.
    EXPECT_FALSE(window->mapView()->gridShown()) << "Ctrl+H is not the map's";
    struct Row {
        const char* what;
        bool whole, matchCase;
        std::vector<int> lines; // where Find Next stops, from the text's start, round once
    };
    const Row rows[] = {
        {"wait", false, false, {1, 2, 3, 4, 1}},
        {"wait", true, false, {1, 2, 4, 1}},
        {"Wait", true, true, {1, 4, 1}},
        {"wait", false, true, {2, 2}},
    };
    for (const Row& row : rows) {
        find->findField()->setText(row.what);
        find->wholeWords()->setChecked(row.whole);
        find->matchCase()->setChecked(row.matchCase);
        code->moveCursor(QTextCursor::Start);
        std::vector<int> stops;
        for (std::size_t i = 0; i < row.lines.size(); ++i) {
            ASSERT_TRUE(find->findNext());
            stops.push_back(cursorLine());
        }
        EXPECT_EQ(stops, row.lines) << row.what << row.whole << row.matchCase;
    }
    // Previous goes back, round the start to the end.
    find->findField()->setText("Wait");
    find->wholeWords()->setChecked(true);
    find->matchCase()->setChecked(true);
    code->moveCursor(QTextCursor::Start);
    ASSERT_TRUE(find->findNext(true));
    EXPECT_EQ(cursorLine(), 4);
    find->findField()->setText("nothing");
    EXPECT_FALSE(find->findNext());
    EXPECT_EQ(find->result()->text(), "Not found");

    // Replace one, then all in one undo step.
    find->findField()->setText("Wait");
    find->replaceField()->setText("Pause");
    code->moveCursor(QTextCursor::Start);
    find->findNext();
    find->replace();
    EXPECT_EQ(editor->editorText(), "Pause 1\r\nwait 2\r\nWaiting 3\r\nWait 4");
    find->matchCase()->setChecked(false);
    // Once case is ignored, whole words still leave Waiting alone, so only "wait 2" and "Wait 4"
    // change.
    EXPECT_EQ(find->replaceAll(), 2);
    EXPECT_EQ(find->result()->text(), "2 replaced");
    EXPECT_EQ(editor->editorText(), "Pause 1\r\nPause 2\r\nWaiting 3\r\nPause 4");
    // A single undo takes back both replacements at once, while the earlier single replace stays.
    code->undo();
    EXPECT_EQ(editor->editorText(), "Pause 1\r\nwait 2\r\nWaiting 3\r\nWait 4");
    find->hide();
}

TEST_F(ScriptEditorTest, CtrlGGoesToALineHereAndTogglesTheGridElsewhere) {
    setText(scriptWithLine(3, "    Wait 3", 60));
    const bool grid = window->mapView()->gridShown();
    {
        // The handler answers the modal that Ctrl+G opens: it checks the title, enters 42 and
        // accepts.
        ModalAnswers answers({[](QWidget* modal) {
            auto* dialog = qobject_cast<QInputDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->windowTitle(), "Go to Line");
            dialog->setIntValue(42);
            dialog->accept();
        }});
        QTest::keyClick(editor->edit(), Qt::Key_G, Qt::ControlModifier);
        EXPECT_EQ(answers.seen(), 1);
    }
    EXPECT_EQ(cursorLine(), 42);
    // Ctrl+G in the editor left the map's grid as it was.
    EXPECT_EQ(window->mapView()->gridShown(), grid);
    // key sends to the main window, where the same shortcut toggles the grid.
    key(Qt::Key_G, Qt::ControlModifier); // in the main window
    EXPECT_NE(window->mapView()->gridShown(), grid);
}

TEST_F(ScriptEditorTest, NewLinesKeepTheIndentAndTabIndentsTheSelection) {
    setText("OnLoad");
    code->moveCursor(QTextCursor::End);
    // Return after a block opener such as OnLoad or IfFlag adds one indent of four spaces; after
    // other lines it keeps the current indent.
    QTest::keyClick(editor->edit(), Qt::Key_Return);
    QTest::keyClicks(editor->edit(), "IfFlag 1");
    QTest::keyClick(editor->edit(), Qt::Key_Return);
    QTest::keyClicks(editor->edit(), "Wait 1");
    QTest::keyClick(editor->edit(), Qt::Key_Return);
    QTest::keyClicks(editor->edit(), "Wait 2");
    EXPECT_EQ(editor->editorText(), "OnLoad\r\n    IfFlag 1\r\n        Wait 1\r\n        Wait 2");
    // Lines 2 to 3 selected: Shift+Tab takes one indent off each, Tab puts it back.
    QTextCursor selection(code->document()->findBlockByNumber(1));
    selection.setPosition(code->document()->findBlockByNumber(2).position() + 3,
                          QTextCursor::KeepAnchor);
    code->setTextCursor(selection);
    QTest::keyClick(editor->edit(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(editor->editorText(), "OnLoad\r\nIfFlag 1\r\n    Wait 1\r\n        Wait 2");
    QTest::keyClick(editor->edit(), Qt::Key_Tab);
    EXPECT_EQ(editor->editorText(), "OnLoad\r\n    IfFlag 1\r\n        Wait 1\r\n        Wait 2");
}

TEST_F(ScriptEditorTest, TheTitleNamesTheScriptAndShowsUnsavedText) {
    EXPECT_EQ(editor->windowTitle(), "Untitled - Script Editor");
    code->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor->edit(), "# typed");
    EXPECT_EQ(editor->windowTitle(), "Untitled - Script Editor *");
    {
        // typeFileName answers the save dialog that Compile and Save opens.
        ModalAnswers answers({typeFileName("town.tesf")});
        QTest::mouseClick(editor->controls().itemAs<QPushButton>(kCompileAndSaveButton),
                          Qt::LeftButton);
        EXPECT_EQ(answers.seen(), 1);
    }
    EXPECT_EQ(editor->windowTitle(), "town.tesf - Script Editor");
    QTest::keyClicks(editor->edit(), "!");
    EXPECT_EQ(editor->windowTitle(), "town.tesf - Script Editor *");
    // Undoing back to the saved text removes the star, so the mark follows the save point, not any
    // edit.
    code->undo();
    EXPECT_EQ(editor->windowTitle(), "town.tesf - Script Editor");
    // Ctrl+M starts a new script, and the title returns to Untitled.
    QTest::keyClick(editor->edit(), Qt::Key_M, Qt::ControlModifier); // New Script
    EXPECT_EQ(editor->windowTitle(), "Untitled - Script Editor");
}
