#pragma once

#include <QString>
#include <QStringList>

#include <string_view>

class QWidget;

// Message boxes of the programs. The caption is the application's name
// unless one is given.

enum class SaveChangesAnswer { save, discard, cancel };

// "question" with the buttons Save, Discard and Cancel (Save is the default,
// Escape answers Cancel). Modal to parent.
SaveChangesAnswer askSaveChanges(QWidget* parent, const QString& question);

// An error the person must see (a file that failed to load or save, ...):
// a warning box with an OK button.
void showErrorMessage(QWidget* parent, const QString& text);

// How many entries of a list the box itself shows.
constexpr int kListedInBox = 5;

// An error about many files: a warning box with text, then the first
// kListedInBox entries one a line and "... and N more (see the details)";
// every entry is in the box's scrollable details area, so the box never grows
// past the screen whatever the list holds. Entries are shown as given (pass
// names through shownName).
void showErrorList(QWidget* parent, const QString& text, const QStringList& entries);
// The text showErrorList puts in the box itself (tests compare it).
QString listedErrorText(const QString& text, const QStringList& entries);

// A plain information box with an OK button.
void showMessage(QWidget* parent, const QString& text);

// A file name or path as a box shows it: UTF-8 decoded; control characters
// and bytes that are not UTF-8 written as \xNN, line separators and the
// marks that reorder text as \uNNNN (a backslash itself stays, as
// in the engine's names), so that a hostile name can neither break the box's
// lines nor hide its bytes.
QString shownName(std::string_view bytes);
