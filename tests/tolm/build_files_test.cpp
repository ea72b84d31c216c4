// Depfiles (--depfile) and the build.ninja of tolm ninja: what each output is
// made from, and ninja redoing only what a change touched.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "content_builder.h"
#include "test_support.h"
#include "tolm_runner.h"

namespace {

namespace fs = std::filesystem;

std::string readTextFile(const std::string& path) {
    const std::vector<std::uint8_t> bytes = readBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// A depfile read back as make reads it: the target and the set of inputs.
struct Rule {
    std::string target;
    std::set<std::string> inputs;
    bool operator==(const Rule&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rule& rule) {
    out << rule.target << ":";
    for (const std::string& input : rule.inputs)
        out << " [" << input << "]";
    return out;
}

Rule parseDepfile(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' && i + 1 < text.size() && (text[i + 1] == ' ' || text[i + 1] == '#')) {
            word += text[++i];
        } else if (c == '\\' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
        } else if (c == '$' && i + 1 < text.size() && text[i + 1] == '$') {
            word += text[++i];
        } else if (c == ' ' || c == '\n') {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    Rule rule;
    if (words.empty() || words[0].back() != ':')
        return rule;
    rule.target = words[0].substr(0, words[0].size() - 1);
    rule.inputs.insert(words.begin() + 1, words.end());
    return rule;
}

// teif/t/red.bmp, teif/t/x y.bmp (a name make must read back), tokens.txt and
// tesf/s.txt; temf/a.temf shows both images and names the script s.tesf
// (compiled); temf/gone.temf shows red.bmp and teif/t/gone.bmp, which is no
// longer there.
void writeContent(const TempStartDirectory& root) {
    writeSolidBitmap(root.file("teif/t/red.bmp"), 32, 32, {255, 0, 0});
    writeSolidBitmap(root.file("teif/t/x y.bmp"), 32, 32, {0, 0, 255});
    writeSolidBitmap(root.file("teif/t/gone.bmp"), 32, 32, {0, 255, 0});
    writeBytes(root.file("tokens.txt"), readBytes(fixturePath("tolm/script/tokens.txt")));
    writeBytes(root.file("tesf/s.txt"), readBytes(fixturePath("tolm/script/level.txt")));
    writeBytes(root.file("tesf/s.tesf"), readBytes(fixturePath("tolm/script/level.tesf")));
    saveMap(root.root(), "a.temf", 2, 1,
            {{0, 0, 0, "teif\\t\\red.bmp"}, {1, 1, 0, "teif\\t\\x y.bmp"}},
            [](TileMap& map) { copyName(map.scriptName, kPathSize, "s.tesf"); });
    saveMap(root.root(), "gone.temf", 2, 1,
            {{0, 0, 0, "teif\\t\\red.bmp"}, {0, 1, 0, "teif\\t\\gone.bmp"}});
    fs::remove(root.file("teif/t/gone.bmp"));
}

TEST(TolmDepfile, NamesTheOutputAndEveryFileItWasMadeFrom) {
    TempStartDirectory root;
    writeContent(root);
    TempStartDirectory elsewhere; // a table outside the current folder: named absolutely
    writeBytes(elsewhere.file("tokens.txt"), readBytes(fixturePath("tolm/script/tokens.txt")));
    struct Case {
        const char* name;
        std::vector<std::string> arguments; // the depfile is out.d
        Rule expected;                      // no target: exit 1 and no depfile
    };
    const std::string outside = elsewhere.file("tokens.txt");
    const Case cases[] = {
        {"map render",
         {"map", "render", "a.temf", "out/a.png"},
         {"out/a.png", {"temf/a.temf", "teif/t/red.bmp", "teif/t/x y.bmp"}}},
        {"map check with a stamp: the script and its text too",
         {"map", "check", "a.temf", "--stamp", "out/a.ok"},
         {"out/a.ok", {"temf/a.temf", "teif/t/red.bmp", "teif/t/x y.bmp", "tesf/s.tesf",
                       "tesf/s.txt"}}},
        {"map export-tmx", {"map", "export-tmx", "a.temf", "out/a.tmx"},
         {"out/a.tmx", {"temf/a.temf", "teif/t/red.bmp", "teif/t/x y.bmp"}}},
        {"script compile to a build's output",
         {"script", "compile", "s.tesf", "--output", "out/s.tesf"},
         {"out/s.tesf", {"tesf/s.txt", "tokens.txt"}}},
        {"script compile with another table",
         {"script", "compile", "s.tesf", "--output", "out/s.tesf", "--tokens", outside},
         {"out/s.tesf", {"tesf/s.txt", outside}}},
        {"image convert", {"image", "convert", "teif/t/x y.bmp", "out/x y.teif"},
         {"out/x y.teif", {"teif/t/x y.bmp"}}},
        {"image export", {"image", "export", "teif/t/red.bmp", "out/red.png"},
         {"out/red.png", {"teif/t/red.bmp"}}},
        // A failed command writes no depfile: its output is made again anyway.
        {"map render, an image missing", {"map", "render", "gone.temf", "out/gone.png"}, {}},
        {"map check, an image missing", {"map", "check", "gone.temf", "--stamp", "out/gone.ok"},
         {}},
    };
    fs::create_directories(root.file("out"));
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        fs::remove(root.file("out.d"));
        std::vector<std::string> arguments = test.arguments;
        arguments.insert(arguments.end(), {"--depfile", "out.d"});
        const RunResult result = runTolm(root.path(), arguments);
        if (test.expected.target.empty()) {
            EXPECT_TRUE(failedWithMessage(result, "gone.bmp"));
            EXPECT_FALSE(fs::exists(root.file("out.d")));
            EXPECT_FALSE(fs::exists(root.file(test.arguments.back())));
            continue;
        }
        ASSERT_EQ(result.exitCode, 0) << describe(result);
        EXPECT_TRUE(fs::exists(root.file(test.expected.target)));
        EXPECT_EQ(parseDepfile(readTextFile(root.file("out.d"))), test.expected);
    }
    // The whole text once: one rule, a name make reads back with its space.
    runTolm(root.path(), {"map", "render", "a.temf", "out/a.png", "--depfile", "out.d"});
    EXPECT_EQ(readTextFile(root.file("out.d")),
              "out/a.png: \\\n  temf/a.temf \\\n  teif/t/red.bmp \\\n  teif/t/x\\ y.bmp\n");
}

TEST(TolmDepfile, CompileToAnOutputLeavesTheRootAsItIs) {
    TempStartDirectory root;
    writeContent(root);
    fs::remove(root.file("tesf/s.tesf"));
    const auto textBefore = readBytes(root.file("tesf/s.txt"));
    const auto timeBefore = fs::last_write_time(root.file("tesf/s.txt"));
    const RunResult result =
        runTolm(root.path(), {"script", "compile", "s.tesf", "--output", "built.tesf"});
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    EXPECT_EQ(readBytes(root.file("built.tesf")), readBytes(fixturePath("tolm/script/level.tesf")));
    EXPECT_FALSE(fs::exists(root.file("tesf/s.tesf")));
    EXPECT_EQ(readBytes(root.file("tesf/s.txt")), textBefore);
    EXPECT_EQ(fs::last_write_time(root.file("tesf/s.txt")), timeBefore);
}

TEST(TolmDepfile, WrongUsage) {
    TempStartDirectory root;
    const std::vector<std::vector<std::string>> cases = {
        {"map", "check", "--stamp", "s.ok"},                        // no map
        {"map", "check", "a.temf", "b.temf", "--stamp", "s.ok"},    // two maps
        {"map", "check", "a.temf", "--depfile", "a.d"},             // no output to name
        {"script", "compile", "--check", "s.tesf", "--depfile", "s.d"},
        {"script", "compile", "--check", "s.tesf", "--output", "s.tesf"},
    };
    for (const auto& arguments : cases) {
        const RunResult result = runTolm(root.path(), arguments);
        EXPECT_EQ(result.exitCode, 2) << describe(result);
    }
}

// The status lines ninja printed ("[1/7] render temf/a.temf"), one per command run.
std::vector<std::string> commandsRun(const RunResult& result) {
    std::vector<std::string> lines;
    std::istringstream out(result.out);
    std::string line;
    const std::regex status(R"(^\[\d+/\d+\] (.*)$)");
    std::smatch match;
    while (std::getline(out, line))
        if (std::regex_match(line, match, status))
            lines.push_back(match[1]);
    std::sort(lines.begin(), lines.end());
    return lines;
}

RunResult runNinja(const TempStartDirectory& root) {
    return runProgram(NINJA_EXECUTABLE, {}, root.path().string());
}

// Gives a file the time of an edit now.
void touch(const std::string& path) {
    fs::last_write_time(path, fs::file_time_type::clock::now());
}

TEST(TolmNinja, BuildsEverythingThenOnlyWhatAChangeTouched) {
    TempStartDirectory root;
    writeContent(root);
    fs::remove(root.file("temf/gone.temf"));
    // b.temf shows red.bmp too; c.temf only x y.bmp.
    saveMap(root.root(), "b.temf", 1, 1, {{0, 0, 0, "teif\\t\\red.bmp"}});
    saveMap(root.root(), "c.temf", 1, 1, {{2, 0, 0, "teif\\t\\x y.bmp"}});
    const RunResult written = runTolm(root.path(), {"ninja"});
    ASSERT_EQ(written.exitCode, 0) << describe(written);
    ASSERT_TRUE(fs::exists(root.file("build.ninja")));

    RunResult built = runNinja(root);
    ASSERT_EQ(built.exitCode, 0) << describe(built);
    EXPECT_EQ(commandsRun(built),
              (std::vector<std::string>{"check temf/a.temf", "check temf/b.temf",
                                        "check temf/c.temf", "compile tesf/s.txt",
                                        "render temf/a.temf", "render temf/b.temf",
                                        "render temf/c.temf"}))
        << built.out;
    for (const char* output : {"build/check/a.temf.ok", "build/check/b.temf.ok",
                               "build/check/c.temf.ok", "build/png/a.png", "build/png/b.png",
                               "build/png/c.png"})
        EXPECT_TRUE(fs::exists(root.file(output))) << output;
    EXPECT_EQ(readBytes(root.file("build/tesf/s.tesf")),
              readBytes(fixturePath("tolm/script/level.tesf")));

    built = runNinja(root);
    ASSERT_EQ(built.exitCode, 0) << describe(built);
    EXPECT_EQ(commandsRun(built), std::vector<std::string>{}) << built.out;
    EXPECT_NE(built.out.find("no work to do"), std::string::npos) << built.out;

    // An image: only the maps that show it.
    touch(root.file("teif/t/red.bmp"));
    built = runNinja(root);
    EXPECT_EQ(commandsRun(built),
              (std::vector<std::string>{"check temf/a.temf", "check temf/b.temf",
                                        "render temf/a.temf", "render temf/b.temf"}))
        << built.out;
    // The instruction table: only the script. The script's compiled file:
    // only the check of the map that names it.
    touch(root.file("tokens.txt"));
    touch(root.file("tesf/s.tesf"));
    built = runNinja(root);
    EXPECT_EQ(commandsRun(built),
              (std::vector<std::string>{"check temf/a.temf", "compile tesf/s.txt"}))
        << built.out;

    // A new map: the build.ninja is made again and the map built.
    saveMap(root.root(), "d.temf", 1, 1, {{0, 0, 0, "teif\\t\\red.bmp"}});
    built = runNinja(root);
    ASSERT_EQ(built.exitCode, 0) << describe(built);
    EXPECT_EQ(commandsRun(built),
              (std::vector<std::string>{"check temf/d.temf", "regenerate build.ninja",
                                        "render temf/d.temf"}))
        << built.out;
    EXPECT_EQ(commandsRun(runNinja(root)), std::vector<std::string>{});

    // A failed check leaves no stamp: it runs again until it passes.
    fs::rename(root.file("teif/t/x y.bmp"), root.file("teif/t/moved.bmp"));
    built = runNinja(root);
    EXPECT_NE(built.exitCode, 0) << describe(built);
    EXPECT_FALSE(fs::exists(root.file("build/check/c.temf.ok")));
    built = runNinja(root);
    EXPECT_NE(built.exitCode, 0);
    EXPECT_NE(built.out.find("x y.bmp"), std::string::npos) << built.out;
}

TEST(TolmNinja, NamesWithSpacesAndQuotesAndAnotherBuildFolder) {
    TempStartDirectory root;
    writeContent(root);
    fs::remove(root.file("temf/gone.temf"));
    fs::rename(root.file("temf/a.temf"), root.file("temf/my map.temf")); // shows x y.bmp
    saveMap(root.root(), "it's.temf", 1, 1, {{0, 0, 0, "teif\\t\\red.bmp"}});
    fs::create_directories(root.file("ci"));
    // Written for ninja to run in ci/, the root above it, the outputs in ci/out.
    const RunResult written = runTolm(root.path(), {"ninja", "--output", "ci/content.ninja",
                                                    "--build-dir", "ci/out"});
    ASSERT_EQ(written.exitCode, 0) << describe(written);
    auto ninja = [&] {
        return runProgram(NINJA_EXECUTABLE, {"-f", "content.ninja"}, root.file("ci"));
    };
    const RunResult built = ninja();
    ASSERT_EQ(built.exitCode, 0) << describe(built);
    for (const char* output : {"ci/out/png/my map.png", "ci/out/check/my map.temf.ok",
                               "ci/out/png/it's.png", "ci/out/check/it's.temf.ok",
                               "ci/out/tesf/s.tesf"})
        EXPECT_TRUE(fs::exists(root.file(output))) << output;

    // The root lies outside ci/: its files are named by absolute paths. A
    // name with a space is read back from a depfile; ninja's depfile reader
    // cuts a name at a quote, so the map named with one is checked and drawn
    // again at every run (never left out of date).
    const std::string spaced = root.file("temf/my map.temf");
    const std::string quoted = root.file("temf/it's.temf");
    EXPECT_EQ(commandsRun(ninja()),
              (std::vector<std::string>{"check " + quoted, "render " + quoted}));
    touch(root.file("teif/t/x y.bmp"));
    EXPECT_EQ(commandsRun(ninja()), (std::vector<std::string>{"check " + quoted, "check " + spaced,
                                                              "render " + quoted,
                                                              "render " + spaced}));
}

} // namespace
