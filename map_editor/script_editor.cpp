/*
 * Edits the map document's script in a ScriptCodeEdit, compiles it on request and checks it in the
 * background once typing pauses. Each text change restarts a single-shot timer whose timeout runs
 * check(), which compiles into a private ScriptBlocks so the script's own blocks stay untouched;
 * compile() goes through the script itself. Both paths turn the result's messages into per-line
 * marks, compiled or checked. An event filter claims Ctrl+F, Ctrl+H and Ctrl+G inside the dialog,
 * and lets the main window's accelerators take keys from the edit control, except the text-editing
 * ones. It also stops printable typing at a length limit. Closing calls onCloseBox and only hides
 * the dialog.
 */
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
#include "map_editor_lib/script_text.h"
#include "map_editor_lib/map_document.h"
#include "resources/map_editor_resources.h"

using namespace map_editor_ids;

namespace {

// Typed text stops here; text the program sets is not cut.
constexpr int kTypedTextLimit = 32000;

// The editor's own keys inside its window; outside it Ctrl+G is the main
// window's Grid.
enum class EditorKey { none, find, replace, goToLine };

// Only plain Ctrl counts: the modifiers must equal ControlModifier exactly, so Ctrl+Shift+F or
// Ctrl+Alt+G give none.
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

ScriptEditorDialog::ScriptEditorDialog(MapDocument& document, QWidget* mainWindow)
    : QDialog(mainWindow, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowCloseButtonHint),
      document_(document), script_(document.script()) {
    controls_ = buildDialog(
        *this, scriptEditorTemplate(),
        [this](int id, ControlNotice notice) {
            // Notices other than clicks, and clicks on any other control, do nothing.
            if (notice != ControlNotice::clicked)
                return;
            if (id == kCompileButton)
                compile();
            else if (id == kCompileAndSaveButton && onCompileAndSave)
                onCompileAndSave();
        },
        [this](QWidget& dialog) {
            // The factory lambda supplies the code view, filled with the document's script text;
            // code_ keeps it for marks, words and line jumps.
            code_ = new ScriptCodeEdit(&dialog, document_.scriptText());
            return code_;
        });
    edit_ = controls_.itemAs<QPlainTextEdit>(kScriptText);
    checkBlocks_ = std::make_unique<ScriptBlocks>();
    checkTimer_ = new QTimer(this);
    checkTimer_->setObjectName("scriptCheckTimer");
    // Single-shot and restarted by every contents change, so check() runs once, kCheckDelayMs
    // after the last change rather than after each keystroke.
    checkTimer_->setSingleShot(true);
    checkTimer_->setInterval(kCheckDelayMs);
    connect(checkTimer_, &QTimer::timeout, this, [this] { check(); });
    connect(edit_->document(), &QTextDocument::contentsChanged, checkTimer_,
            qOverload<>(&QTimer::start));
    // Editing a line that carries a mark re-checks at once, without waiting for the timer.
    code_->onMarkedLineEdited = [this] { check(); };
    connect(edit_->document(), &QTextDocument::modificationChanged, this,
            [this] { updateTitle(); });
    document_.scriptFileChanged.connect(this, [this] { updateTitle(); });
    document_.scriptTextReplaced.connect(this, [this] { showTextStart(); });
    // Filters on the buttons and the edit let eventFilter see their shortcut and key events.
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
        // Filtered so Select All and Copy reach the label instead of the map.
        status->installEventFilter(this);
    }
    updateTitle();
    edit_->setFocus();
}

std::string ScriptEditorDialog::editorText() {
    return scriptFileText(*edit_->document());
}

void ScriptEditorDialog::setEditorText(const std::string& text) {
    setScriptFileText(*edit_->document(), text);
    showTextStart();
}

std::string ScriptEditorDialog::textAsUtf8() const {
    return scriptTextAsUtf8(*edit_->document());
}

void ScriptEditorDialog::setTextFromUtf8(const std::string& text) {
    setScriptTextFromUtf8(*edit_->document(), text);
    showTextStart();
}

QString ScriptEditorDialog::textProblem() const {
    return scriptTextProblem(*edit_->document());
}

