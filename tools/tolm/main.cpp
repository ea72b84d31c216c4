// tolm: builds and checks content from the command line: images, image
// folders, maps (with headless rendering and TMX interchange) and scripts.

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "tolm_commands/command_support.h"
#include "foundation/content_root.h"
#include "tolm_commands/image_commands.h"
#include "tolm_commands/map_commands.h"
#include "tolm_commands/script_commands.h"
#include "foundation/utilities.h"
#include "tolm_version/version.h"

namespace {

using namespace tolm;

// Makes DIR (or the current directory) the content root. Exit code.
int setContentRoot(const std::optional<std::string>& root, ContentRoot& contentRoot) {
    namespace fs = std::filesystem;
    std::error_code error;
    // The error_code overloads turn filesystem failures into messages instead of exceptions. The
    // same error object is reused by is_directory and absolute below. It stays clear when a root
    // is given.
    fs::path directory = root ? fs::path(*root) : fs::current_path(error);
    if (error) {
        printError(".", "the current directory cannot be read: " + error.message());
        return kExitBadInput;
    }
    // Messages name what the user typed, or else the resolved current directory.
    const std::string shown = root ? *root : directory.string();
    if (!fs::is_directory(directory, error)) {
        printError(shown, "the content root is not a directory");
        return kExitBadInput;
    }
    // lexically_normal drops "." and ".." segments but can leave a trailing slash ("/data/."
    // becomes "/data/"). The loop below trims it, so "/data/" becomes "/data", while size > 1
    // keeps a bare "/".
    directory = fs::absolute(directory, error).lexically_normal();
    std::string text = directory.string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    contentRoot = ContentRoot(text.c_str());
    // An empty ContentRoot from a valid directory is reported as an over-long path. An error from
    // absolute takes the same exit.
    if (error || contentRoot.empty()) {
        printError(shown, "the content root's path is longer than 259 characters");
        return kExitBadInput;
    }
    return kExitOk;
}

// CLI11 says only "A subcommand is required" for a missing or misspelt
// command; this names the word and the commands there are.
std::optional<std::string> subcommandProblem(CLI::App& app, int argc, char** argv) {
    // Walks argv down the subcommand tree, level by level, to find the first word that is not a
    // command there.
    CLI::App* current = &app;
    std::string path = "tolm";
    // Comma-separated names of every subcommand at one level. An empty list means the walk has
    // reached a leaf command.
    auto commands = [](CLI::App* at) {
        std::string list;
        for (CLI::App* sub : at->get_subcommands([](CLI::App*) { return true; }))
            list += (list.empty() ? "" : ", ") + sub->get_name();
        return list;
    };
    for (int i = 1; i < argc; ++i) {
        // At a leaf, the remaining words are that command's own arguments, so there is nothing to
        // report.
        if (commands(current).empty())
            return std::nullopt;
        const std::string word = argv[i];
        // --root takes its value with it, so a DIR is never mistaken for a command word.
        if (word == "--root") {
            if (i + 1 >= argc)
                return "--root needs a value (the content root's folder, DIR)";
            ++i;
            continue;
        }
        if (word.rfind('-', 0) == 0)
            continue;
        CLI::App* sub = nullptr;
        // get_subcommand throws for a name it does not know. The throw is swallowed so that sub
        // stays null and the message below is used.
        try {
            sub = current->get_subcommand(word);
        } catch (const CLI::Error&) {
        }
        if (sub == nullptr)
            return "unknown command \"" + oneLine(word) + "\" for \"" + path +
                   "\" (one of: " + commands(current) + ")";
        current = sub;
        path += " " + word;
    }
    // The words ran out at a level that still requires a command. For example, "tolm map" alone
    // gives "\"tolm map\" needs a command (one of: ...)".
    if (!commands(current).empty())
        return "\"" + path + "\" needs a command (one of: " + commands(current) + ")";
    return std::nullopt;
}

// The whole command; main adds the check of standard output.
int runTolm(int argc, char** argv) {
    CLI::App app{"Builds and checks Tolm Engine content without a window: engine images, image "
                 "folders, maps (rendering and TMX interchange) and scripts. Map and script names "
                 "are bare file names in the content root's temf and tesf folders; other paths are "
                 "ordinary paths. Exit codes: 0 success, 1 bad input, 2 wrong usage.",
                 "tolm"};
    app.require_subcommand(1);
    std::optional<std::string> root;
    app.add_option("--root", root,
                   "Content root (the programs' start directory); default: the current directory")
        ->type_name("DIR");
    app.set_version_flag("--version", "tolm " + toolsetVersionText(),
                         "Print the version (and the commit it was built from) and exit");

    // Each command's options and help are set up beside the function that
    // carries it out.
    Commands commands;
    CLI::App* image = app.add_subcommand("image", "Engine images (.bmp and .teif files)");
    image->require_subcommand(1);
    registerImageInfoCommand(*image, commands);
    registerImageConvertCommand(*image, commands);
    registerImageExportCommand(*image, commands);

    CLI::App* folder = app.add_subcommand("folder", "Image folders (the folders inside teif)");
    folder->require_subcommand(1);
    registerFolderPackCommand(*folder, commands);

    CLI::App* map =
        app.add_subcommand("map", "Map files (.temf) in the content root's temf folder");
    map->require_subcommand(1);
    registerMapInfoCommand(*map, commands);
    registerMapCheckCommand(*map, commands);
    registerMapRenderCommand(*map, commands);
    registerMapExportTmxCommand(*map, commands);
    registerMapImportTmxCommand(*map, commands);

    CLI::App* script = app.add_subcommand(
        "script", "Scripts (.tesf and their source text) in the content root's tesf folder");
    script->require_subcommand(1);
    registerScriptCompileCommand(*script, commands);
    registerScriptDumpCommand(*script, commands);

    // Registered here rather than beside its own function. It needs no content root, so
    // setContentRoot is skipped for it.
    Command version;
    version.subcommand =
        app.add_subcommand("version", "Print the version (and the commit it was built from)");
    version.run = [](const ContentRoot&) {
        std::printf("tolm %s\n", toolsetVersionText().c_str());
        return kExitOk;
    };
    version.needsContentRoot = false;
    commands.push_back(version);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // An exit code of 0 means a help or version request. app.exit prints it and returns 0.
        if (error.get_exit_code() == 0)
            return app.exit(error); // --help
        // A problem with a command word gets the more specific message. Any other parse error
        // falls back to CLI11's text, forced onto one line.
        if (const auto problem = subcommandProblem(app, argc, argv)) {
            std::fprintf(stderr, "tolm: usage: %s (see tolm --help)\n", problem->c_str());
            return kExitUsage;
        }
        std::fprintf(stderr, "tolm: usage: %s (see tolm --help)\n", oneLine(error.what()).c_str());
        return kExitUsage;
    }

    ContentRoot contentRoot;
    // Only the parsed subcommand tests true, and the first match runs. Its argument check runs
    // before the root is resolved, so a usage error (exit 2) wins over a bad root (exit 1).
    for (const Command& command : commands) {
        if (!*command.subcommand)
            continue;
        if (command.check)
            if (const int checked = command.check(); checked != kExitOk)
                return checked;
        if (command.needsContentRoot)
            if (const int rootResult = setContentRoot(root, contentRoot); rootResult != kExitOk)
                return rootResult;
        return command.run(contentRoot);
    }
    // No registered command was chosen, which counts as wrong usage.
    return kExitUsage;
}

} // namespace

int main(int argc, char** argv) {
    // stdout is buffered, so a write may fail only at this flush. ferror also catches earlier
    // failed writes. Either failure replaces the command's result with exit 1.
    const int result = runTolm(argc, argv);
    // Output that did not reach standard output (a full disk, a closed pipe)
    // is a failure like any other write.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        // errno holds the failing write's error, since nothing else is called between the flush
        // and this line.
        printError("standard output", std::string("write error (") + std::strerror(errno) + ")");
        return kExitBadInput;
    }
    return result;
}
