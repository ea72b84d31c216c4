/*
 * Builds and writes a build.ninja for a content root. It holds one check edge and one render edge
 * per map in temf, one compile edge per script in tesf, a phony group for each kind, and a
 * generator edge that reruns tolm ninja when either folder or the tolm binary changes. Every path
 * is made relative to the output file's folder, where ninja runs, and each command argument is
 * escaped twice: shellWord quotes it for the shell, then ninjaValue or ninjaPath escapes it for
 * ninja's syntax. registerNinjaCommand hooks this up to the CLI: check rejects unusable paths, and
 * run finds the running binary and calls writeNinjaFile, which writes ninjaFileText's result.
 */
#include "tolm_commands/ninja_file.h"

#include <CLI/CLI.hpp>

#include <cstdint>
#include <memory>
#include <system_error>
#include <vector>

#include "foundation/byte_io.h"
#include "foundation/content_root.h"
#include "tolm_commands/command_support.h"
#include "tolm_commands/depfile.h"

namespace fs = std::filesystem;

namespace tolm {

namespace {

// A path in a build statement: '$', ' ' and ':' escaped as ninja reads them.
std::string ninjaPath(const std::string& path) {
    std::string text;
    for (const char c : path) {
        // For example "a b:c" becomes "a$ b$:c", so ninja sees one path instead of two paths and a
        // rule separator.
        if (c == '$' || c == ' ' || c == ':')
            text += '$';
        text += c;
    }
    return text;
}

// A variable's value as ninja reads it back: '$' escaped.
std::string ninjaValue(const std::string& value) {
    std::string text;
    for (const char c : value)
        text += c == '$' ? std::string("$$") : std::string(1, c);
    return text;
}

// A word for the shell: single-quoted (ninjaPath escapes it for the file).
std::string shellWord(const std::string& word) {
    std::string text = "'";
    for (const char c : word)
        text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return text + "'";
}

// Ninja's syntax is line based, so a line break inside a name would end the statement early.
bool holdsLineBreak(const std::string& text) {
    return text.find_first_of("\r\n") != std::string::npos;
}

} // namespace

std::string ninjaFileText(const ContentRoot& root, const NinjaFileOptions& options) {
    std::error_code error;
    // Made absolute and normalized so that its parent is a real folder, the base every other path
    // is expressed from.
    const fs::path output = fs::absolute(options.output, error).lexically_normal();
    const fs::path base = output.parent_path();
    auto from = [&](const fs::path& path) { return pathFrom(path.string(), base); };
    const std::string buildDir =
        options.buildDir.empty() ? std::string("build") : from(options.buildDir);
    const std::string rootPath = from(root.directory());
    const std::string tolmPath = from(options.tolm);
    auto inRoot = [&](const std::string& relative) {
        return from(fs::path(root.directory()) / relative);
    };

    // Each rule writes its depfile to $out.d, and deps = gcc makes ninja fold that file into its
    // deps log after the command runs; generator = 1 stops ninja -t clean from deleting
    // build.ninja and keeps a changed command from rerunning the regenerate edge.
    std::string text =
        "# Made by tolm ninja for the content root " + std::string(root.directory()) +
        ".\n"
        "# Run ninja in this folder: it checks every map, compiles every script and renders\n"
        "# every map to PNG under " +
        buildDir +
        "/, and then redoes only what a change touched\n"
        "# (each output's depfile names the files it was made from).\n\n"
        "ninja_required_version = 1.10\n"
        "builddir = " +
        ninjaValue(buildDir) + "\ntolm = " + ninjaValue(shellWord(tolmPath)) +
        "\nroot = " + ninjaValue(shellWord(rootPath)) +
        "\n\n"
        "rule check\n"
        "  command = $tolm --root $root map check --stamp $out --depfile $out.d $name\n"
        "  description = check $shown\n"
        "  depfile = $out.d\n"
        "  deps = gcc\n\n"
        "rule compile\n"
        "  command = $tolm --root $root script compile --output $out --depfile $out.d $name\n"
        "  description = compile $shown\n"
        "  depfile = $out.d\n"
        "  deps = gcc\n\n"
        "rule render\n"
        "  command = $tolm --root $root map render --depfile $out.d $name $out\n"
        "  description = render $shown\n"
        "  depfile = $out.d\n"
        "  deps = gcc\n\n"
        "rule regenerate\n"
        "  command = $tolm --root $root ninja --output " +
        ninjaValue(shellWord(output.filename().string())) + " --build-dir " +
        ninjaValue(shellWord(buildDir)) +
        "\n"
        "  description = regenerate $out\n"
        "  generator = 1\n\n";

    // Made again when a map or script comes or goes.
    text += "build " + ninjaPath(output.filename().string()) + ": regenerate |";
    // A folder's modification time changes when an entry is added or removed, so listing the
    // folders as inputs regenerates the file when a map or script appears or goes; only existing
    // folders are listed, because ninja stops on a missing input that no rule makes.
    for (const char* folder : {"temf", "tesf"})
        if (fs::is_directory(fs::path(root.directory()) / folder, error))
            text += " " + ninjaPath(inRoot(folder));
    // tolm itself is an input, so a rebuilt tolm also rewrites the build file.
    text += " " + ninjaPath(tolmPath) + "\n\n";

    std::vector<std::string> checks, compiles, renders;
    // Each edge lists tolm as an implicit input after '|', so a new tolm redoes every output; name
    // reaches the command through $name already shell-quoted, while shown only feeds the
    // description.
    auto edge = [&](std::vector<std::string>& outputs, const std::string& out,
                    const char* rule, const std::string& in, const std::string& name) {
        text += "build " + ninjaPath(out) + ": " + rule + " " + ninjaPath(in) + " | " +
                ninjaPath(tolmPath) + "\n  name = " + ninjaValue(shellWord(name)) +
                "\n  shown = " + ninjaValue(in) + "\n";
        outputs.push_back(out);
    };
    // The names of a content folder that a build.ninja can hold.
    auto nameable = [&root](const char* folder, const char* extension, const char* replacement) {
        std::vector<std::string> names;
        for (const std::string& name : contentFiles(root, folder, extension, replacement)) {
            if (holdsLineBreak(name))
                printWarning(std::string(folder) + "/" + name,
                             "left out: a name with a line break cannot be named in a "
                             "build.ninja");
            else
                names.push_back(name);
        }
        return names;
    };
    for (const std::string& map : nameable("temf", ".temf", "")) {
        // Drops the five characters of ".temf": town.temf gives stem town, so its render goes to
        // build/png/town.png and its stamp to build/check/town.temf.ok.
        const std::string stem = map.substr(0, map.size() - 5);
        edge(checks, buildDir + "/check/" + map + ".ok", "check", inRoot("temf/" + map), map);
        edge(renders, buildDir + "/png/" + stem + ".png", "render", inRoot("temf/" + map), map);
    }
    for (const std::string& script : nameable("tesf", ".txt", ".tesf")) {
        // Script names end in the five-character replacement extension: intro.tesf gives stem
        // intro, read from tesf/intro.txt and written to build/tesf/intro.tesf.
        const std::string stem = script.substr(0, script.size() - 5);
        edge(compiles, buildDir + "/tesf/" + script, "compile", inRoot("tesf/" + stem + ".txt"),
             script);
    }
    text += "\n";
    // Phony groups let "ninja check", "ninja compile" or "ninja render" build one kind alone.
    const std::pair<const char*, const std::vector<std::string>*> groups[] = {
        {"check", &checks}, {"compile", &compiles}, {"render", &renders}};
    for (const auto& [group, outputs] : groups) {
        text += std::string("build ") + group + ": phony";
        for (const std::string& out : *outputs)
            text += " " + ninjaPath(out);
        text += "\n";
    }
    // A plain "ninja" builds all three groups.
    text += "\ndefault check compile render\n";
    return text;
}

int writeNinjaFile(const ContentRoot& root, const NinjaFileOptions& options) {
    const std::string text = ninjaFileText(root, options);
    std::string reason;
    // The text is written as raw bytes; a write failure is reported with writeOutputFile's reason
    // and ends with kExitBadInput.
    if (!writeOutputFile(options.output.string(),
                         std::vector<std::uint8_t>(text.begin(), text.end()), &reason)) {
        printError(options.output.string(), "cannot be written: " + reason);
        return kExitBadInput;
    }
    return kExitOk;
}

void registerNinjaCommand(CLI::App& app, Commands& commands) {
    // Held through a shared_ptr because the CLI options write into its fields and the check and
    // run closures outlive this function.
    struct Arguments {
        std::string output = "build.ninja";
        std::string buildDir;
    };
    auto arguments = std::make_shared<Arguments>();
    CLI::App* command = app.add_subcommand(
        "ninja", "Write a build.ninja that checks every map, compiles every script and renders "
                 "every map to PNG in a build folder, redoing only what a change touched "
                 "(run ninja in the build.ninja's folder)");
    command
        ->add_option("--output", arguments->output,
                     "The file to write (default: build.ninja in the current folder)")
        ->type_name("FILE");
    command
        ->add_option("--build-dir", arguments->buildDir,
                     "Where the outputs go (default: build, beside the build.ninja)")
        ->type_name("DIR");
    auto check = [arguments] {
        for (const std::string* path : {&arguments->output, &arguments->buildDir})
            if (holdsLineBreak(*path))
                return usageError("ninja: a path with a line break cannot be named in a "
                                  "build.ninja");
        // "-" is refused because ninja can only read the file from a folder, not from standard
        // output.
        if (arguments->output.empty() || arguments->output == "-")
            return usageError("ninja --output names a file (ninja reads it from a folder)");
        return kExitOk;
    };
    auto run = [arguments](const ContentRoot& root) {
        std::error_code error;
        NinjaFileOptions options;
        options.output = arguments->output;
        options.buildDir = arguments->buildDir;
        // /proc/self/exe is the Linux link to the running executable, so the generated commands
        // call this same tolm by its absolute path.
        options.tolm = fs::read_symlink("/proc/self/exe", error);
        if (error) {
            printError("/proc/self/exe", "the running tolm cannot be found: " + error.message());
            return kExitBadInput;
        }
        return writeNinjaFile(root, options);
    };
    commands.push_back({command, check, run});
}

} // namespace tolm
