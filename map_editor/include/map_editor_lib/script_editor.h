#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

#include "foundation_gui/dialog_template.h"
#include "script/script.h"

class QPlainTextEdit;
class QTimer;
class ScriptCodeEdit;
class ScriptFindDialog;

// The script editor: a modeless dialog whose edit control is the script's
// text and whose status line shows the compiler's verdicts. Created hidden;
// its close box hides it and calls onCloseBox; Escape does not close it.
// "Compile" compiles; "Compile And Save" calls onCompileAndSave (the main
// window's Save and Compile Script command).
//
// The edit control is a code editor (ScriptCodeEdit). A compile that fails
// marks the lines its messages name, moves the cursor to the verdict's line
// and adds " (line N)" to the status. 300 ms after the last edit the text is
// compiled in memory (never into the script) and the lines its messages name
// are marked in a quieter colour; an edit of a marked line checks at once.
// Inside the editor Ctrl+F finds, Ctrl+H replaces, Ctrl+G goes to a line
// (elsewhere Ctrl+G stays the main window's Grid) and Ctrl+Space completes.
// The title names the script and ends in " *" while the text is modified.
//
// Text crosses to the script as CR LF lines, each character one byte
// (Latin-1), so the script files keep their bytes. A character beyond
// Latin-1 can be typed but not saved: textProblem() names it, and the saves
// refuse the text instead of changing it.
class ScriptEditorDialog : public QDialog {
public:
    // IniScriptText.txt and the log are root's.
    ScriptEditorDialog(Script& script, const ContentRoot& root, QWidget* mainWindow);

    // The edit control's text, lines ended by CR LF.
    std::string editorText();
    // Replaces the edit control's text (lines ended by CR LF).
    void setEditorText(const std::string& text);
    // Replaces the status line's text.
    void setStatusText(const std::string& text);
    // Compiles the edit control's text into the script, shows the verdict
    // and marks the lines the messages name.
    CompileResult compile();
    // Compiles the edit control's text in memory, leaving the script, its
    // blocks and the status alone, and marks the lines the messages name in
    // the quieter colour.
    CompileResult check();
    // Takes the script's instruction table for highlighting, completion and
    // checks (after it was loaded).
    void useTokens();
    // Asks for a line number and goes there (Ctrl+G).
    void askGoToLine();
    // Shows the find bar's dialog, with the replace field when replacing.
    void showFind(bool replace);
    ScriptFindDialog* findDialog();
    QTimer* checkTimer() const { return checkTimer_; }
    ScriptCodeEdit* codeEdit() const { return code_; }
    static constexpr int kCheckDelayMs = 300;

    // Puts IniScriptText.txt of the start directory into the edit control
    // (left unchanged, with a log line, when it cannot be read) and empties
    // the script's name.
    void loadTemplate();
    // The player line (1079).
    void setPlayerLine(const QString& text);

    // The whole text as UTF-8 with CR LF lines, whatever it holds (for the
    // recovery snapshot), and the text set back from it.
    std::string textAsUtf8() const;
    void setTextFromUtf8(const std::string& text);
    // Empty when a script file can hold the text; otherwise why not, naming
    // the first character it cannot hold and its line.
    QString textProblem() const;

    // The text was typed into since it was last loaded, saved or replaced.
    bool modified() const;
    void setModified(bool modified);

    const DialogControls& controls() const { return controls_; }
    QPlainTextEdit* edit() const { return edit_; }
    std::function<void()> onCloseBox;
    std::function<void()> onCompileAndSave;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override {}
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateTitle();
    void showMarks(const CompileResult& result, bool compiled);

    Script& script_;
    const ContentRoot& root_;
    DialogControls controls_;
    QPlainTextEdit* edit_ = nullptr;
    ScriptCodeEdit* code_ = nullptr;
    QTimer* checkTimer_ = nullptr;
    ScriptFindDialog* find_ = nullptr;
    std::unique_ptr<ScriptBlocks> checkBlocks_; // what the check compiles into
};
