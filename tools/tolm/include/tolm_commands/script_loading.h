#pragma once

#include <string>
#include <vector>

#include "script/script.h"

// Loading a compiled script with what went wrong passed on.

namespace tolm {

struct ScriptLoad {
    bool blocksRead = false; // the compiled file was read (maybe only in part)
    bool damaged = false;    // it is damaged: only the records before the damage were read
    bool textRead = false;   // its source text was read too
    // One "<file>: <reason>" text per problem, in the order met.
    std::vector<std::string> problems;
};

// Loads tesf/<name> into script with Script::load. Unless quiet, prints an
// error line for each problem of the compiled file and a warning when only
// the source text is missing.
ScriptLoad loadScript(const ContentRoot& root, Script& script, const std::string& name,
                      bool quiet = false);

} // namespace tolm
