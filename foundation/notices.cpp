/*
 * Collects problems reported while loading and saving as Notice values and turns them into the
 * lines the debug log shows. addNotice appends to a caller's list, debugLines maps one notice to
 * its text by kind, and logNotices writes every line of every notice in order. A caller that
 * passes no list has its notices dropped, so code can report without knowing whether anyone
 * collects.
 */
#include "foundation/notices.h"

#include "foundation/utilities.h"

void addNotice(std::vector<Notice>* notices, NoticeKind kind, std::string subject,
               std::string reason, int line) {
    // A null list silently drops the notice; subject and reason are moved into it only when there
    // is a list.
    if (notices != nullptr)
        notices->push_back(Notice{kind, std::move(subject), std::move(reason), line});
}

std::vector<std::string> debugLines(const Notice& notice) {
    const std::string& subject = notice.subject;
    const std::string& reason = notice.reason;
    // Most kinds give one line. mapUnreadable gives two. scriptVersion and listEmptyingFailed use
    // neither subject nor reason. tokenLineSkipped is the only kind that uses line.
    switch (notice.kind) {
    case NoticeKind::imageRefused:
        return {"Error loading: " + subject + ": " + reason};
    case NoticeKind::imageUnknownType:
        return {"Error loading: " + subject};
    case NoticeKind::mapUnreadable:
        return {"Couldn't load file", "Map file " + subject + ": " + reason};
    case NoticeKind::mapProblems:
        return {"Map file " + subject + ": " + reason};
    case NoticeKind::mapSaveFailed:
        return {"Couldnt save file : " + subject};
    case NoticeKind::paletteFoldersUnlisted:
        return {"Could not set up the pallete's folder selection :" + subject};
    case NoticeKind::paletteRootMissing:
        return {"Could not Find Root File in :" + subject};
    case NoticeKind::paletteAddFailed:
        return {"Couldt not add to pallete " + subject};
    case NoticeKind::scriptSaveFailed:
        return {"Couldn't save script file " + subject};
    case NoticeKind::scriptTextSaveFailed:
        return {"Coult not save .txt file " + subject};
    case NoticeKind::scriptLoadFailed:
        return {"Couldn't load script file " + subject};
    case NoticeKind::scriptVersion:
        return {"Incompatible script version with script editor"};
    case NoticeKind::scriptDamaged:
        return {"Damaged script file " + subject + ": " + reason +
                "; the records before it are loaded"};
    case NoticeKind::scriptTextLoadFailed:
        return {"Coult not open file: " + subject};
    case NoticeKind::scriptTextRefused:
        return {"Script source " + subject + ": " + reason};
    case NoticeKind::tokenLineSkipped:
        return {"Skipped line " + std::to_string(notice.line) + " of " + subject + ": " + reason};
    case NoticeKind::listEmptyingFailed:
        return {"Error in List Emptying"};
    }
    // A kind outside the cases above gives no lines, so logNotices writes nothing for it.
    return {};
}

// Each line is passed through "%s", so a percent sign in a file name or reason is printed as it
// stands and not read as a format.
void logNotices(const ContentRoot& root, const Notices& notices) {
    for (const Notice& notice : notices)
        for (const std::string& line : debugLines(notice))
            DebugLog(root, "%s", line.c_str());
}
