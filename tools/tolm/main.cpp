// tolm: builds and checks content from the command line: images, image
// folders, maps (with headless rendering and TMX interchange) and scripts.

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "command_support.h"
#include "file_report.h"
#include "image_commands.h"
#include "map_commands.h"
#include "script_commands.h"
#include "utilities.h"
#include "version.h"

namespace {

using namespace tolm;

// How the JSON records carry names that are not UTF-8, for --help.
constexpr const char* kJsonNames =
    "a name or reason that is not valid UTF-8 holds U+FFFD for each undecodable byte sequence "
    "and its exact bytes in name_bytes / reason_bytes as lowercase hexadecimal";

// Makes DIR (or the current directory) the content root. Exit code.
int setContentRoot(const std::optional<std::string>& root) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path directory = root ? fs::path(*root) : fs::current_path(error);
    if (error) {
        printError(".", "the current directory cannot be read: " + error.message());
        return kExitBadInput;
    }
    const std::string shown = root ? *root : directory.string();
    if (!fs::is_directory(directory, error)) {
        printError(shown, "the content root is not a directory");
        return kExitBadInput;
    }
    directory = fs::absolute(directory, error).lexically_normal();
    std::string text = directory.string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    if (error || !setStartDirectory(text.c_str())) {
        printError(shown, "the content root's path is longer than 259 characters");
        return kExitBadInput;
    }
    return kExitOk;
}

// A positional argument naming a map or script file: a bare file name.
int checkBareName(const std::string& name, const char* folder) {
    if (isBareFileName(name))
        return kExitOk;
    printError(name, std::string("not a bare file name (it names a file in the content root's ") +
                         folder + " folder, without a folder part)");
    return kExitUsage;
}

