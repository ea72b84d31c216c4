// Command-line syntax: --help everywhere, exit code 2 for wrong usage.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "content_builder.h"
#include "test_support.h"
#include "tolm_runner.h"

namespace {

namespace fs = std::filesystem;

// Each command path, from bare tolm down to each subcommand, given --help last, must exit 0, print
// the usage text on standard output and print nothing on standard error.
TEST(TolmUsage, EveryCommandHasHelp) {
    const std::vector<std::vector<std::string>> commands = {
        {},
        {"image"},
        {"image", "info"},
        {"image", "convert"},
        {"image", "export"},
        {"folder"},
        {"folder", "pack"},
        {"map"},
        {"map", "info"},
        {"map", "check"},
        {"map", "render"},
        {"map", "export-tmx"},
        {"map", "import-tmx"},
        {"script"},
        {"script", "compile"},
        {"script", "dump"},
    };
    TempStartDirectory root;
    // The command is taken by value so that --help can be added without changing the list.
    for (std::vector<std::string> command : commands) {
        command.push_back("--help");
        const RunResult result = runTolm(root.path(), command);
        SCOPED_TRACE(::testing::PrintToString(command));
        EXPECT_EQ(result.exitCode, 0) << describe(result);
        EXPECT_NE(result.out.find("Usage: tolm"), std::string::npos) << result.out;
        EXPECT_EQ(result.err, "");
    }
}

// One row of WrongUsageExitsTwoWithOneLine: a label for the trace and the arguments that follow
// the program name.
struct UsageCase {
    const char* name;
    std::vector<std::string> arguments;
};

TEST(TolmUsage, WrongUsageExitsTwoWithOneLine) {
    // Limits are probed one step past the edge: flag 8, id 2^32 = 4294967296, frame size 256, and
    // a frame of width 0.
    const UsageCase cases[] = {
        {"no command", {}},
        {"unknown command", {"paint"}},
        {"missing file", {"image", "info"}},
        {"extra argument", {"image", "info", "a.bmp", "b.bmp"}},
        {"root after the command", {"image", "info", "a.bmp", "--root", "."}},
        {"flag beyond 7", {"image", "convert", "a.bmp", "b.teif", "--flag", "8"}},
        {"id not a number", {"image", "convert", "a.bmp", "b.teif", "--id", "seven"}},
        {"id beyond 32 bits", {"image", "convert", "a.bmp", "b.teif", "--id", "4294967296"}},
        {"three params", {"image", "convert", "a.bmp", "b.teif", "--params", "1,2,3"}},
        {"frame size beyond a byte",
         {"image", "convert", "a.bmp", "b.teif", "--frame-size", "256,32"}},
        {"empty frame", {"image", "convert", "a.bmp", "b.teif", "--frame", "0,0,0,1"}},
        {"frame given twice",
         {"image", "convert", "a.bmp", "b.teif", "--frame", "0,0,1,1", "--frame", "0,0,1,1"}},
        {"frame not numbers", {"image", "convert", "a.bmp", "b.teif", "--frame", "0,0,1,x"}},
        {"folder with a path", {"folder", "pack", "a/b"}},
        {"map name with a folder", {"map", "info", "temf/a.temf"}},
        {"layer 3", {"map", "render", "a.temf", "a.png", "--layers", "0,3"}},
        {"layer twice", {"map", "render", "a.temf", "a.png", "--layers", "1,1"}},
        {"script name dot dot", {"script", "dump", ".."}},
    };
    TempStartDirectory root;
    for (const UsageCase& usage : cases) {
        SCOPED_TRACE(usage.name);
        const RunResult result = runTolm(root.path(), usage.arguments);
        EXPECT_EQ(result.exitCode, 2) << describe(result);
        // rfind with position 0 returns 0 only when standard error starts with "tolm: ".
        EXPECT_EQ(result.err.rfind("tolm: ", 0), 0u) << result.err;
        // Exactly one newline means exactly one message line, and that line ends with a newline.
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
}

// The mentions are substrings, so the list of map commands is checked only up to render, and other
// text on the same line may vary.
TEST(TolmUsage, UnknownOrMissingCommandIsNamed) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"paint"}, "unknown command \"paint\" for \"tolm\" (one of: image, folder, map, script, version)"},
        {{"--root", ".", "map", "chek", "a.temf"}, "unknown command \"chek\" for \"tolm map\""},
        {{"map"}, "\"tolm map\" needs a command (one of: info, check, render"},
        {{"script", "compile", "a.tesf", "b.tesf"}, "several, or none for every script, only with --check"},
    };
    TempStartDirectory root;
    for (const auto& [arguments, mention] : cases) {
        SCOPED_TRACE(mention);
        const RunResult result = runTolm(root.path(), arguments);
        EXPECT_EQ(result.exitCode, 2) << describe(result);
        EXPECT_NE(result.err.find(mention), std::string::npos) << result.err;
    }
}

