#pragma once

#include <optional>
#include <string>

#include "tolm_commands/command_line.h"
#include "tolm_commands/depfile.h"
#include "tolm_commands/file_report.h"

// tolm script compile and dump. Script names are bare file names in the
// content root's tesf folder.

namespace tolm {

// What script compile does with a compiled script.
struct CompileOutput {
    bool checkOnly = false;            // write nothing
    std::optional<std::string> file;   // write the compiled script here only (a build's
                                       // output): tesf/ and the source text stay as they are
};

// Compiles tesf/<base>.txt against tokens.txt (or tokensFile) and, unless
// checkOnly, saves the compiled script and its text as Save and Compile Script
// does (or writes the compiled script to output.file). Text: prints the final
// status once on standard output. JSON: one record (see file_report.h). Exit 1
// unless it is "Compilation: OK! " and everything was saved. With made, notes
// the output and the files it was compiled from (the source text, the
// instruction table).
int scriptCompile(const ContentRoot& root, const std::string& name,
                  const std::optional<std::string>& tokensFile, const CompileOutput& output = {},
                  ReportFormat format = ReportFormat::text, Dependencies* made = nullptr);
// With --check any number of names (none: every script with its source in
// tesf), checked on every core.
void registerScriptCompileCommand(CLI::App& script, Commands& commands);
// Prints every block and instruction of tesf/<name>.
int scriptDump(const ContentRoot& root, const std::string& name);
void registerScriptDumpCommand(CLI::App& script, Commands& commands);

} // namespace tolm
