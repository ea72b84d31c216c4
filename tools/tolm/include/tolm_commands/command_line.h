#pragma once

#include <functional>
#include <vector>

class ContentRoot;

namespace CLI {
class App;
}

// How a command joins tolm's command line: each command's register function
// (beside the function that carries it out) adds its subcommand, options and
// help to a command group and hands back what to do once the line is parsed.

namespace tolm {

struct Command {
    CLI::App* subcommand = nullptr;
    // The arguments' check once parsed, before the content root is set:
    // kExitOk, or kExitUsage (or kExitBadInput) after printing the problem.
    // May be empty.
    std::function<int()> check;
    // Carries the command out in the content root (empty for a command that
    // needs none); its exit code.
    std::function<int(const ContentRoot& root)> run;
    bool needsContentRoot = true;
};

using Commands = std::vector<Command>;

} // namespace tolm
