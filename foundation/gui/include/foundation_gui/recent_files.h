#pragma once

#include <QString>

#include <cstddef>
#include <string>
#include <vector>

class CommandMenu;
class QSettings;

// The files a program opened or saved last, newest first, at most `limit`
// of them, each once (by absolute path), kept in the program's settings
// under one key. Shown in a menu's numbered items ("&1 name" ..., the names
// below the content root given from it; items beyond the list hidden);
// files no longer there can be marked so and removed.
class RecentFiles {
public:
    RecentFiles(const char* settingsKey, std::size_t limit)
        : key_(settingsKey), limit_(limit) {}

    // The list as settings keep it (missing entries stay: they are marked).
    void load(const QSettings& settings);
    // path (made absolute) to the front; saved to settings.
    void add(const std::string& path, QSettings& settings);
    // The files that do not exist any more are dropped; saved to settings.
    // Returns how many.
    std::size_t removeMissing(QSettings& settings);

    const std::vector<std::string>& files() const { return files_; }
    std::size_t limit() const { return limit_; }
    static bool exists(const std::string& path);

    // Items firstId .. firstId + limit - 1 of menu show the list (those beyond
    // it hidden), below root when they lie there; with markMissing a file
    // not there is followed by missingSuffix. The popup named popupText is
    // enabled while the list has entries.
    void show(const CommandMenu& menu, int firstId, const std::string& root,
              const QString& popupText, bool markMissing = false,
              const QString& missingSuffix = QString()) const;

private:
    void save(QSettings& settings) const;

    const char* key_;
    std::size_t limit_;
    std::vector<std::string> files_;
};
