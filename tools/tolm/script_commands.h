#pragma once

#include <optional>
#include <string>

#include "file_report.h"

// tolm script compile and dump. Script names are bare file names in the
// content root's tesf folder.

namespace tolm {

// Compiles tesf/<base>.txt against tokens.txt (or tokensFile) and, unless
// checkOnly, saves the compiled script and its text as Save and Compile Script
// does. Text: prints the final status once on standard output. JSON: one
// record (see file_report.h). Exit 1 unless it is "Compilation: OK! " and
// everything was saved.
int scriptCompile(const std::string& name, const std::optional<std::string>& tokensFile,
                  bool checkOnly = false, ReportFormat format = ReportFormat::text);
// Prints every block and instruction of tesf/<name>.
int scriptDump(const std::string& name);

} // namespace tolm
