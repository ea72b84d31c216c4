/*
 * A plain-text editor for script code with syntax colouring, a line-number gutter with fault
 * markers, word completion and indent-aware editing. The Highlighter colours each line from the
 * ScriptWords table and stores a word kind as the block's user state. kindOfLine reads that state
 * back for the partner highlighting in updateSelections and for the extra indent in
 * newLineWithIndent. ScriptGutter is a child widget laid over the left viewport margin that
 * gutterWidth reserves; the editor paints it and scrolls it through updateRequest. Marks are held
 * as text cursors on their blocks, so they move with edits, and an edit on a marked line calls
 * onMarkedLineEdited.
 */
#include "map_editor_lib/script_code_edit.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTextBlock>
#include <QToolTip>

#include <algorithm>

namespace {

// Colours of the parts of a line and of the marks.
const QColor kCommentColour(0x60, 0x80, 0x60);
const QColor kCommandColour(0x10, 0x30, 0xa0);
const QColor kBlockColour(0x80, 0x10, 0x80);
const QColor kConditionColour(0x00, 0x70, 0x80);
const QColor kNumberColour(0xa0, 0x50, 0x00);
const QColor kStringColour(0xa0, 0x10, 0x10);
const QColor kCurrentLineColour(0xf2, 0xf2, 0xe6);
const QColor kPartnerColour(0xc8, 0xe0, 0xff);
// Fault colours come in two pairs, a line background and a gutter marker each; markKind_ picks the
// compiled or the checked pair.
const QColor kCompiledFaultLine(0xff, 0xc8, 0xc8);
const QColor kCompiledFaultMarker(0xd0, 0x00, 0x00);
const QColor kCheckedFaultLine(0xff, 0xee, 0xd8);
const QColor kCheckedFaultMarker(0xe0, 0xa0, 0x40);
const QColor kGutterColour(0xee, 0xee, 0xee);
const QColor kGutterText(0x80, 0x80, 0x80);

// Width in pixels of the gutter's marker column left of the numbers; markers are drawn at most 2
// pixels narrower.
constexpr int kMarkerWidth = 10;

} // namespace

// Colours each line from the table's words; keeps the leading word's kind as
// the line's state, for the partner search.
class ScriptCodeEdit::Highlighter : public QSyntaxHighlighter {
public:
    // Formats are built once; command, block and condition words are bold and comments italic.
    Highlighter(QTextDocument* document, const ScriptWords& words)
        : QSyntaxHighlighter(document), words_(words) {
        auto format = [](const QColor& colour, bool bold = false, bool italic = false) {
            QTextCharFormat f;
            f.setForeground(colour);
            if (bold)
                f.setFontWeight(QFont::Bold);
            f.setFontItalic(italic);
            return f;
        };
        comment_ = format(kCommentColour, false, true);
        command_ = format(kCommandColour, true);
        block_ = format(kBlockColour, true);
        condition_ = format(kConditionColour, true);
        number_ = format(kNumberColour);
        string_ = format(kStringColour);
    }

protected:
    void highlightBlock(const QString& text) override {
        // toLatin1 gives one byte per QChar, so span starts and lengths can go to setFormat
        // unchanged.
        const QByteArray bytes = text.toLatin1();
        const std::string_view line(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        WordKind lineKind = WordKind::none;
        for (const LineSpan& span : lineSpans(line, words_)) {
            const QTextCharFormat* format = &number_;
            switch (span.kind) {
            case SpanKind::comment:
                format = &comment_;
                break;
            case SpanKind::number:
                format = &number_;
                break;
            case SpanKind::string:
                format = &string_;
                break;
            case SpanKind::word:
                // When a line holds several word spans, the kind of the last one is the one
                // stored.
                lineKind = span.word;
                // Commands get the command format, both block words the block format, and every
                // other word kind the condition format.
                format = span.word == WordKind::command ? &command_
                         : span.word == WordKind::blockOpen || span.word == WordKind::blockClose
                             ? &block_
                             : &condition_;
                break;
            }
            setFormat(span.start, span.length, *format);
        }
        // A line without word spans stores none; kindOfLine reads this state back.
        setCurrentBlockState(static_cast<int>(lineKind));
    }

private:
    const ScriptWords& words_;
    QTextCharFormat comment_, command_, block_, condition_, number_, string_;
};

// The line numbers and fault markers left of the text.
class ScriptGutter : public QWidget {
public:
    explicit ScriptGutter(ScriptCodeEdit* edit) : QWidget(edit), edit_(edit) {
        setObjectName("scriptGutter");
    }
    QSize sizeHint() const override { return QSize(edit_->gutterWidth(), 0); }

protected:
    void paintEvent(QPaintEvent* event) override { edit_->paintGutter(event); }
    bool event(QEvent* event) override {
        if (event->type() == QEvent::ToolTip) {
            // A marker's message under the pointer.
            auto* help = static_cast<QHelpEvent*>(event);
            // Only the pointer's height matters: the first mark on the block at that height
            // supplies the tooltip. With no mark there, any tooltip is hidden, and the event is
            // still taken.
            const QTextCursor cursor = edit_->cursorForPosition(QPoint(0, help->pos().y()));
            const int line = cursor.blockNumber();
            for (const auto& mark : edit_->marks_)
                if (mark.at.blockNumber() == line) {
                    QToolTip::showText(help->globalPos(), mark.message, this);
                    return true;
                }
            QToolTip::hideText();
            return true;
        }
        return QWidget::event(event);
    }

private:
    ScriptCodeEdit* edit_;
};

ScriptCodeEdit::ScriptCodeEdit(QWidget* parent) : QPlainTextEdit(parent) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    setFont(font);
    // Tab stops are kIndent space widths apart, so a tab lines up with kIndent spaces in the
    // fixed-pitch font.
    setTabStopDistance(QFontMetricsF(font).horizontalAdvance(QLatin1Char(' ')) * kIndent);

