#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

// Dependency files for build systems (make, ninja). With --depfile FILE, a
// command that wrote its output writes FILE: one Makefile rule
//
//   OUTPUT: INPUT INPUT ...
//
// as a compiler's -MD writes it, naming every file the output was made from
// (a map and each image it names; a script's source text and tokens.txt).
// Each file is named once, in the order met, relative to the current folder
// when it lies below it (else by its absolute path); a space, '#' and '$' are
// escaped as make reads them. A command that fails writes none: its output is
// made again anyway.

namespace tolm {

struct Dependencies {
    std::vector<std::string> outputs;
    std::vector<std::string> inputs;
};

// path (absolute, or relative to the current folder) as a depfile or
// build.ninja names it from base: relative to base when it lies below base,
// else absolute (always absolute for an empty base); lexically normal.
std::string pathFrom(const std::string& path, const std::filesystem::path& base);

// The rule, with paths spelled from base; nothing (and the reason) when a name
// holds a line break, which the format cannot hold.
std::optional<std::string> depfileText(const Dependencies& dependencies,
                                       const std::filesystem::path& base, std::string& reason);

// Adds --depfile FILE to a command that writes an output.
void addDepfileOption(CLI::App& command, std::optional<std::string>& file);

// After a command that returned result: when it succeeded and file is set,
// writes the depfile (atomically, paths from the current folder). Returns
// result, or kExitBadInput after printing why the depfile was not written.
int finishWithDepfile(int result, const std::optional<std::string>& file,
                      const Dependencies& dependencies);

} // namespace tolm
