// placeholder
#include "script_commands.h"
namespace tolm {
int scriptCompile(const std::string&, const std::optional<std::string>&) { return 1; }
int scriptDump(const std::string&) { return 1; }
}
