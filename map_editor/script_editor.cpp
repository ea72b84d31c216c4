#include "map_editor_lib/script_editor.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPlainTextEdit>

#include <cstdio>

#include "foundation/byte_io.h"
#include "foundation/content_root.h"
#include "resources/map_editor_resources.h"
#include "foundation/utilities.h"

using namespace map_editor_ids;

namespace {

// Typed text stops here; text the program sets is not cut.
constexpr int kTypedTextLimit = 32000;

} // namespace

ScriptEditorDialog::ScriptEditorDialog(Script& script, const ContentRoot& root, QWidget* mainWindow)
    : QDialog(mainWindow, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowCloseButtonHint),
      script_(script), root_(root) {
    controls_ = buildDialog(*this, scriptEditorTemplate(), [this](int id, ControlNotice notice) {
        if (notice != ControlNotice::clicked)
            return;
        if (id == kCompileButton)
            compile();
        else if (id == kCompileAndSaveButton && onCompileAndSave)
            onCompileAndSave();
    });
    edit_ = controls_.itemAs<QPlainTextEdit>(kScriptText);
    edit_->installEventFilter(this);
    setFocusProxy(edit_);
    controls_.setItemText(kCompileStatusLine, "Compile message : <none>");
    controls_.setItemText(kPlayerCharLine, "Player Char # : 0");
    if (auto* status = controls_.itemAs<QLabel>(kCompileStatusLine))
        status->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    loadTemplate();
    edit_->setFocus();
}

std::string ScriptEditorDialog::editorText() {
    const QByteArray bytes = edit_->toPlainText().toLatin1();
    std::string text;
    text.reserve(static_cast<std::size_t>(bytes.size()) + 64);
    for (char c : bytes) {
        if (c == '\n')
            text += "\r\n";
        else
            text += c;
    }
    return text;
}

void ScriptEditorDialog::setEditorText(const std::string& text) {
    std::string plain;
    plain.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue; // the edit control holds lines, not CR LF pairs
        plain += text[i];
    }
    edit_->setPlainText(QString::fromLatin1(plain.data(), static_cast<qsizetype>(plain.size())));
    edit_->document()->setModified(false);
}

CompileResult ScriptEditorDialog::compile() {
    CompileResult result = script_.compile(editorText());
    setStatusText(result.verdict().text);
    return result;
}

void ScriptEditorDialog::setStatusText(const std::string& text) {
    controls_.setItemText(kCompileStatusLine,
                          QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
}

void ScriptEditorDialog::setPlayerLine(const QString& text) {
    controls_.setItemText(kPlayerCharLine, text);
}

void ScriptEditorDialog::loadTemplate() {
    // Read like every other input: a regular file inside the content root, opened without waiting
    // (a FIFO there must not freeze the editor) and of bounded size (a link to /dev/zero is
    // refused).
    constexpr std::size_t kMaxTemplateBytes = 64u * 1024u * 1024u;
    const std::string path = std::string(root_.directory()) + "/IniScriptText.txt";
    if (const auto bytes = readContentFile(root_, path, kMaxTemplateBytes)) {
        setEditorText(std::string(bytes->begin(), bytes->end()));
    } else {
        DebugLog(root_, "Coult not open file: %s", path.c_str());
    }
    script_.name[0] = '\0';
}

bool ScriptEditorDialog::modified() const {
    return edit_->document()->isModified();
}

void ScriptEditorDialog::setModified(bool modified) {
    edit_->document()->setModified(modified);
}

void ScriptEditorDialog::closeEvent(QCloseEvent* event) {
    event->ignore();
    if (onCloseBox)
        onCloseBox();
    hide();
}

bool ScriptEditorDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_ && event->type() == QEvent::ShortcutOverride) {
        // The editor's accelerators win over the edit control's own key
        // bindings (Ctrl+K would otherwise delete to the end of the line).
        auto* key = static_cast<QKeyEvent*>(event);
        const QKeySequence pressed(key->keyCombination());
        // Undo and Redo are the exception: typed here, they undo the typing.
        for (const AcceleratorEntry& accelerator : mapEditorAccelerators()) {
            if (accelerator.id == map_editor_ids::kUndo || accelerator.id == map_editor_ids::kRedo)
                continue;
            if (QKeySequence(QString::fromUtf8(accelerator.key)) == pressed) {
                event->ignore();
                return true;
            }
        }
    }
    if (watched == edit_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool inserts = !key->text().isEmpty() && key->text().at(0).isPrint();
        if (inserts && !edit_->textCursor().hasSelection() &&
            edit_->document()->characterCount() - 1 >= kTypedTextLimit)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}
