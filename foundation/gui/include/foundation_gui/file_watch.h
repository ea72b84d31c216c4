#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// Notices files that another program changed: a bitmap repainted, a .teif
// written by another tool, a file replaced by a rename (as careful programs
// save). The files and their folders are watched (QFileSystemWatcher); once
// the notices have been quiet for kSettleMs (a program still writing sends
// several), each file's state (modification time, size, inode) is compared
// with the one last seen, and onChanged gets the files that differ. A file
// the program wrote itself is remember()ed, so that it does not come back as
// changed. A file that disappears counts as changed when it comes back.
class FileWatch : public QObject {
public:
    static constexpr int kSettleMs = 50;

    explicit FileWatch(QObject* parent = nullptr);

    // Watches these files from their present state (instead of those
    // watched so far).
    void watch(const std::vector<std::string>& paths);
    void clear() { watch({}); }
    // Takes a file's present state as seen (the program wrote it).
    void remember(const std::string& path);
    void rememberAll();
    const std::vector<std::string>& watched() const { return paths_; }

    // Compares the files with what was seen now, without waiting for the
    // notices; calls onChanged when some differ.
    void check();

    std::function<void(const std::vector<std::string>& changed)> onChanged;
    // The files that were there when last seen and are not now (before
    // onChanged, from the same check).
    std::function<void(const std::vector<std::string>& gone)> onGone;

    // A file's state as compared (all zero: missing).
    struct Stamp {
        std::int64_t modified = 0; // nanoseconds
        std::int64_t size = 0;
        std::uint64_t inode = 0;
        std::uint64_t device = 0;
        bool operator==(const Stamp&) const = default;
    };
    static Stamp stampOf(const std::string& path);

private:
    void follow();

    QFileSystemWatcher watcher_;
    QTimer settle_;
    std::vector<std::string> paths_;
    std::map<std::string, Stamp> seen_;
};
