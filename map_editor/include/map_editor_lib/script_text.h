#pragma once

#include <QString>

#include <string>

class QObject;
class QTextDocument;

// The script's text as it is edited (a QTextDocument of lines) and as the
// script files keep it: CR LF lines, one byte a character (Latin-1), so that
// the files keep their bytes. The recovery snapshot keeps everything typed,
// as UTF-8 with CR LF lines.

// An empty text document a QPlainTextEdit can show.
QTextDocument* newScriptTextDocument(QObject* parent);

// The text as CR LF lines, each character one byte.
std::string scriptFileText(const QTextDocument& text);
// Replaces the text with CR LF lines (each CR LF pair ends a line; any
// other CR or LF is taken as the document takes it); the text then counts
// as unmodified, with no undo history.
void setScriptFileText(QTextDocument& text, const std::string& crlfText);
// The whole text as UTF-8 with CR LF lines, whatever it holds, and the text
// set back from it.
std::string scriptTextAsUtf8(const QTextDocument& text);
void setScriptTextFromUtf8(QTextDocument& text, const std::string& utf8);
// Empty when a script file can hold the text; otherwise why not, naming the
// first character it cannot hold and its line.
QString scriptTextProblem(const QTextDocument& text);
