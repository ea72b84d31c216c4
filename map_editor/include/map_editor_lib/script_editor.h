#pragma once

#include <QDialog>

#include <functional>
#include <string>

#include "foundation_gui/dialog_template.h"
#include "script/script.h"

class QPlainTextEdit;

// The script editor: a modeless dialog whose edit control is the script's
// text and whose status line shows the compiler's verdicts. Created hidden;
// its close box hides it and calls onCloseBox; Escape does not close it.
// "Compile" compiles; "Compile And Save" calls onCompileAndSave (the main
// window's Save and Compile Script command).
//
// Text crosses to the script as CR LF lines, each character one byte
// (Latin-1), so the script files keep their bytes. A character beyond
// Latin-1 can be typed but not saved: textProblem() names it, and the saves
// refuse the text instead of changing it.
class ScriptEditorDialog : public QDialog, public ScriptEditorView {
public:
    // IniScriptText.txt and the log are root's.
    ScriptEditorDialog(Script& script, const ContentRoot& root, QWidget* mainWindow);
    ~ScriptEditorDialog() override;

    std::string editorText() override;
    void setEditorText(const std::string& text) override;
    void setStatusText(const std::string& text) override;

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
    Script& script_;
    const ContentRoot& root_;
    DialogControls controls_;
    QPlainTextEdit* edit_ = nullptr;
};
