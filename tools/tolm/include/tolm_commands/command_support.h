#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/result.h"

// What every tolm command shares: exit codes, the one-line error format,
// number formatting. The libraries hand back their reasons (Result, Notices);
// tolm prints them and never writes debug.txt.

class ContentRoot;

namespace tolm {

constexpr int kExitOk = 0;
constexpr int kExitBadInput = 1; // a file is missing, unreadable, damaged or refused
constexpr int kExitUsage = 2;    // wrong arguments

// Writes "tolm: <subject>: <reason>" as one line to standard error. Control
// characters in the subject (a name) are shown as \xNN, as escapedText
// shows them; line breaks and other control characters in the reason as
// spaces.
void printError(const std::string& subject, const std::string& reason);
// Writes "tolm: warning: <subject>: <reason>" likewise.
void printWarning(const std::string& subject, const std::string& reason);

// text with every control character replaced by a space (one line of output).
std::string oneLine(const std::string& text);
// text from a file for standard output: control characters shown as \xNN, so
// that a name cannot move the cursor, clear the screen or start a new line.
std::string escapedText(const std::string& text);

// A path below the content root as a path relative to it (teif/t/a.bmp);
// other paths unchanged.
std::string pathBelowRoot(const ContentRoot& root, const std::string& path);

// Shortest text that reads back as the same double ("0.5", "1", "0.1").
std::string formatDouble(double value);

// Strict number parsing for arguments: the whole text must be the number.
bool parseInt32(const std::string& text, std::int32_t& value);
bool parseDouble(const std::string& text, double& value);
// Splits "a,b,c" at commas (no trimming).
std::vector<std::string> splitList(const std::string& text);

// A bare file name as the editor's file dialogs hand it on: not empty, at
// most 259 characters, no folder part, not "." or "..".
bool isBareFileName(const std::string& name);
// A command's argument naming a map or script file: kExitOk for a bare file
// name, else prints why and returns kExitUsage. folder is where the name
// points (temf, tesf).
int checkBareName(const std::string& name, const char* folder);

// Writes "tolm: usage: <text>" as one line to standard error; kExitUsage.
int usageError(const std::string& text);

// The files of the content root's folder whose names end in extension and
// have no other dot (the engine takes the extension from the first dot), by
// name, with the extension replaced by replacement when that is not empty.
std::vector<std::string> contentFiles(const ContentRoot& root, const char* folder,
                                      const std::string& extension, const std::string& replacement);

// An engine name (teif\forest\3_7.bmp) as a path relative to the content
// root for messages: teif/forest/3_7.bmp.
std::string shownName(const std::string& engineName);

// True when output names an existing file that is also one of inputs (links
// followed, so two names of one file count as the same), after printing
// "tolm: <output>: is also an input of this command (<input>); ...". Writing
// it would destroy what is being read.
bool outputIsAnInput(const std::string& output, const std::vector<std::string>& inputs);

// What went wrong with a file a load refused, for "<name> <text>": "does not
// exist", "cannot be read: permission denied"..., "cannot be read: damaged"
// when the reader gave no reason.
std::string unreadableText(const std::string& path, const Result& loaded);

} // namespace tolm
