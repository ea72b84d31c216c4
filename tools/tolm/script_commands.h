#pragma once

#include <optional>
#include <string>

// tolm script compile and dump. Script names are bare file names in the
// content root's tesf folder.

namespace tolm {

// Compiles tesf/<base>.txt against tokens.txt (or tokensFile) and saves the
// compiled script and its text as Save and Compile Script does. Prints the
// final status; exit 1 unless it is "Compilation: OK! ".
int scriptCompile(const std::string& name, const std::optional<std::string>& tokensFile);
// Prints every block and instruction of tesf/<name>.
int scriptDump(const std::string& name);

} // namespace tolm