    gutter_ = new ScriptGutter(this);
    // The highlighter holds a reference to words_, so setWords can replace the table and recolour
    // in place.
    highlighter_ = new Highlighter(document(), words_);

    // Items come from completionModel_, which setWords fills; matching is case-insensitive by
    // prefix and keeps the table's order.
    completionModel_ = new QStandardItemModel(this);
    completer_ = new QCompleter(completionModel_, this);
    completer_->setWidget(this);
    completer_->setCompletionMode(QCompleter::PopupCompletion);
    completer_->setCaseSensitivity(Qt::CaseInsensitive);
    completer_->setCompletionRole(Qt::EditRole);
    completer_->setModelSorting(QCompleter::UnsortedModel);
    completer_->setFilterMode(Qt::MatchStartsWith);
    completer_->setMaxVisibleItems(10);
    connect(completer_, qOverload<const QString&>(&QCompleter::activated), this,
            [this](const QString& word) { insertCompletion(word); });
    // Highlighting a popup row shows that word's argument hint, which is stored as the item's
    // tooltip.
    connect(completer_, qOverload<const QModelIndex&>(&QCompleter::highlighted), this,
            [this](const QModelIndex& index) {
                hint_ = index.data(Qt::ToolTipRole).toString();
                QToolTip::showText(mapToGlobal(cursorRect().bottomRight()), hint_, this);
            });

    // More lines can need more digits, so the left margin is reset to the gutter width whenever
    // the line count changes.
    connect(this, &QPlainTextEdit::blockCountChanged, this,
            [this] { setViewportMargins(gutterWidth(), 0, 0, 0); });
    // A scroll of dy pixels scrolls the gutter by the same amount; any other update repaints only
    // the matching strip of the gutter.
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& rect, int dy) {
        if (dy != 0)
            gutter_->scroll(0, dy);
        else
            gutter_->update(0, rect.y(), gutter_->width(), rect.height());
    });
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] { updateSelections(); });
    // Only the block holding the change's start is checked, so a change that spans several lines
    // counts only when it starts on a marked line. The callback runs at most once per change.
    connect(document(), &QTextDocument::contentsChange, this, [this](int position, int, int) {
        if (marks_.empty() || !onMarkedLineEdited)
            return;
        const int line = document()->findBlock(position).blockNumber();
        for (const HeldMark& mark : marks_)
            if (mark.at.blockNumber() == line) {
                onMarkedLineEdited();
                return;
            }
    });
    setViewportMargins(gutterWidth(), 0, 0, 0);
    updateSelections();
}

ScriptCodeEdit::~ScriptCodeEdit() = default;

// Each word becomes one completion item whose tooltip is the word, a space and its arguments, or
// just the word when it has none. The whole document is then recoloured, since word kinds may have
// changed.
void ScriptCodeEdit::setWords(const ScriptWords& words) {
    words_ = words;
    completionModel_->clear();
    for (const ScriptWord& entry : words_.all()) {
        auto* item = new QStandardItem(QString::fromLatin1(entry.word.c_str()));
        item->setToolTip(QString::fromLatin1(
            (entry.word + (entry.arguments.empty() ? "" : " ") + entry.arguments).c_str()));
        completionModel_->appendRow(item);
    }
    highlighter_->rehighlight();
    updateSelections();
}

