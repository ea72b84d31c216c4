// Command-line syntax: --help everywhere, exit code 2 for wrong usage.

#include <gtest/gtest.h>

#include "test_support.h"
#include "tolm_runner.h"

namespace {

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
        {"ninja"},
    };
    TempStartDirectory root;
    for (std::vector<std::string> command : commands) {
        command.push_back("--help");
        const RunResult result = runTolm(root.path(), command);
        SCOPED_TRACE(::testing::PrintToString(command));
        EXPECT_EQ(result.exitCode, 0) << describe(result);
        EXPECT_NE(result.out.find("Usage: tolm"), std::string::npos) << result.out;
        EXPECT_EQ(result.err, "");
    }
}

struct UsageCase {
    const char* name;
    std::vector<std::string> arguments;
};

TEST(TolmUsage, WrongUsageExitsTwoWithOneLine) {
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
        EXPECT_EQ(result.err.rfind("tolm: ", 0), 0u) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
}

TEST(TolmUsage, UnknownOrMissingCommandIsNamed) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"paint"}, "unknown command \"paint\" for \"tolm\" (one of: image, folder, map, script, ninja, version)"},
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

TEST(TolmUsage, RootMustBeADirectory) {
    TempStartDirectory root;
    const RunResult result = runTolm(root.path(), {"--root", "missing", "map", "info", "a.temf"});
    EXPECT_TRUE(failedWithMessage(result, "missing"));
}

} // namespace
