/*
 * Writes a make-style dependency file for a finished command. depfileText names the outputs as
 * targets and each input as a prerequisite, spelled relative to the current directory when they
 * lie under it. finishWithDepfile writes the file only after the command succeeded, reading the
 * value that addDepfileOption binds to --depfile.
 */
#include "tolm_commands/depfile.h"

#include <CLI/CLI.hpp>

#include <cstdint>
#include <set>
#include <system_error>

#include "foundation/byte_io.h"
#include "tolm_commands/command_support.h"

namespace fs = std::filesystem;

namespace tolm {

namespace {

// A name as make (and ninja's depfile reader) reads it back: a space or '#'
// after a backslash, the backslashes before it doubled; '$' doubled.
std::string escaped(const std::string& name) {
    std::string text;
    std::size_t backslashes = 0;
    for (const char c : name) {
        if (c == ' ' || c == '#') {
            text.append(backslashes + 1, '\\');
        } else if (c == '$') {
            text += '$';
        }
        // Only a run of backslashes directly before the space or '#' is counted; any other
        // character resets the count.
        backslashes = c == '\\' ? backslashes + 1 : 0;
        text += c;
    }
    return text;
}

} // namespace

// Spells path relative to base when it lies under base, else as absolute, both normalised. With
// base /work, /work/out/a.bin gives out/a.bin and /other/x stays /other/x. An empty base always
// gives the absolute path, and a failing absolute() returns the path as given.
std::string pathFrom(const std::string& path, const fs::path& base) {
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error).lexically_normal();
    if (error)
        return path;
    if (base.empty())
        return absolute.string();
    const fs::path relative = absolute.lexically_relative(base.lexically_normal());
    if (relative.empty() || *relative.begin() == "..")
        return absolute.string();
    return relative.string();
}

// Puts the targets on one line separated by spaces, then each distinct spelled input on its own
// continuation line. A repeated input is written once, at its first place. Any name holding CR or
// LF fails the whole text and sets reason.
std::optional<std::string> depfileText(const Dependencies& dependencies, const fs::path& base,
                                       std::string& reason) {
    auto name = [&](const std::string& path) -> std::optional<std::string> {
        if (path.find_first_of("\r\n") != std::string::npos) {
            reason = "the name \"" + oneLine(path) + "\" holds a line break, which a depfile "
                                                     "cannot hold";
            return std::nullopt;
        }
        return escaped(pathFrom(path, base));
    };
    std::string text;
    for (const std::string& output : dependencies.outputs) {
        const auto spelled = name(output);
        if (!spelled)
            return std::nullopt;
        text += (text.empty() ? "" : " ") + *spelled;
    }
    text += ":";
    std::set<std::string> named;
    for (const std::string& input : dependencies.inputs) {
        const auto spelled = name(input);
        if (!spelled)
            return std::nullopt;
        if (named.insert(*spelled).second)
            text += " \\\n  " + *spelled;
    }
    return text + "\n";
}

void addDepfileOption(CLI::App& command, std::optional<std::string>& file) {
    command
        .add_option("--depfile", file,
                    "Also write FILE, a Makefile rule naming the output and every file it was "
                    "made from (for make and ninja); only when the command succeeds")
        ->type_name("FILE");
}

// Leaves a failed command's code alone, and writes nothing without --depfile. If the current
// directory cannot be read, names are written absolute. A depfile that cannot be made or written
// turns a successful command into kExitBadInput.
int finishWithDepfile(int result, const std::optional<std::string>& file,
                      const Dependencies& dependencies) {
    if (result != kExitOk || !file)
        return result;
    std::error_code error;
    const fs::path current = fs::current_path(error);
    std::string reason;
    const auto text = depfileText(dependencies, error ? fs::path() : current, reason);
    if (!text) {
        printError(*file, "cannot be written: " + reason);
        return kExitBadInput;
    }
    if (!writeOutputFile(*file, std::vector<std::uint8_t>(text->begin(), text->end()), &reason)) {
        printError(*file, "cannot be written: " + reason);
        return kExitBadInput;
    }
    return result;
}

} // namespace tolm
