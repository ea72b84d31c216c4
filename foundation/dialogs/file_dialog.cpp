/*
 * Runs the programs' open and save dialogs on Qt's own (non-native) QFileDialog, with name filters
 * made from classic double-zero-terminated filter strings. prepareFileDialog must come first: it
 * resets the shared record g_dialog, and every later askOpenFileName or askSaveFileName reads its
 * filters and default extension through runDialog. runDialog reopens the dialog until the user
 * cancels, or picks a path that fits the callers' kPathSize buffers and, when opening a missing
 * file, agrees to create it; only then are the path and bare name copied out.
 */
#include "foundation_dialogs/file_dialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>

#include <cstring>

#include "foundation_gui/message_boxes.h"
#include "foundation/utilities.h"

namespace {

// The one dialog record of the program: reset by prepareFileDialog.
struct DialogRecord {
    // Set again by each runDialog call; filters and defaultExtension change only in
    // prepareFileDialog.
    QWidget* owner = nullptr;
    std::vector<FileFilter> filters;
    std::string defaultExtension;
};
DialogRecord g_dialog;

QStringList qtFilters() {
    QStringList list;
    for (const std::string& filter : toNameFilters(g_dialog.filters))
        list << QString::fromStdString(filter);
    return list;
}

// Runs the dialog; on acceptance fills path and name and returns 1.
int runDialog(QWidget* owner, char* path, char* name, bool save) {
    g_dialog.owner = owner;
    QFileDialog dialog(owner);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Open accepts a name that does not exist yet (after asking); save asks
    // before it overwrites.
    dialog.setFileMode(QFileDialog::AnyFile);
    if (save)
        dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    const QStringList filters = qtFilters();
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    if (!g_dialog.defaultExtension.empty())
        dialog.setDefaultSuffix(QString::fromStdString(g_dialog.defaultExtension));
    if (path != nullptr && path[0] != '\0')
        dialog.selectFile(QString::fromLocal8Bit(path));

    for (;;) {
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return 0;
        // The extension is added here too, so the length check and the copied buffers include it:
        // with default "temf", a typed "/maps/level" becomes "/maps/level.temf".
        const std::string chosen =
            applyDefaultExtension(dialog.selectedFiles().first().toLocal8Bit().toStdString(),
                                  g_dialog.defaultExtension.c_str());
        const std::string bare = fileNamePart(chosen.c_str());
        // kPathSize counts the terminating zero, so kPathSize - 1 characters is the longest path
        // that fits; the strcpy calls below rely on this check.
        if (chosen.size() >= kPathSize || bare.size() >= kPathSize) {
            // Does not fit the callers' buffers: said, and the dialog comes back.
            showErrorMessage(owner, tooLongPathText(chosen));
            continue;
        }
        // Only when opening: any answer but Yes reopens the dialog.
        if (!save && !QFileInfo::exists(QString::fromStdString(chosen))) {
            const auto answer = QMessageBox::question(
                owner, dialog.windowTitle(),
                QString("%1\nThis file does not exist.\nCreate the file?")
                    .arg(QFileInfo(QString::fromStdString(chosen)).fileName()));
            if (answer != QMessageBox::Yes)
                continue;
        }
        // The buffers are written only here, so a cancel leaves them as the caller passed them.
        std::strcpy(path, chosen.c_str());
        std::strcpy(name, bare.c_str());
        return 1;
    }
}

} // namespace

QString tooLongPathText(const std::string& path) {
    return QString("%1\nThis path is %2 characters long; the programs take paths of at most %3 "
                   "characters. Choose a shorter name or a folder with a shorter path.")
        .arg(shownName(path))
        .arg(path.size())
        .arg(kPathSize - 1);
}

// Walks the strings in pairs: "Maps\0*.temf;*.map\0\0" gives one entry, "Maps" with "*.temf" and
// "*.map". A null filter gives an empty list.
std::vector<FileFilter> parseFilterList(const char* filter) {
    std::vector<FileFilter> filters;
    if (filter == nullptr)
        return filters;
    const char* p = filter;
    while (*p != '\0') {
        FileFilter entry;
        entry.description = p;
        p += std::strlen(p) + 1;
        if (*p == '\0')
            break; // a description without pattern ends the list
        const std::string patterns = p;
        p += patterns.size() + 1;
        std::size_t start = 0;
        // Empty pieces are skipped, so "*.a;;*.b;" still yields only "*.a" and "*.b"; the loop
        // ends once start passes the size.
        while (start <= patterns.size()) {
            std::size_t end = patterns.find(';', start);
            if (end == std::string::npos)
                end = patterns.size();
            if (end > start)
                entry.patterns.push_back(patterns.substr(start, end - start));
            start = end + 1;
        }
        filters.push_back(entry);
    }
    return filters;
}

// "Images" with "*.png" and "*.bmp" becomes "Images (*.png *.bmp)"; a description that already
// holds '(' is used unchanged and its patterns are not added.
std::vector<std::string> toNameFilters(const std::vector<FileFilter>& filters) {
    std::vector<std::string> list;
    for (const FileFilter& filter : filters) {
        std::string joined;
        for (const std::string& pattern : filter.patterns)
            joined += (joined.empty() ? "" : " ") + pattern;
        // Descriptions often already show the pattern: "Maps (*.temf)".
        if (filter.description.find('(') != std::string::npos)
            list.push_back(filter.description);
        else
            list.push_back(filter.description + " (" + joined + ")");
    }
    return list;
}

// Only the file name part is checked, so a dot in a folder name does not count. Any dot in the
// name leaves the path as it is ("level.v2" stays). A leading dot of the default is dropped, so
// ".temf" and "temf" give the same result.
std::string applyDefaultExtension(const std::string& path, const char* defaultExtension) {
    if (defaultExtension == nullptr || defaultExtension[0] == '\0')
        return path;
    const char* name = fileNamePart(path.c_str());
    if (std::strchr(name, '.') != nullptr)
        return path;
    const char* extension = defaultExtension[0] == '.' ? defaultExtension + 1 : defaultExtension;
    return path + "." + extension;
}

// Starts from an empty record, so a null filter or defaultExtension clears what an earlier call
// set.
void prepareFileDialog(QWidget* owner, const char* filter, const char* defaultExtension) {
    g_dialog = DialogRecord{};
    g_dialog.owner = owner;
    g_dialog.filters = parseFilterList(filter);
    g_dialog.defaultExtension = defaultExtension == nullptr ? "" : defaultExtension;
}

int askOpenFileName(QWidget* owner, char* path, char* name) {
    return runDialog(owner, path, name, false);
}

int askSaveFileName(QWidget* owner, char* path, char* name) {
    return runDialog(owner, path, name, true);
}
