// placeholder
#include "map_commands.h"
namespace tolm { int mapExportTmx(const std::string&, const std::string&) { return 1; } }
