#pragma once

#include <string>
#include <vector>

class ContentRoot;

// What the libraries met while loading or saving, for the programs to report.
// Each Notice is one event the programs write to debug.txt; the libraries
// never write the log themselves. A loader or saver that is given a Notices
// list appends its events in the order they happened; the program passes the
// list to logNotices, a tool may print them instead.

enum class NoticeKind {
    imageRefused,           // subject: image path; reason
    imageUnknownType,       // subject: image path
    mapUnreadable,          // subject: map file path; reason (no map is loaded)
    mapProblems,            // subject: map file path; reason lists what was skipped
    mapSaveFailed,          // subject: map file path; reason
    paletteFoldersUnlisted, // subject: start directory; reason
    paletteRootMissing,     // subject: image folder name; reason
    paletteAddFailed,       // subject: image name (teif\folder\file); reason
    scriptSaveFailed,       // subject: script file name; reason
    scriptTextSaveFailed,   // subject: source text path; reason
    scriptLoadFailed,       // subject: script file name; reason
    scriptVersion,          // subject: script file name; reason
    scriptDamaged,          // subject: script file name; reason (what is damaged)
    scriptTextLoadFailed,   // subject: source text path; reason
    scriptTextRefused,      // subject: source text path; reason (read, but not loadable)
    tokenLineSkipped,       // subject: token file path; line: its line number; reason
    listEmptyingFailed,     // a list's links broke while it was emptied (RingList::clearWith)
};

struct Notice {
    NoticeKind kind;
    std::string subject;
    std::string reason;
    int line = 0; // tokenLineSkipped: the line number
};

using Notices = std::vector<Notice>;

// Appends a notice when notices is not null.
void addNotice(std::vector<Notice>* notices, NoticeKind kind, std::string subject,
               std::string reason = {}, int line = 0);

// The debug.txt lines the programs write for a notice, in order, exactly as
// they are worded (their spelling included).
std::vector<std::string> debugLines(const Notice& notice);

// DebugLog of every line of every notice, in order, in root's log.
void logNotices(const ContentRoot& root, const Notices& notices);
