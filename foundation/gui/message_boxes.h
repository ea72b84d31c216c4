#pragma once

#include <QString>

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

// A plain information box with an OK button.
void showMessage(QWidget* parent, const QString& text);