// digits is the number of decimal digits in the line count, at least 3; 1234 lines give 4. The
// width is the marker column, 6 pixels of padding and that many widths of the digit 9.
int ScriptCodeEdit::gutterWidth() const {
    int digits = 1;
    for (int lines = std::max(1, blockCount()); lines >= 10; lines /= 10)
        ++digits;
    digits = std::max(digits, 3);
    return kMarkerWidth + 6 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * digits;
}

void ScriptCodeEdit::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    const QRect contents = contentsRect();
    // The gutter is placed by hand over the left margin of the contents rect, at full height.
    gutter_->setGeometry(QRect(contents.left(), contents.top(), gutterWidth(), contents.height()));
}

// Walks the blocks from the first visible one, tracking each block's top and bottom in viewport
// coordinates, and stops once a block starts below the area to repaint. Each visible line gets its
// marker if marked and its 1-based number, bold and black on the caret's line.
void ScriptCodeEdit::paintGutter(QPaintEvent* event) {
    QPainter painter(gutter_);
    painter.fillRect(event->rect(), kGutterColour);
    QFont numbers = font();
    const int current = textCursor().blockNumber();
    QTextBlock block = firstVisibleBlock();
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    int bottom = top + qRound(blockBoundingRect(block).height());
    const int lineHeight = fontMetrics().height();
    std::vector<int> marked = markedLines();
    const QColor marker =
        markKind_ == FaultMark::compiled ? kCompiledFaultMarker : kCheckedFaultMarker;
    while (block.isValid() && top <= event->rect().bottom()) {
        if (block.isVisible() && bottom >= event->rect().top()) {
            const int line = block.blockNumber();
            if (std::find(marked.begin(), marked.end(), line) != marked.end()) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(marker);
                // The marker is a circle centred in the block's first line height.
                const int size = std::min(kMarkerWidth - 2, lineHeight - 2);
                painter.drawEllipse(2, top + (lineHeight - size) / 2, size, size);
            }
            numbers.setBold(line == current);
            painter.setFont(numbers);
            painter.setPen(line == current ? Qt::black : kGutterText);
            painter.drawText(kMarkerWidth, top, gutter_->width() - kMarkerWidth - 4, lineHeight,
                             Qt::AlignRight, QString::number(line + 1));
        }
        block = block.next();
        top = bottom;
        bottom = top + qRound(blockBoundingRect(block).height());
    }
}

// A block never highlighted has user state -1, which is read as none.
WordKind ScriptCodeEdit::kindOfLine(int line) const {
    const int state = document()->findBlockByNumber(line).userState();
    return state < 0 ? WordKind::none : static_cast<WordKind>(state);
}

// Rebuilds every extra selection at once, since setExtraSelections replaces the whole list: the
// caret's line, each marked line, then the leading words of the caret's line and its partner
// lines.
void ScriptCodeEdit::updateSelections() {
    QList<QTextEdit::ExtraSelection> selections;
    auto lineSelection = [&](const QTextCursor& at, const QColor& colour) {
        QTextEdit::ExtraSelection selection;
        selection.format.setBackground(colour);
        selection.format.setProperty(QTextFormat::FullWidthSelection, true);
        selection.cursor = at;
        selection.cursor.clearSelection();
        selections.append(selection);
    };
    lineSelection(textCursor(), kCurrentLineColour);
    const QColor faultColour =
        markKind_ == FaultMark::compiled ? kCompiledFaultLine : kCheckedFaultLine;
    for (const HeldMark& mark : marks_)
        lineSelection(mark.at, faultColour);

    const int line = textCursor().blockNumber();
    // partnerLines gets the kind of any line through kindOfLine, which reads the highlighter's
    // stored state.
    partners_ = ::partnerLines(line, blockCount(), [this](int l) { return kindOfLine(l); });
    if (!partners_.empty()) {
        // The block words themselves, on the caret's line and its partners.
        auto wordSelection = [&](int l) {
            const QTextBlock block = document()->findBlockByNumber(l);
            const QByteArray bytes = block.text().toLatin1();
            // leadingWord gives a start and length in the Latin-1 bytes, which equal positions in
            // the block.
            const auto [start, length] =
                leadingWord(std::string_view(bytes.constData(), std::size_t(bytes.size())));
            QTextEdit::ExtraSelection selection;
            selection.format.setBackground(kPartnerColour);
            selection.cursor = QTextCursor(block);
            selection.cursor.setPosition(block.position() + start);
            selection.cursor.setPosition(block.position() + start + length,
                                         QTextCursor::KeepAnchor);
            selections.append(selection);
        };
        wordSelection(line);
        for (int partner : partners_)
            wordSelection(partner);
    }
    setExtraSelections(selections);
    gutter_->update();
}

