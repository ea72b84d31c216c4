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
            script_.compile();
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
    script_.editWindow = this;
    loadTemplate();
    edit_->setFocus();
}

ScriptEditorDialog::~ScriptEditorDialog() {
    if (script_.editWindow == this)
        script_.editWindow = nullptr;
}

namespace {

// The edit control's lines as CR LF lines.
std::string withCrLf(const QByteArray& bytes) {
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

} // namespace

std::string ScriptEditorDialog::editorText() {
    return withCrLf(edit_->toPlainText().toLatin1());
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

std::string ScriptEditorDialog::textAsUtf8() const {
    return withCrLf(edit_->toPlainText().toUtf8());
}

void ScriptEditorDialog::setTextFromUtf8(const std::string& text) {
    QString plain = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    plain.replace("\r\n", "\n");
    edit_->setPlainText(plain);
    edit_->document()->setModified(false);
}

QString ScriptEditorDialog::textProblem() const {
    const QString text = edit_->toPlainText();
    int line = 1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == '\n')
            ++line;
        if (c.unicode() <= 0xff)
            continue;
        const char32_t code = c.isHighSurrogate() && i + 1 < text.size()
                                  ? QChar::surrogateToUcs4(c, text.at(i + 1))
                                  : c.unicode();
        return QString("line %1 holds \"%2\" (U+%3), which a script file cannot hold: it keeps "
                       "one byte per character (Latin-1). Change that character and save again")
            .arg(line)
            .arg(QString::fromUcs4(&code, 1))
            .arg(QString::number(code, 16).toUpper().rightJustified(4, '0'));
    }
    return {};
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