// The files of the content root's folder whose names end in extension and
// have no other dot (the engine takes the extension from the first dot), by
// name, with the extension replaced by replacement when that is not empty.
std::vector<std::string> contentFiles(const char* folder, const std::string& extension,
                                      const std::string& replacement) {
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator entry(fs::path(startDirectory) / folder, error), end;
         !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (!entry->is_regular_file(error) || name.size() <= extension.size() ||
            name.find('.') != name.size() - extension.size() ||
            name.compare(name.size() - extension.size(), extension.size(), extension) != 0)
            continue;
        names.push_back(replacement.empty()
                            ? name
                            : name.substr(0, name.size() - extension.size()) + replacement);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// CLI11 says only "A subcommand is required" for a missing or misspelt
// command; this names the word and the commands there are.
std::optional<std::string> subcommandProblem(CLI::App& app, int argc, char** argv) {
    CLI::App* current = &app;
    std::string path = "tolm";
    auto commands = [](CLI::App* at) {
        std::string list;
        for (CLI::App* sub : at->get_subcommands([](CLI::App*) { return true; }))
            list += (list.empty() ? "" : ", ") + sub->get_name();
        return list;
    };
    for (int i = 1; i < argc; ++i) {
        if (commands(current).empty())
            return std::nullopt;
        const std::string word = argv[i];
        if (word == "--root") {
            ++i;
            continue;
        }
        if (word.rfind('-', 0) == 0)
            continue;
        CLI::App* sub = nullptr;
        try {
            sub = current->get_subcommand(word);
        } catch (const CLI::Error&) {
        }
        if (sub == nullptr)
            return "unknown command \"" + oneLine(word) + "\" for \"" + path + "\" (one of: " +
                   commands(current) + ")";
        current = sub;
        path += " " + word;
    }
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

    // image
    CLI::App* image = app.add_subcommand("image", "Engine images (.bmp and .teif files)");
    image->require_subcommand(1);
    std::string infoFile;
    CLI::App* imageInfoCommand = image->add_subcommand(
        "info",
        "Print what a .bmp or .teif file holds: sizes, id, flag, params, frame size, frames");
    imageInfoCommand->add_option("FILE", infoFile, "The image file")->required();

    std::string convertIn, convertOut;
    std::optional<std::string> convertId, convertFlag, convertParams, convertFrameSize;
    std::vector<std::string> convertFrames;
    CLI::App* imageConvertCommand = image->add_subcommand(
        "convert",
        "Write a bitmap (or .teif file) as an engine image file, as the image handler saves it");
    imageConvertCommand->add_option("IN", convertIn, "The input .bmp (or .teif) file")->required();
    imageConvertCommand->add_option("OUT", convertOut, "The .teif file to write")->required();
    imageConvertCommand
        ->add_option("--id", convertId, "Image id (default: the input's, 0 for a bitmap)")
        ->type_name("N");
    imageConvertCommand
        ->add_option("--flag", convertFlag, "Flag 0 to 7 (default: the input's, 0 for a bitmap)")
        ->type_name("N");
    imageConvertCommand
        ->add_option("--params", convertParams,
                     "The four parameters (default: the input's, 0 for a bitmap)")
        ->type_name("A,B,C,D");
    imageConvertCommand
        ->add_option("--frame-size", convertFrameSize,
                     "Frame size, 0 to 255 each (default: the input's, 32,32 for a bitmap)")
        ->type_name("W,H");
    imageConvertCommand
        ->add_option("--frame", convertFrames,
                     "A frame in texture space (fractions 0 to 1), repeatable, in order; replaces "
                     "the input's frames "
                     "(a bitmap has none)")
        ->type_name("L,B,R,T")
        ->allow_extra_args(false);

    std::string exportIn, exportOut;
    std::optional<std::int32_t> exportFrame;
    CLI::App* imageExportCommand = image->add_subcommand(
        "export", "Write an engine image (or bitmap) as an RGBA PNG file, transparency kept: one "
                  "frame, or the whole texture with every frame outlined");
    imageExportCommand->add_option("IN", exportIn, "The .teif (or .bmp) file")->required();
    imageExportCommand->add_option("OUT", exportOut, "The PNG file to write")->required();
    imageExportCommand
        ->add_option("--frame", exportFrame,
                     "Write only frame N (from 0); without it, the whole texture as a sheet")
        ->type_name("N");

    // folder
    CLI::App* folder = app.add_subcommand("folder", "Image folders (the folders inside teif)");
    folder->require_subcommand(1);
    std::string packFolder;
    CLI::App* folderPackCommand =
        folder->add_subcommand("pack", "Write every bitmap of the image folder teif/FOLDER that "
                                       "its grid shows as a .teif file beside it, "
                                       "as folder mode's Save Dir does");
    folderPackCommand->add_option("FOLDER", packFolder, "The image folder's name")->required();

    // map
    CLI::App* map =
        app.add_subcommand("map", "Map files (.temf) in the content root's temf folder");
    map->require_subcommand(1);
    std::string mapName;
    CLI::App* mapInfoCommand = map->add_subcommand(
        "info", "Print a map's size, settings, and per layer its images and cell counts");
    mapInfoCommand->add_option("NAME", mapName, "The map's file name in temf")->required();
    CLI::App* mapCheckCommand =
        map->add_subcommand("check", "List every problem of a map (missing or unreadable images, "
                                     "names leaving the content root, cells "
                                     "outside the map, header counts that disagree with the "
                                     "records, a missing script); exit 1 when "
                                     "there is one");
    std::vector<std::string> checkNames;
    mapCheckCommand->add_option("NAME", checkNames,
                                "The maps' file names in temf (default: every .temf file there)");
    std::string checkFormat = "text";
    mapCheckCommand
        ->add_option("--format", checkFormat,
                     std::string("text (problems on stderr, a count per map on stdout) or json "
                                 "(one record per map on stdout; ") +
                         kJsonNames + ")")
        ->check(CLI::IsMember({"text", "json"}));

    std::string renderOut;
    std::optional<std::string> renderLayers;
    CLI::App* mapRenderCommand =
        map->add_subcommand("render", "Draw the whole map into a PNG file with the map view's "
                                      "rendering (in memory, or on an offscreen GL context "
                                      "that needs no display)");
    mapRenderCommand->add_option("NAME", mapName, "The map's file name in temf")->required();
    mapRenderCommand->add_option("OUT", renderOut, "The PNG file to write")->required();
    mapRenderCommand
        ->add_option("--layers", renderLayers, "The layers to draw (default: all three)")
        ->type_name("0,1,2");
    std::uint32_t bandRows = kDefaultBandRows;
    mapRenderCommand
        ->add_option("--band-rows", bandRows,
                     "Pixel rows drawn and encoded at a time (default 32; more use more memory)")
        ->type_name("N")
        ->check(CLI::Range(1u, 1u << 20));
    std::string renderer = "auto";
    mapRenderCommand
        ->add_option("--renderer", renderer,
                     "auto: draw in memory where that gives exactly the pixels of the map "
                     "view's GL drawing (tile art at its own size always does), else with GL; "
                     "gl: always on an offscreen GL context")
        ->check(CLI::IsMember({"auto", "gl"}));

    std::string tmxFile;
    CLI::App* exportCommand = map->add_subcommand(
        "export-tmx", "Write the map as a TMX map (orthogonal, 32 x 32 tiles, three CSV tile "
                      "layers, one collection "
                      "of images tileset), with every image as a PNG file beside it");
    exportCommand->add_option("NAME", mapName, "The map's file name in temf")->required();
    exportCommand->add_option("OUT", tmxFile, "The .tmx file to write")->required();
    CLI::App* importCommand = map->add_subcommand(
        "import-tmx",
        "Read a TMX map and save it as a map file; refuses what a map file cannot hold exactly");
    importCommand->add_option("IN", tmxFile, "The .tmx file to read")->required();
    importCommand->add_option("NAME", mapName, "The map's file name in temf")->required();

    // script
    CLI::App* script = app.add_subcommand(
        "script", "Scripts (.tesf and their source text) in the content root's tesf folder");
    script->require_subcommand(1);
    std::string scriptName;
    std::vector<std::string> compileNames;
    bool compileCheck = false;
    std::string compileFormat = "text";
    std::optional<std::string> tokensFile;
    CLI::App* compileCommand = script->add_subcommand(
        "compile", "Compile tesf/BASE.txt and save NAME and its text as Save and Compile Script "
                   "does; print the "
                   "final status; unless it is \"Compilation: OK! \" save nothing and exit 1");
    compileCommand->add_option("NAME", compileNames,
                               "The compiled script's file name in tesf (with --check: any "
                               "number, default every script whose .txt source is in tesf)");
    compileCommand->add_flag("--check", compileCheck,
                             "Compile only: print the verdict and set the exit code, write nothing");
    compileCommand
        ->add_option("--format", compileFormat,
                     std::string("text (the verdict on stdout) or json (one record per script on "
                                 "stdout; ") +
                         kJsonNames + ")")
        ->check(CLI::IsMember({"text", "json"}));
    compileCommand
        ->add_option("--tokens", tokensFile,
                     "The instruction table (default: the content root's tokens.txt)")
        ->type_name("FILE");
    CLI::App* dumpCommand =
        script->add_subcommand("dump", "Print every block and instruction of a compiled script");
    dumpCommand->add_option("NAME", scriptName, "The compiled script's file name in tesf")
        ->required();

    CLI::App* versionCommand =
        app.add_subcommand("version", "Print the version (and the commit it was built from)");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == 0)
            return app.exit(error); // --help
        if (const auto problem = subcommandProblem(app, argc, argv)) {
            std::fprintf(stderr, "tolm: usage: %s (see tolm --help)\n", problem->c_str());
            return kExitUsage;
        }
        std::fprintf(stderr, "tolm: usage: %s (see tolm --help)\n", oneLine(error.what()).c_str());
        return kExitUsage;
    }

    std::string usage;
    ConvertOptions convertOptions;
    if (*imageConvertCommand &&
        !parseConvertOptions(convertId, convertFlag, convertParams, convertFrameSize, convertFrames,
                             convertOptions, usage)) {
        std::fprintf(stderr, "tolm: usage: %s\n", oneLine(usage).c_str());
        return kExitUsage;
    }
    for (CLI::App* named : {mapInfoCommand, mapRenderCommand, exportCommand, importCommand})
        if (*named && checkBareName(mapName, "temf") != kExitOk)
            return kExitUsage;
    if (*mapCheckCommand)
        for (const std::string& name : checkNames)
            if (checkBareName(name, "temf") != kExitOk)
                return kExitUsage;
    if (*compileCommand) {
        if (!compileCheck && compileNames.size() != 1) {
            std::fprintf(stderr, "tolm: usage: script compile takes one NAME (several, or none "
                                 "for every script, only with --check)\n");
            return kExitUsage;
        }
        for (const std::string& name : compileNames)
            if (checkBareName(name, "tesf") != kExitOk)
                return kExitUsage;
    }
    if (*folderPackCommand && !isBareFileName(packFolder)) {
        printError(packFolder, "not the name of an image folder (a folder directly inside teif)");
        return kExitUsage;
    }
    if (*dumpCommand && checkBareName(scriptName, "tesf") != kExitOk)
        return kExitUsage;
    std::vector<std::uint32_t> layers;
    if (*mapRenderCommand && renderLayers && !parseLayerList(*renderLayers, layers)) {
        std::fprintf(stderr,
                     "tolm: usage: --layers: \"%s\" is not a list of layers 0 to 2 such as 0,2\n",
                     oneLine(*renderLayers).c_str());
        return kExitUsage;
    }

    if (*versionCommand) {
        std::printf("tolm %s\n", toolsetVersionText().c_str());
        return kExitOk;
    }
    if (const int rootResult = setContentRoot(root); rootResult != kExitOk)
        return rootResult;

    if (*imageInfoCommand)
        return imageInfo(infoFile);
    if (*imageConvertCommand)
        return imageConvert(convertIn, convertOut, convertOptions);
    if (*imageExportCommand)
        return imageExport(exportIn, exportOut, exportFrame);
    if (*folderPackCommand)
        return folderPack(packFolder);
    if (*mapInfoCommand)
        return mapInfo(mapName);
    if (*mapCheckCommand) {
        const ReportFormat format =
            checkFormat == "json" ? ReportFormat::json : ReportFormat::text;
        if (checkNames.size() == 1)
            return mapCheck(checkNames[0], format);
        if (checkNames.empty())
            checkNames = contentFiles("temf", ".temf", "");
        std::vector<std::vector<std::string>> runs;
        std::vector<std::string> shown;
        for (const std::string& name : checkNames) {
            runs.push_back({"--root", startDirectory, "map", "check", "--format", checkFormat, name});
            shown.push_back("temf/" + name);
        }
        return runEach(runs, shown, format);
    }
    if (*mapRenderCommand)
        return mapRender(mapName, renderOut,
                         renderLayers ? layers : std::vector<std::uint32_t>{0, 1, 2}, bandRows,
                         renderer == "gl" ? MapRenderer::gl : MapRenderer::automatic);
    if (*exportCommand)
        return mapExportTmx(mapName, tmxFile);
    if (*importCommand)
        return mapImportTmx(tmxFile, mapName);
    if (*compileCommand) {
        const ReportFormat format =
            compileFormat == "json" ? ReportFormat::json : ReportFormat::text;
        if (compileNames.size() == 1)
            return scriptCompile(compileNames[0], tokensFile, compileCheck, format);
        if (compileNames.empty())
            compileNames = contentFiles("tesf", ".txt", ".tesf");
        std::vector<std::vector<std::string>> runs;
        std::vector<std::string> shown;
        for (const std::string& name : compileNames) {
            runs.push_back({"--root", startDirectory, "script", "compile", "--check", "--format",
                            compileFormat, name});
            if (tokensFile) {
                runs.back().push_back("--tokens");
                runs.back().push_back(*tokensFile);
            }
            shown.push_back("tesf/" + name);
        }
        return runEach(runs, shown, format);
    }
    if (*dumpCommand)
        return scriptDump(scriptName);
    return kExitUsage;
}

} // namespace

int main(int argc, char** argv) {
    const int result = runTolm(argc, argv);
    // Output that did not reach standard output (a full disk, a closed pipe)
    // is a failure like any other write.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        printError("standard output", std::string("write error (") + std::strerror(errno) + ")");
        return kExitBadInput;
    }
    return result;
}