// Each mark is tied to a cursor on its line's block so it follows later edits; a mark whose line
// does not exist is dropped.
void ScriptCodeEdit::setMarks(const std::vector<Mark>& marks, FaultMark how) {
    marks_.clear();
    markKind_ = how;
    for (const Mark& mark : marks) {
        const QTextBlock block = document()->findBlockByNumber(mark.line);
        if (!block.isValid())
            continue;
        marks_.push_back({QTextCursor(block), mark.message});
    }
    updateSelections();
}

std::vector<int> ScriptCodeEdit::markedLines() const {
    std::vector<int> lines;
    for (const HeldMark& mark : marks_)
        lines.push_back(mark.at.blockNumber());
    return lines;
}

// A line out of range is clamped to the first or last line. The view is centred only when the
// caret lands outside the viewport.
void ScriptCodeEdit::goToLine(int line) {
    const QTextBlock block =
        document()->findBlockByNumber(std::clamp(line, 0, std::max(0, blockCount() - 1)));
    QTextCursor cursor(block);
    setTextCursor(cursor);
    const QRect shown = viewport()->rect();
    if (!shown.contains(cursorRect()))
        centerCursor();
    ensureCursorVisible();
}

void ScriptCodeEdit::complete() {
    QTextCursor cursor = textCursor();
    const QString lineText = cursor.block().text();
    // The prefix is the run of letters and underscores just before the caret.
    int start = cursor.positionInBlock();
    while (start > 0 && (lineText.at(start - 1).isLetter() || lineText.at(start - 1) == '_'))
        --start;
    const QString prefix = lineText.mid(start, cursor.positionInBlock() - start);
    completer_->setCompletionPrefix(prefix);
    // A word typed out in full, with nothing longer to offer, needs no popup
    // (Return then ends the line).
    const bool complete =
        completer_->completionCount() == 1 && completer_->currentCompletion() == prefix;
    if (completer_->completionCount() == 0 || complete) {
        completer_->popup()->hide();
        return;
    }
    // The first entry is preselected, and the popup is as wide as its widest entry plus a scroll
    // bar.
    completer_->popup()->setCurrentIndex(completer_->completionModel()->index(0, 0));
    QRect rect = cursorRect();
    rect.setWidth(completer_->popup()->sizeHintForColumn(0) +
                  completer_->popup()->verticalScrollBar()->sizeHint().width());
    completer_->complete(rect);
}

// Replaces the same run of letters and underscores before the caret that complete used as the
// prefix, then shows the argument hint when the table knows the word.
void ScriptCodeEdit::insertCompletion(const QString& word) {
    QTextCursor cursor = textCursor();
    const QString lineText = cursor.block().text();
    int start = cursor.positionInBlock();
    while (start > 0 && (lineText.at(start - 1).isLetter() || lineText.at(start - 1) == '_'))
        --start;
    cursor.setPosition(cursor.block().position() + start, QTextCursor::KeepAnchor);
    cursor.insertText(word);
    setTextCursor(cursor);
    const QByteArray bytes = word.toLatin1();
    if (const ScriptWord* entry =
            words_.find(std::string_view(bytes.constData(), std::size_t(bytes.size())))) {
        hint_ = QString::fromLatin1(
            (entry->word + (entry->arguments.empty() ? "" : " ") + entry->arguments).c_str());
        QToolTip::showText(mapToGlobal(cursorRect().bottomRight()), hint_, this);
    }
}

// With outwards false, kIndent spaces go at the start of each line touched; with outwards true,
// one leading tab or up to kIndent leading spaces are removed. All the edits form one undo step.
void ScriptCodeEdit::indentSelection(bool outwards) {
    QTextCursor cursor = textCursor();
    const int first = document()->findBlock(cursor.selectionStart()).blockNumber();
    QTextBlock lastBlock = document()->findBlock(cursor.selectionEnd());
    // A selection ending at a line's start leaves that line alone.
    if (cursor.hasSelection() && lastBlock.position() == cursor.selectionEnd() &&
        lastBlock.blockNumber() > first)
        lastBlock = lastBlock.previous();
    const int last = lastBlock.blockNumber();
    QTextCursor edit(document());
    edit.beginEditBlock();
    for (int line = first; line <= last; ++line) {
        // Each block is looked up by number on each pass, since its position shifts as earlier
        // lines gain or lose characters.
        const QTextBlock block = document()->findBlockByNumber(line);
        edit.setPosition(block.position());
        if (!outwards) {
            edit.insertText(QString(kIndent, QLatin1Char(' ')));
            continue;
        }
        const QString text = block.text();
        int remove = 0;
        if (!text.isEmpty() && text.at(0) == QLatin1Char('\t'))
            remove = 1;
        else
            while (remove < kIndent && remove < text.size() && text.at(remove) == QLatin1Char(' '))
                ++remove;
        edit.setPosition(block.position() + remove, QTextCursor::KeepAnchor);
        edit.removeSelectedText();
    }
    edit.endEditBlock();
    // The whole lines stay selected.
    QTextCursor selection(document());
    selection.setPosition(document()->findBlockByNumber(first).position());
    const QTextBlock end = document()->findBlockByNumber(last);
    // end.length() - 1 leaves out the block's separator, so the selection ends at the end of the
    // last line.
    selection.setPosition(end.position() + end.length() - 1, QTextCursor::KeepAnchor);
    setTextCursor(selection);
}

