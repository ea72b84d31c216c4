#include "script_loading.h"

#include <filesystem>
#include <system_error>

#include "command_support.h"
#include "utilities.h"

namespace tolm {

ScriptLoad loadScript(Script& script, const std::string& name, bool quiet) {
    ScriptLoad result;
    const std::string shown = "tesf/" + name;
    const LogWatcher watcher;
    script.load(name.c_str());
    result.blocksRead = true;
    result.textRead = true;
    for (const std::string& line : watcher.newLines()) {
        std::string subject = shown;
        std::string reason = line;
        bool error = true;
        if (line.rfind("Couldn't load script file", 0) == 0) {
            std::error_code code;
            const bool exists =
                std::filesystem::exists(pathInStartDirectory(("tesf\\" + name).c_str()), code);
            reason = exists ? "cannot be read" : "no such script file";
            result.blocksRead = false;
            result.textRead = false;
        } else if (line.rfind("Incompatible script version", 0) == 0) {
            reason = "not a compiled script of version 21";
            result.blocksRead = false;
            result.textRead = false;
        } else if (line.rfind("Damaged script file ", 0) == 0) {
            const std::string prefix = "Damaged script file " + name + ": ";
            reason = "damaged: " + (line.rfind(prefix, 0) == 0 ? line.substr(prefix.size()) : line);
            result.damaged = true;
        } else if (line.rfind("Coult not open file: ", 0) == 0) {
            const std::string path = line.substr(std::string("Coult not open file: ").size());
            const std::string root = std::string(startDirectory) + "/";
            subject = path.rfind(root, 0) == 0 ? path.substr(root.size()) : path;
            reason = "the script's source text cannot be read";
            result.textRead = false;
            error = false;
        }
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
