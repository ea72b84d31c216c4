/*
 * Reports when a fixed set of files changes or disappears, using QFileSystemWatcher notices as
 * triggers and stat stamps as the test. Each notice restarts a single-shot settle timer. When the
 * timer fires, check compares every path's fresh stamp of mtime, size, inode and device with the
 * stored one, then reports gone and changed paths through onGone and onChanged. follow adds files
 * that exist, and their folders, that the watcher lacks; it runs after watch and after each check.
 * remember and rememberAll store fresh stamps, so a later check sees no change for those paths.
 */
#include "foundation_gui/file_watch.h"

#include <QFileInfo>
#include <QStringList>

#include <sys/stat.h>

#include <set>

FileWatch::FileWatch(QObject* parent) : QObject(parent), watcher_(this) {
    settle_.setSingleShot(true);
    settle_.setInterval(kSettleMs);
    connect(&settle_, &QTimer::timeout, this, [this] { check(); });
    // Every notice starts the quiet time again.
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, [this] { settle_.start(); });
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { settle_.start(); });
}

FileWatch::Stamp FileWatch::stampOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return {};
    Stamp stamp;
    // Nanosecond modification time: 5 s and 250 ns give 5000000250.
    stamp.modified = std::int64_t(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    stamp.size = std::int64_t(info.st_size);
    stamp.inode = std::uint64_t(info.st_ino);
    stamp.device = std::uint64_t(info.st_dev);
    return stamp;
}

void FileWatch::watch(const std::vector<std::string>& paths) {
    // Stopping the timer keeps a pending check from running against the new set before it is
    // stamped.
    settle_.stop();
    if (!watcher_.files().isEmpty())
        watcher_.removePaths(watcher_.files());
    if (!watcher_.directories().isEmpty())
        watcher_.removePaths(watcher_.directories());
    paths_ = paths;
    seen_.clear();
    for (const std::string& path : paths_)
        seen_[path] = stampOf(path);
    follow();
}

void FileWatch::follow() {
    // The files that exist and their folders (a file replaced by a rename
    // is a new file: the watcher has dropped the old one; a folder shows
    // files coming and going).
    QStringList files, folders;
    const QStringList watchedFiles = watcher_.files();
    const QStringList watchedFolders = watcher_.directories();
    std::set<QString> known(watchedFiles.begin(), watchedFiles.end());
    std::set<QString> knownFolders(watchedFolders.begin(), watchedFolders.end());
    for (const std::string& path : paths_) {
        const QString file = QString::fromStdString(path);
        // Only existing files can be added to the watcher. A missing file that appears shows up as
        // a folder notice, and the follow call after that check adds it.
        if (!known.contains(file) && QFileInfo::exists(file))
            files << file;
        const QString folder = QFileInfo(file).absolutePath();
        // knownFolders also removes duplicates among folders shared by several paths in this pass.
        if (!knownFolders.contains(folder)) {
            knownFolders.insert(folder);
            folders << folder;
        }
    }
    if (!files.isEmpty())
        watcher_.addPaths(files);
    if (!folders.isEmpty())
        watcher_.addPaths(folders);
}

void FileWatch::remember(const std::string& path) {
    if (seen_.contains(path))
        seen_[path] = stampOf(path);
}

void FileWatch::rememberAll() {
    for (auto& [path, stamp] : seen_)
        stamp = stampOf(path);
}

void FileWatch::check() {
    settle_.stop();
    std::vector<std::string> changed;
    std::vector<std::string> gone;
    for (const std::string& path : paths_) {
        const Stamp now = stampOf(path);
        Stamp& seen = seen_[path];
        if (now == seen)
            continue;
        seen = now;
        // Gone: nothing to take until it is back.
        if (now != Stamp{})
            changed.push_back(path);
        else
            gone.push_back(path);
    }
    // Re-adding runs before the callbacks, so files that came back or were replaced are watched
    // again.
    follow();
    // Gone paths are reported before changed ones, and each callback fires only with a non-empty
    // list.
    if (!gone.empty() && onGone)
        onGone(gone);
    if (!changed.empty() && onChanged)
        onChanged(changed);
}
