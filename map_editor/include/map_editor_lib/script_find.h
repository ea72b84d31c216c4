#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// Find and replace over the script editor's text: next and previous (both
// wrap around the text's ends), whole words, case. Replace replaces the
// selected match and finds the next; Replace All replaces every match as one
// undo step. The result line says what happened ("Not found", "3 replaced").
class ScriptFindDialog : public QDialog {
public:
    ScriptFindDialog(QPlainTextEdit& edit, QWidget* parent);

    // Shows the dialog with the find field focused and its text selected;
    // replace also shows the replace field (Ctrl+H), else it is hidden (Ctrl+F).
    void open(bool replace);

    bool findNext(bool backwards = false);
    // Replaces the selection when it is a match, then finds the next one.
    bool replace();
    // Replaces every match; returns how many.
    int replaceAll();

    QLineEdit* findField() const { return find_; }
    QLineEdit* replaceField() const { return replaceWith_; }
    QCheckBox* wholeWords() const { return wholeWords_; }
    QCheckBox* matchCase() const { return matchCase_; }
    QLabel* result() const { return result_; }

private:
    bool selectionMatches() const;

    QPlainTextEdit& edit_;
    QLineEdit* find_ = nullptr;
    QLineEdit* replaceWith_ = nullptr;
    QLabel* replaceLabel_ = nullptr;
    QCheckBox* wholeWords_ = nullptr;
    QCheckBox* matchCase_ = nullptr;
    QPushButton* replaceButton_ = nullptr;
    QPushButton* replaceAllButton_ = nullptr;
    QLabel* result_ = nullptr;
};
