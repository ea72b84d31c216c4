/*
 * A modeless find-and-replace dialog working on a QPlainTextEdit it is given, through
 * QTextDocument::find with whole-word and case options. findNext searches from the edit's cursor
 * and wraps once to the other end of the text. replace only replaces the selection when the same
 * search from its start finds exactly it, then moves to the next match. replaceAll replaces every
 * match inside one edit block, so a single undo reverts them all. open() shows the replace row
 * only in replace mode and seeds the search text from a one-line selection.
 */
#include "map_editor_lib/script_find.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>

namespace {

// With no flag set the search runs forward, ignores case and also matches inside longer words.
QTextDocument::FindFlags flagsOf(bool backwards, bool wholeWords, bool matchCase) {
    QTextDocument::FindFlags flags;
    if (backwards)
        flags |= QTextDocument::FindBackward;
    if (wholeWords)
        flags |= QTextDocument::FindWholeWords;
    if (matchCase)
        flags |= QTextDocument::FindCaseSensitively;
    return flags;
}

} // namespace

ScriptFindDialog::ScriptFindDialog(QPlainTextEdit& edit, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), edit_(edit) {
    setObjectName("scriptFind");
    setWindowTitle("Find and Replace");
    setModal(false);
    find_ = new QLineEdit(this);
    replaceWith_ = new QLineEdit(this);
    replaceLabel_ = new QLabel("Replace with:", this);
    wholeWords_ = new QCheckBox("Whole words", this);
    matchCase_ = new QCheckBox("Match case", this);
    result_ = new QLabel(this);
    auto* next = new QPushButton("Find Next", this);
    auto* previous = new QPushButton("Find Previous", this);
    replaceButton_ = new QPushButton("Replace", this);
    replaceAllButton_ = new QPushButton("Replace All", this);
    auto* close = new QPushButton("Close", this);
    next->setDefault(true);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel("Find what:", this), 0, 0);
    grid->addWidget(find_, 0, 1);
    grid->addWidget(next, 0, 2);
    grid->addWidget(replaceLabel_, 1, 0);
    grid->addWidget(replaceWith_, 1, 1);
    grid->addWidget(previous, 1, 2);
    auto* options = new QHBoxLayout;
    options->addWidget(wholeWords_);
    options->addWidget(matchCase_);
    grid->addLayout(options, 2, 1);
    grid->addWidget(replaceButton_, 2, 2);
    grid->addWidget(result_, 3, 1);
    grid->addWidget(replaceAllButton_, 3, 2);
    grid->addWidget(close, 4, 2);

    connect(next, &QPushButton::clicked, this, [this] { findNext(false); });
    connect(previous, &QPushButton::clicked, this, [this] { findNext(true); });
    connect(replaceButton_, &QPushButton::clicked, this, [this] { replace(); });
    connect(replaceAllButton_, &QPushButton::clicked, this, [this] { replaceAll(); });
    connect(close, &QPushButton::clicked, this, &QDialog::hide);
}

void ScriptFindDialog::open(bool replace) {
    // The same dialog serves Find (Ctrl+F) and Replace (Ctrl+H); only the replace row's visibility
    // differs.
    replaceLabel_->setVisible(replace);
    replaceWith_->setVisible(replace);
    replaceButton_->setVisible(replace);
    replaceAllButton_->setVisible(replace);
    const QString selected = edit_.textCursor().selectedText();
    // selectedText marks line breaks with ParagraphSeparator, so a selection over several lines is
    // not used as the search text.
    if (!selected.isEmpty() && !selected.contains(QChar::ParagraphSeparator))
        find_->setText(selected);
    result_->clear();
    show();
    raise();
    activateWindow();
    // In replace mode with something to find, focus goes to the replacement; otherwise to the
    // search text.
    QLineEdit* field = replace && !find_->text().isEmpty() ? replaceWith_ : find_;
    field->setFocus();
    field->selectAll();
}

bool ScriptFindDialog::findNext(bool backwards) {
    const QString text = find_->text();
    if (text.isEmpty())
        return false;
    const auto flags = flagsOf(backwards, wholeWords_->isChecked(), matchCase_->isChecked());
    QTextDocument* document = edit_.document();
    // A selected match sits at the cursor, so the search starting there moves past it rather than
    // finding it again.
    QTextCursor found = document->find(text, edit_.textCursor(), flags);
    if (found.isNull()) {
        // Round the end of the text to the other.
        QTextCursor from(document);
        if (backwards)
            from.movePosition(QTextCursor::End);
        found = document->find(text, from, flags);
    }
    if (found.isNull()) {
        // The cursor stays where it was.
        result_->setText("Not found");
        return false;
    }
    result_->clear();
    edit_.setTextCursor(found);
    edit_.ensureCursorVisible();
    return true;
}

// For example, with whole words on and "foo" selected inside "foobar", the search from its start
// skips it, so the selection does not match and is not replaced.
bool ScriptFindDialog::selectionMatches() const {
    const QTextCursor cursor = edit_.textCursor();
    if (!cursor.hasSelection())
        return false;
    // The same search from the selection's start must find the selection.
    QTextCursor from(edit_.document());
    from.setPosition(cursor.selectionStart());
    const QTextCursor found = edit_.document()->find(
        find_->text(), from, flagsOf(false, wholeWords_->isChecked(), matchCase_->isChecked()));
    return !found.isNull() && found.selectionStart() == cursor.selectionStart() &&
           found.selectionEnd() == cursor.selectionEnd();
}

bool ScriptFindDialog::replace() {
    if (find_->text().isEmpty())
        return false;
    // A selection that is not a match is left as it is, so the first click only selects the next
    // match and a second click replaces it.
    if (selectionMatches())
        edit_.textCursor().insertText(replaceWith_->text());
    // Moves on to the next match after the replacement, wrapping if needed.
    return findNext(false);
}

int ScriptFindDialog::replaceAll() {
    const QString text = find_->text();
    if (text.isEmpty())
        return 0;
    const auto flags = flagsOf(false, wholeWords_->isChecked(), matchCase_->isChecked());
    QTextDocument* document = edit_.document();
    // A separate cursor opens the edit block, grouping every replacement below into one undo step.
    QTextCursor edit(document);
    edit.beginEditBlock();
    int count = 0;
    QTextCursor from(document);
    // Starts at the text's start whatever the cursor position; each match is searched after the
    // previous replacement.
    for (;;) {
        QTextCursor found = document->find(text, from, flags);
        if (found.isNull())
            break;
        found.insertText(replaceWith_->text());
        from = found; // after the replacement: a replacement holding the text is not found again
        ++count;
    }
    edit.endEditBlock();
    // The result line shows, for example, "3 replaced", or "Not found" when nothing matched.
    result_->setText(count == 0 ? QString("Not found") : QString("%1 replaced").arg(count));
    return count;
}