// The new line copies the current line's leading blanks, cut at the caret if the caret is inside
// them. After a blockOpen, conditionOpen or conditionMiddle line with the caret past its blanks,
// kIndent more spaces follow: a line indented by two spaces gives two plus kIndent.
void ScriptCodeEdit::newLineWithIndent() {
    QTextCursor cursor = textCursor();
    const QString text = cursor.block().text();
    int blanks = 0;
    while (blanks < text.size() && (text.at(blanks) == ' ' || text.at(blanks) == '\t'))
        ++blanks;
    QString indent = text.left(std::min(blanks, cursor.positionInBlock()));
    const WordKind kind = kindOfLine(cursor.blockNumber());
    if (cursor.positionInBlock() >= blanks &&
        (kind == WordKind::blockOpen || kind == WordKind::conditionOpen ||
         kind == WordKind::conditionMiddle))
        indent += QString(kIndent, QLatin1Char(' '));
    cursor.beginEditBlock();
    cursor.insertText(QStringLiteral("\n") + indent);
    cursor.endEditBlock();
    setTextCursor(cursor);
}

void ScriptCodeEdit::keyPressEvent(QKeyEvent* event) {
    // Read before any handling, so it tells whether the popup was open when the key arrived.
    const bool popupShown = completer_->popup()->isVisible();
    if (popupShown) {
        switch (event->key()) {
        case Qt::Key_Enter:
        case Qt::Key_Return:
        case Qt::Key_Escape:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            event->ignore(); // the popup takes them
            return;
        default:
            break;
        }
    }
    const bool control = (event->modifiers() & Qt::ControlModifier) != 0;
    if (control && event->key() == Qt::Key_Space) {
        complete();
        return;
    }
    // Tab indents only when the selection spans more than one line; otherwise it reaches the base
    // editor and is typed.
    const bool linesSelected =
        textCursor().hasSelection() && document()->findBlock(textCursor().selectionStart()) !=
                                           document()->findBlock(textCursor().selectionEnd());
    if (event->key() == Qt::Key_Backtab ||
        (event->key() == Qt::Key_Tab && (event->modifiers() & Qt::ShiftModifier) != 0)) {
        indentSelection(true);
        return;
    }
    if (event->key() == Qt::Key_Tab && event->modifiers() == Qt::NoModifier && linesSelected) {
        indentSelection(false);
        return;
    }
    // Return or Enter with no modifier except the keypad goes to newLineWithIndent; Shift+Return
    // and the like fall through to the base editor.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        newLineWithIndent();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);

    // Two letters of a line's leading word offer the words that start so.
    const QString typed = event->text();
    // After a key that is not a letter or underscore, an open popup is hidden if the key typed
    // text, and refreshed if it typed none, such as Backspace.
    if (typed.isEmpty() || !(typed.at(0).isLetter() || typed.at(0) == '_')) {
        if (popupShown && !typed.isEmpty())
            completer_->popup()->hide();
        else if (popupShown)
            complete(); // Backspace and the like: the prefix changed
        return;
    }
    const QTextCursor cursor = textCursor();
    const QString before = cursor.block().text().left(cursor.positionInBlock());
    const QString trimmed = before.trimmed();
    // The popup opens only while the text before the caret, ignoring blanks, is a single run of at
    // least two letters or underscores. For two spaces then ab it opens; for x, a space, then ab
    // it does not.
    bool onlyWord = trimmed.size() >= 2;
    for (QChar c : trimmed)
        onlyWord = onlyWord && (c.isLetter() || c == '_');
    if (onlyWord && before.endsWith(trimmed))
        complete();
    else if (popupShown)
        completer_->popup()->hide();
}
