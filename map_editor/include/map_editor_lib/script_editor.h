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
// (Latin-1), so the script files keep their bytes.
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
    // Compiles the edit control's text into the script and shows the verdict.
    CompileResult compile();

    // Puts IniScriptText.txt of the start directory into the edit control
    // (left unchanged, with a log line, when it cannot be read) and empties
    // the script's name.
    void loadTemplate();
    // The player line (1079).
    void setPlayerLine(const QString& text);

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
