#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <QString>

class QWidget;

// The programs' open and save file dialogs. One dialog record per program,
// reset by prepareFileDialog and filled per call by askOpenFileName and
// askSaveFileName.
//
// filter is the classic double-zero-terminated list: description, pattern,
// description, pattern, ..., each zero-terminated, ended by an extra zero.
// Patterns may hold several globs separated by ';'.

void prepareFileDialog(QWidget* owner, const char* filter, const char* defaultExtension);
// Path buffer (260) pre-fills the dialog; on success it holds the full path and
// name (260) the bare file name. A chosen path of 260 characters or more does
// not fit: a box says so (tooLongPathText) and the dialog opens again. A name that does not exist
// may be chosen (the dialog does not insist on an existing file). Returns nonzero when a file was
// chosen, 0 when cancelled; the buffers are then unchanged.
int askOpenFileName(QWidget* owner, char* path, char* name);
// Same for saving; the dialog asks before overwriting an existing file.
int askSaveFileName(QWidget* owner, char* path, char* name);

// The box text for a chosen path too long to be used.
QString tooLongPathText(const std::string& path);

// Plain helpers behind the dialogs, usable without a window.
struct FileFilter {
    std::string description;
    std::vector<std::string> patterns;
};
std::vector<FileFilter> parseFilterList(const char* filter);
// "Description (*.a *.b)" strings as a Qt name-filter list.
std::vector<std::string> toNameFilters(const std::vector<FileFilter>& filters);
// The chosen path with the default extension added when it has none.
std::string applyDefaultExtension(const std::string& path, const char* defaultExtension);
