#include "map_editor_lib/script_editor.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QInputDialog>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>

#include <cstdio>

#include "foundation/byte_io.h"
#include "foundation/content_root.h"
#include "foundation/utilities.h"
#include "map_editor_lib/script_code_edit.h"
#include "map_editor_lib/script_find.h"
#include "resources/map_editor_resources.h"

using namespace map_editor_ids;

namespace {

// Typed text stops here; text the program sets is not cut.
constexpr int kTypedTextLimit = 32000;

// The editor's own keys inside its window; outside it Ctrl+G is the main
// window's Grid.
enum class EditorKey { none, find, replace, goToLine };

EditorKey editorKeyOf(const QKeyEvent& key) {
    if (key.modifiers() != Qt::ControlModifier)
        return EditorKey::none;
    switch (key.key()) {
    case Qt::Key_F:
        return EditorKey::find;
    case Qt::Key_H:
        return EditorKey::replace;
    case Qt::Key_G:
        return EditorKey::goToLine;
    default:
        return EditorKey::none;
    }
}

} // namespace

ScriptEditorDialog::ScriptEditorDialog(Script& script, const ContentRoot& root, QWidget* mainWindow)
    : QDialog(mainWindow, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowCloseButtonHint),
      script_(script), root_(root) {
    controls_ = buildDialog(
        *this, scriptEditorTemplate(),
        [this](int id, ControlNotice notice) {
            if (notice != ControlNotice::clicked)
                return;
            if (id == kCompileButton)
                compile();
            else if (id == kCompileAndSaveButton && onCompileAndSave)
                onCompileAndSave();
        },
        [this](QWidget& dialog) {
            code_ = new ScriptCodeEdit(&dialog);
            return code_;
        });
    edit_ = controls_.itemAs<QPlainTextEdit>(kScriptText);
    checkBlocks_ = std::make_unique<ScriptBlocks>();
    checkTimer_ = new QTimer(this);
    checkTimer_->setObjectName("scriptCheckTimer");
    checkTimer_->setSingleShot(true);
    checkTimer_->setInterval(kCheckDelayMs);
    connect(checkTimer_, &QTimer::timeout, this, [this] { check(); });
    connect(edit_->document(), &QTextDocument::contentsChanged, checkTimer_,
            qOverload<>(&QTimer::start));
    code_->onMarkedLineEdited = [this] { check(); };
    connect(edit_->document(), &QTextDocument::modificationChanged, this,
            [this] { updateTitle(); });
    for (QAbstractButton* button : findChildren<QAbstractButton*>())
        button->installEventFilter(this);
    edit_->installEventFilter(this);
    setFocusProxy(edit_);
    controls_.setItemText(kCompileStatusLine, "Compile message : <none>");
    controls_.setItemText(kPlayerCharLine, "Player Char # : 0");
    if (auto* status = controls_.itemAs<QLabel>(kCompileStatusLine)) {
        status->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // The message can be selected and copied, to be searched for.
        status->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    }
    loadTemplate();
    edit_->setFocus();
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

CompileResult ScriptEditorDialog::compile() {
    CompileResult result = script_.compile(editorText());
    const CompileMessage& verdict = result.verdict();
    setStatusText(verdict.line > 0 ? verdict.text + " (line " + std::to_string(verdict.line) + ")"
                                   : verdict.text);
    checkTimer_->stop();
    showMarks(result, true);
    if (!result.ok() && verdict.line > 0)
        code_->goToLine(verdict.line - 1);
    return result;
}

CompileResult ScriptEditorDialog::check() {
    checkTimer_->stop();
    // The check starts in the block the script's last compile left current,
    // as the next compile will.
    checkBlocks_->currentBlock = nullptr;
    for (std::int32_t b = 0; b < 2 + kModuleCount; ++b)
        if (script_.currentBlock == &script_.block(b))
            checkBlocks_->currentBlock = &checkBlocks_->block(b);
    CompileResult result = compileScript(editorText(), script_.tokens, *checkBlocks_);
    showMarks(result, false);
    return result;
}

void ScriptEditorDialog::showMarks(const CompileResult& result, bool compiled) {
    std::vector<ScriptCodeEdit::Mark> marks;
    for (const CompileMessage& message : result.messages)
        if (message.line > 0)
            marks.push_back({message.line - 1, QString::fromLatin1(message.text.c_str())});
    code_->setMarks(marks, compiled ? FaultMark::compiled : FaultMark::checked);
}

void ScriptEditorDialog::useTokens() {
    code_->setWords(ScriptWords(script_.tokens));
}

void ScriptEditorDialog::askGoToLine() {
    bool ok = false;
    const int lines = edit_->document()->blockCount();
    const int line = QInputDialog::getInt(this, "Go to Line", QString("Line (1 - %1):").arg(lines),
                                          edit_->textCursor().blockNumber() + 1, 1, lines, 1, &ok);
    if (ok)
        code_->goToLine(line - 1);
}

ScriptFindDialog* ScriptEditorDialog::findDialog() {
    if (find_ == nullptr)
        find_ = new ScriptFindDialog(*edit_, this);
    return find_;
}

void ScriptEditorDialog::showFind(bool replace) {
    findDialog()->open(replace);
}

void ScriptEditorDialog::updateTitle() {
    const QString name =
        script_.name[0] == '\0' ? QString("Untitled") : QString::fromLatin1(script_.name);
    setWindowTitle(name + " - Script Editor" + (modified() ? " *" : ""));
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
    updateTitle();
}

bool ScriptEditorDialog::modified() const {
    return edit_->document()->isModified();
}

void ScriptEditorDialog::setModified(bool modified) {
    edit_->document()->setModified(modified);
    updateTitle(); // the name may have changed with it
}

void ScriptEditorDialog::closeEvent(QCloseEvent* event) {
    event->ignore();
    if (onCloseBox)
        onCloseBox();
    hide();
}

bool ScriptEditorDialog::eventFilter(QObject* watched, QEvent* event) {
    const bool inEditor = watched == edit_ || (watched != nullptr && watched->parent() == this);
    if (inEditor && event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The editor's own keys win over the main window's accelerators
        // (Ctrl+G is Go to Line here, Grid elsewhere).
        if (editorKeyOf(*key) != EditorKey::none) {
            event->accept();
            return true;
        }
    }
    if (inEditor && event->type() == QEvent::KeyPress) {
        switch (editorKeyOf(*static_cast<QKeyEvent*>(event))) {
        case EditorKey::find:
            showFind(false);
            return true;
        case EditorKey::replace:
            showFind(true);
            return true;
        case EditorKey::goToLine:
            askGoToLine();
            return true;
        case EditorKey::none:
            break;
        }
    }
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