// What running tolm a day long turned up: each row a command line, what it
// needs in the content root, its exit code and a part of what it says.
TEST(TolmUsage, CommandLinesOfEveryDayUse) {
    // A directory separate from each case's root, which holds the file that one case's symlink
    // points to; it lasts the whole test, so the check after the loop can still read that file.
    TempStartDirectory outside;
    struct Case {
        const char* name;
        std::function<void(const TempStartDirectory&)> setUp;
        std::vector<std::string> arguments;
        int exitCode;
        std::string mention; // in standard error (or output when it succeeds)
    };
    // -a.temf starts with a dash, so only the "--" before it in the arguments keeps it from being
    // read as an option.
    const auto twoMaps = [](const TempStartDirectory& root) {
        saveMap(root.root(), "-a.temf", 1, 1, {});
        saveMap(root.root(), "b.temf", 1, 1, {});
    };
    // Copies tokens.txt to the root and the same level script into tesf twice, once under a name
    // that starts with a dash.
    const auto twoScripts = [](const TempStartDirectory& root) {
        writeBytes(root.file("tokens.txt"), readBytes(fixturePath("tolm/script/tokens.txt")));
        for (const char* name : {"tesf/-a.txt", "tesf/b.txt"})
            writeBytes(root.file(name), readBytes(fixturePath("tolm/script/level.txt")));
    };
    const Case cases[] = {
        {"--root without its value", {}, {"--root"}, 2, "--root needs a value"},
        {"map check of several maps, one named with a dash",
         twoMaps,
         {"map", "check", "--", "-a.temf", "b.temf"},
         0,
         "temf/-a.temf: no problems found"},
        {"script compile --check of several, one named with a dash",
         twoScripts,
         {"script", "compile", "--check", "--", "-a.tesf", "b.tesf"},
         0,
         "tesf/-a.tesf: Compilation: OK!"},
        {"import-tmx onto a link leading out of the root",
         [&outside](const TempStartDirectory& root) {
             // A 1 x 1 TMX map whose single tile uses this 32 x 32 bitmap inside the root.
             writeSolidBitmap(root.file("teif/t/red.bmp"), 32, 32, {255, 0, 0});
             writeText(root.file("small.tmx"), R"(<?xml version="1.0" encoding="UTF-8"?>
<map version="1.8" orientation="orthogonal" renderorder="right-down" width="1" height="1" tilewidth="32" tileheight="32" infinite="0" nextlayerid="2" nextobjectid="1">
 <tileset firstgid="1" name="set" tilewidth="32" tileheight="32" tilecount="1" columns="0">
  <tile id="0"><image width="32" height="32" source="teif/t/red.bmp"/></tile>
 </tileset>
 <layer id="1" name="Ground" width="1" height="1"><data encoding="csv">1</data></layer>
</map>
)");
             // The file outside the root holds "kept"; the check after the loop confirms it is
             // unchanged.
             writeText(outside.file("out.temf"), "kept");
             fs::create_directories(root.path() / "temf");
             // temf/out.temf inside the root is a link to that outside file, so writing the
             // imported map there would reach outside the root.
             fs::create_symlink(outside.file("out.temf"), root.path() / "temf" / "out.temf");
         },
         {"map", "import-tmx", "small.tmx", "out.temf"},
         1,
         "temf/out.temf: cannot be written: leads outside the content root"},
    };
    // Each case gets a fresh root, so files set up by one case are never seen by another.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempStartDirectory root;
        if (c.setUp)
            c.setUp(root);
        const RunResult result = runTolm(root.path(), c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << describe(result);
        // A case expected to succeed is checked against standard output; one expected to fail is
        // checked against standard error.
        const std::string& said = c.exitCode == 0 ? result.out : result.err;
        EXPECT_NE(said.find(c.mention), std::string::npos) << describe(result);
    }
    // The four bytes are still exactly "kept", so the refused import wrote nothing through the
    // link.
    EXPECT_EQ(readBytes(outside.file("out.temf")), (std::vector<std::uint8_t>{'k', 'e', 'p', 't'}));
}

// A --root naming a folder that does not exist must fail with exit code 1, not the usage code 2,
// and one "tolm: " line must name the folder.
TEST(TolmUsage, RootMustBeADirectory) {
    TempStartDirectory root;
    const RunResult result = runTolm(root.path(), {"--root", "missing", "map", "info", "a.temf"});
    EXPECT_TRUE(failedWithMessage(result, "missing"));
}

} // namespace
