/*
 * Loads a compiled script and its source text through Script::load, then turns each collected
 * notice into a problem line, read flags and, unless quiet, a printed error or warning.
 * scriptTextName maps a script name to the path of its source text in tesf.
 */
#include "tolm_commands/script_loading.h"

#include <filesystem>
#include <system_error>

#include "tolm_commands/command_support.h"
#include "foundation/content_root.h"
#include "foundation/utilities.h"

namespace tolm {

std::string scriptTextName(const std::string& name) {
    char base[kPathSize] = {};
    stripExtension(name.c_str(), base);
    return std::string("tesf\\") + base + ".txt";
}

ScriptLoad loadScript(const ContentRoot& root, Script& script, const std::string& name,
                      bool quiet) {
    ScriptLoad result;
    const std::string shown = "tesf/" + name;
    Notices notices;
    script.load(root, name.c_str(), &notices);
    // Both start true; only the notices below clear them.
    result.blocksRead = true;
    result.textRead = true;
    for (const Notice& notice : notices) {
        std::string subject = shown;
        std::string reason = notice.reason;
        bool error = true;
        switch (notice.kind) {
        case NoticeKind::scriptLoadFailed: {
            std::error_code code;
            // The error_code form cannot throw; on an error exists is false, and the message says
            // the file is missing.
            const bool exists = std::filesystem::exists(root.path(("tesf\\" + name).c_str()), code);
            reason = exists ? "cannot be read" : "no such script file";
            result.blocksRead = false;
            result.textRead = false;
            break;
        }
        case NoticeKind::scriptVersion:
            reason = "not a compiled script of version 21";
            result.blocksRead = false;
            result.textRead = false;
            break;
        case NoticeKind::scriptDamaged:
            reason = "damaged: " + notice.reason;
            // A damaged script still counts as read, so callers can show what was loaded.
            result.damaged = true;
            break;
        case NoticeKind::scriptTextLoadFailed:
        case NoticeKind::scriptTextRefused:
            subject = pathBelowRoot(root, notice.subject);
            reason = notice.kind == NoticeKind::scriptTextRefused
                         ? "the script's source text " + notice.reason
                         : "the script's source text cannot be read";
            result.textRead = false;
            // Problems with the source text are reported as warnings, not errors.
            error = false;
            break;
        default:
            break;
        }
        // Every notice, including kinds not listed above, becomes a problem line; unlisted kinds
        // keep their own reason.
        result.problems.push_back(subject + ": " + reason);
        if (!quiet) {
            if (error)
                printError(subject, reason);
            else
                printWarning(subject, reason);
        }
    }
    return result;
}

} // namespace tolm
