/*
 * Keeps a most-recent-first list of absolute file paths, at most limit_ long and stored as a
 * string list under key_ in QSettings. load rebuilds the list from the settings. add and
 * removeMissing change it and save it straight back. show writes the list into the menu actions
 * numbered from firstId.
 */
#include "foundation_gui/recent_files.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QSettings>
#include <QStringList>

#include <algorithm>

#include "foundation_gui/command_menu.h"
#include "foundation_gui/message_boxes.h"

// Keeps the first copy of each entry, skips empty entries and stops at limit_, so an edited
// settings list cannot exceed the cap.
void RecentFiles::load(const QSettings& settings) {
    files_.clear();
    for (const QString& file : settings.value(key_).toStringList())
        if (!file.isEmpty() && files_.size() < limit_ &&
            std::find(files_.begin(), files_.end(), file.toStdString()) == files_.end())
            files_.push_back(file.toStdString());
}

void RecentFiles::save(QSettings& settings) const {
    QStringList list;
    for (const std::string& file : files_)
        list << QString::fromStdString(file);
    settings.setValue(key_, list);
}

// Moves a path to the front. For example, [a, b, c] with a limit of 3 becomes [c, a, b] on add(c),
// and [d, c, a] on a later add(d).
void RecentFiles::add(const std::string& path, QSettings& settings) {
    const std::string absolute =
        QFileInfo(QString::fromStdString(path)).absoluteFilePath().toStdString();
    std::erase(files_, absolute);
    files_.insert(files_.begin(), absolute);
    if (files_.size() > limit_)
        files_.resize(limit_);
    save(settings);
}

// False for folders as well as for missing paths.
bool RecentFiles::exists(const std::string& path) {
    return QFileInfo(QString::fromStdString(path)).isFile();
}

// Returns how many entries were dropped; it saves even when none were.
std::size_t RecentFiles::removeMissing(QSettings& settings) {
    const std::size_t removed = std::erase_if(files_, [](const std::string& file) {
        return !exists(file);
    });
    save(settings);
    return removed;
}

void RecentFiles::show(const CommandMenu& menu, int firstId, const std::string& root,
                       const QString& popupText, bool markMissing,
                       const QString& missingSuffix) const {
    // Goes over all limit_ slots, so slots beyond the list are hidden. Ids that have no action are
    // skipped.
    for (std::size_t i = 0; i < limit_; ++i) {
        QAction* item = menu.action(firstId + int(i));
        if (item == nullptr)
            continue;
        const bool used = i < files_.size();
        item->setVisible(used);
        if (!used)
            continue;
        // Named from the content root when it lies there.
        std::string shown = files_[i];
        // The root is cut only at a '/' boundary. With root "/c/work", "/c/work/temf/a.temf" shows
        // as "temf/a.temf", but "/c/workx/a" is left whole.
        if (!root.empty() && shown.size() > root.size() + 1 &&
            shown.compare(0, root.size(), root) == 0 && shown[root.size()] == '/')
            shown.erase(0, root.size() + 1);
        QString text = shownName(shown);
        // A single '&' would mark a shortcut key; the number's "&1", "&2", and so on are meant as
        // the shortcut keys.
        text.replace("&", "&&");
        if (markMissing && !exists(files_[i]))
            text += missingSuffix;
        item->setText(QString("&%1 %2").arg(i + 1).arg(text));
    }
    // The submenu is greyed out while the list is empty.
    if (QMenu* popup = menu.popup(popupText))
        popup->menuAction()->setEnabled(!files_.empty());
}
