#pragma once

#include <QPlainTextEdit>
#include <QSyntaxHighlighter>
#include <QTextCursor>

#include <functional>
#include <memory>
#include <vector>

#include "script/script_words.h"

class QCompleter;
class QStandardItemModel;

// How a marked line was found faulty: by an explicit compile, or by the check
// while typing (shown in a quieter colour).
enum class FaultMark { compiled, checked };

// The script's edit control as a code editor: line numbers in a gutter, the
// current line shown, a monospaced font, the table's words highlighted,
// faulty lines marked, the partners of a block word shown, completion of the
// table's words, auto-indent and Tab/Shift+Tab over a selection. Each line's
// characters are bytes of the script (one byte a character).
class ScriptCodeEdit : public QPlainTextEdit {
public:
    explicit ScriptCodeEdit(QWidget* parent);
    ~ScriptCodeEdit() override;

    // The table whose words are highlighted and completed; rehighlights.
    void setWords(const ScriptWords& words);
    const ScriptWords& words() const { return words_; }

    struct Mark {
        int line = 0; // 0-based
        QString message;
    };
    // Replaces the marked lines (0-based line numbers; out of range ones are
    // dropped). The marks follow their lines through later edits.
    void setMarks(const std::vector<Mark>& marks, FaultMark how);
    void clearMarks() { setMarks({}, FaultMark::checked); }
    // The marked lines now, 0-based, in the order given.
    std::vector<int> markedLines() const;
    FaultMark markKind() const { return markKind_; }
    // Moves the cursor to the start of line (0-based, kept in range) and
    // scrolls it into view, centred when it was out of sight.
    void goToLine(int line);
    // The lines shown with the line under the cursor as its partners.
    const std::vector<int>& partnerLines() const { return partners_; }

    QCompleter* completer() const { return completer_; }
    // Offers the table's words for the word before the cursor (any length).
    void complete();
    // The argument hint shown last: the word and its arguments.
    const QString& hint() const { return hint_; }

    // The gutter's width for the document's line count, in pixels.
    int gutterWidth() const;
    QWidget* gutter() const { return gutter_; }
    // Called after each edit that touched a marked line.
    std::function<void()> onMarkedLineEdited;

    static constexpr int kIndent = 4;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class ScriptGutter;
    void paintGutter(QPaintEvent* event);
    void updateSelections();
    void insertCompletion(const QString& word);
    void indentSelection(bool outwards);
    void newLineWithIndent();
    // The leading word's kind of a line (0-based), from the highlighter's
    // block state.
    WordKind kindOfLine(int line) const;

    QWidget* gutter_ = nullptr;
    class Highlighter;
    Highlighter* highlighter_ = nullptr;
    ScriptWords words_;
    QCompleter* completer_ = nullptr;
    QStandardItemModel* completionModel_ = nullptr;
    QString hint_;
    struct HeldMark {
        QTextCursor at; // follows its line through edits
        QString message;
    };
    std::vector<HeldMark> marks_;
    FaultMark markKind_ = FaultMark::checked;
    std::vector<int> partners_;
};