CompileResult ScriptEditorDialog::compile() {
    CompileResult result = script_.compile(editorText());
    const CompileMessage& verdict = result.verdict();
    setStatusText(verdict.line > 0 ? verdict.text + " (line " + std::to_string(verdict.line) + ")"
                                   : verdict.text);
    // A pending check would replace these fresh compiled marks with checked ones, so it is
    // cancelled.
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
    // Finds the index of the script's current block among its 2 + kModuleCount blocks and selects
    // the same index in the check blocks; if none matches, the check starts with no current block.
    for (std::int32_t b = 0; b < 2 + kModuleCount; ++b)
        if (script_.currentBlock == &script_.block(b))
            checkBlocks_->currentBlock = &checkBlocks_->block(b);
    // Compiles into checkBlocks_ with the script's tokens, so checking never changes the script's
    // compiled state.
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
    // The range is 1 to the block count and the default is the cursor's line: with 40 lines and
    // the cursor in block 9, the dialog offers 10 of 1-40; Cancel moves nothing.
    const int line = QInputDialog::getInt(this, "Go to Line", QString("Line (1 - %1):").arg(lines),
                                          edit_->textCursor().blockNumber() + 1, 1, lines, 1, &ok);
    if (ok)
        code_->goToLine(line - 1);
}

ScriptFindDialog* ScriptEditorDialog::findDialog() {
    // Created once on first use and kept, so its search text and options last between openings.
    if (find_ == nullptr)
        find_ = new ScriptFindDialog(*edit_, this);
    return find_;
}

void ScriptEditorDialog::showFind(bool replace) {
    findDialog()->open(replace);
}

void ScriptEditorDialog::updateTitle() {
    // An empty name shows as "Untitled"; " *" follows the document's modified flag.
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

bool ScriptEditorDialog::modified() const {
    return edit_->document()->isModified();
}

void ScriptEditorDialog::setModified(bool modified) {
    edit_->document()->setModified(modified);
    updateTitle(); // the name may have changed with it
}

void ScriptEditorDialog::showTextStart() {
    // As a text put into the edit control: its start in view.
    edit_->moveCursor(QTextCursor::Start);
    edit_->ensureCursorVisible();
}

void ScriptEditorDialog::closeEvent(QCloseEvent* event) {
    // The event is refused so the dialog is never closed, only hidden, and keeps its text and
    // state.
    event->ignore();
    if (onCloseBox)
        onCloseBox();
    hide();
}

bool ScriptEditorDialog::eventFilter(QObject* watched, QEvent* event) {
    // The edit or any direct child of the dialog; widgets nested deeper do not count.
    const bool inEditor = watched == edit_ || (watched != nullptr && watched->parent() == this);
    if (inEditor && event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The editor's own keys win over the main window's accelerators
        // (Ctrl+G is Go to Line here, Grid elsewhere).
        if (editorKeyOf(*key) != EditorKey::none) {
            // Accepting ShortcutOverride makes Qt deliver the key as a KeyPress to the widget
            // instead of firing an accelerator; the KeyPress is then handled below.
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
    // The status label is handled apart: only Select All and Copy are kept for it.
    if (watched != edit_ && event->type() == QEvent::ShortcutOverride &&
        watched == controls_.itemAs<QLabel>(kCompileStatusLine)) {
        // Select All and Copy in the status line select and copy its
        // message, not the map's cells.
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::SelectAll) || key->matches(QKeySequence::Copy)) {
            event->accept();
            return true;
        }
    }
    if (watched == edit_ && event->type() == QEvent::ShortcutOverride) {
        // The editor's accelerators win over the edit control's own key
        // bindings (Ctrl+K would otherwise delete to the end of the line).
        auto* key = static_cast<QKeyEvent*>(event);
        // Each accelerator's key text is parsed and compared with this key on every press.
        const QKeySequence pressed(key->keyCombination());
        // The text's editing keys are the exception: typed here, Undo and
        // Redo undo the typing, and Cut, Copy, Paste, Delete and Select All
        // work on the text, not on the map's cells.
        using namespace map_editor_ids;
        for (const AcceleratorEntry& accelerator : mapEditorAccelerators()) {
            switch (accelerator.id) {
            case kUndo:
            case kRedo:
            case kCut:
            case kCopy:
            case kPaste:
            case kDelete:
            case kSelectAll:
                continue;
            default:
                break;
            }
            if (QKeySequence(QString::fromUtf8(accelerator.key)) == pressed) {
                // Ignored, the override lets the accelerator fire; returning true keeps the edit
                // from claiming the key.
                event->ignore();
                return true;
            }
        }
    }
    if (watched == edit_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Only keys that insert a printable character are limited; Backspace, Delete, Enter and
        // pasted text pass through.
        const bool inserts = !key->text().isEmpty() && key->text().at(0).isPrint();
        // characterCount includes the document's final paragraph separator, hence the -1. At 32000
        // characters a typed letter is dropped, unless a selection is present, since the letter
        // then replaces it.
        if (inserts && !edit_->textCursor().hasSelection() &&
            edit_->document()->characterCount() - 1 >= kTypedTextLimit)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}
