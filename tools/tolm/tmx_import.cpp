// placeholder
#include "map_commands.h"
namespace tolm { int mapImportTmx(const std::string&, const std::string&) { return 1; } }
