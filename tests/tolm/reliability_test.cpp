// tolm on a hostile file system: where outputs go, outputs that would destroy
// inputs, messages that say what happened.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <filesystem>
#include <functional>
#include <future>

#include "content_builder.h"
#include "test_support.h"
#include "tolm_runner.h"
#include "foundation/utilities.h"

namespace {

namespace fs = std::filesystem;

// Runs the tolm executable against temporary content roots prepared on disk and checks its exit
// code, its standard streams and the files it leaves behind. The outputs covered include standard
// output, links, devices, FIFOs, files with their own mode, outputs that name one of the run's
// inputs, and exports that fail partway. Messages are checked for a real cause, for names escaped
// on standard output, and for errors that stay within their own run when runs share a root.
// Table-driven tests give each case a fresh TempStartDirectory, so no case sees files left by
// another.
mode_t modeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode;
}

// rfind with a start position of 0 can only match at the very beginning, so this is a prefix test
// for the PNG signature and never scans the rest of the bytes.
bool isPng(const std::string& bytes) {
    return bytes.rfind("\x89PNG\r\n\x1a\n", 0) == 0;
}

// Reads the whole file and reuses isPng on the bytes as a string.
bool isPngFile(const std::string& path) {
    const std::vector<std::uint8_t> bytes = readBytes(path);
    return isPng(std::string(bytes.begin(), bytes.end()));
}

// A root with one 32 x 32 image and a 2 x 1 map of it.
void writeSmallContent(const TempStartDirectory& root) {
    writeSolidBitmap(root.file("teif/t/0_0.bmp"), 32, 32, {200, 0, 0});
    // Both cells of the 2 x 1 map sit on layer 0, at columns 0 and 1, and use the same image under
    // its backslash-separated stored name.
    saveMap(root.root(), "level.temf", 2, 1,
            {{0, 0, 0, "teif\\t\\0_0.bmp"}, {0, 1, 0, "teif\\t\\0_0.bmp"}});
}

// One output target per case: prepare is optional and is skipped when empty, while check is always
// called with the root and the run's result.
struct OutputCase {
    const char* name;
    std::string output;
    std::function<void(const TempStartDirectory&)> prepare;
    std::function<void(const TempStartDirectory&, const RunResult&)> check;
};

TEST(TolmOutputs, RegularFilesAreReplacedEverythingElseWrittenThrough) {
    // Each case writes this name into the root's folder, so the 250-byte file name itself must be
    // accepted.
    const std::string longName(250, 'n');
    const OutputCase cases[] = {
        {"standard output as -",
         "-",
         {},
         [](const TempStartDirectory& root, const RunResult& result) {
             EXPECT_TRUE(isPng(result.out));
             // "-" selects standard output, so no file named "-" may appear in the root.
             EXPECT_FALSE(fs::exists(root.file("-")));
         }},
        // The name of an open descriptor, as /dev/stdout is (a link of our
        // own, so that a fault cannot replace the system's /dev/stdout).
        {"/proc/self/fd/1 through a link",
         "stdout",
         [](const TempStartDirectory& root) {
             fs::create_symlink("/proc/self/fd/1", root.file("stdout"));
         },
         [](const TempStartDirectory& root, const RunResult& result) {
             EXPECT_TRUE(isPng(result.out));
             // The link must still be a link after the run, so the write went through it instead
             // of replacing it.
             EXPECT_TRUE(S_ISLNK(modeOf(root.file("stdout"))));
         }},
        {"symlink", "link.png",
         [](const TempStartDirectory& root) {
             fs::create_directory(root.file("pictures"));
             writeText(root.file("pictures/map.png"), "old");
             fs::create_symlink("pictures/map.png", root.file("link.png"));
         },
         [](const TempStartDirectory& root, const RunResult&) {
             // The link survives and its target now holds the PNG, which shows the write followed
             // the link.
             EXPECT_TRUE(S_ISLNK(modeOf(root.file("link.png"))));
             EXPECT_TRUE(isPngFile(root.file("pictures/map.png")));
         }},
        {"file with its own mode", "out.png",
         [](const TempStartDirectory& root) {
             writeText(root.file("out.png"), "old");
             fs::permissions(root.file("out.png"), fs::perms(0604));
         },
         [](const TempStartDirectory& root, const RunResult&) {
             EXPECT_TRUE(isPngFile(root.file("out.png")));
             // Masking with 07777 drops the file-type bits of st_mode, leaving only the permission
             // bits, which must still be 0604.
             EXPECT_EQ(modeOf(root.file("out.png")) & 07777, 0604u);
         }},
        {"name of 250 characters",
         longName,
         {},
         [&](const TempStartDirectory& root, const RunResult&) {
             EXPECT_TRUE(isPngFile(root.file(longName)));
         }},
    };
    for (const OutputCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempStartDirectory root;
        writeSmallContent(root);
        if (c.prepare)
            c.prepare(root);
        // The output name is relative to the content root, which runTolm is given as the working
        // directory.
        const RunResult result = runTolm(root.path(), {"map", "render", "level.temf", c.output});
        EXPECT_EQ(result.exitCode, 0) << describe(result);
        c.check(root, result);
    }
}

TEST(TolmOutputs, DevNullStaysADevice) {
    TempStartDirectory root;
    writeSmallContent(root);
    // A null device of our own (major 1, minor 3): a fault must not be able to
    // replace the system's /dev/null.
    const std::string device = root.file("null");
    // mknod of a character device needs privilege, so an ordinary user skips the test instead of
    // failing it.
    if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "cannot make a device node here (needs root): " << std::strerror(errno);
    for (const char* command : {"render", "export-tmx"}) {
        SCOPED_TRACE(command);
        const RunResult result = runTolm(root.path(), {"map", command, "level.temf", "null"});
        EXPECT_EQ(result.exitCode, 0) << describe(result);
        EXPECT_TRUE(S_ISCHR(modeOf(device)));
        // An export would otherwise create a folder named after the output plus "_images", as
        // level.tmx gets level_images, and that folder must not appear for a device.
        EXPECT_FALSE(fs::exists(root.file("null_images")));
    }
}

TEST(TolmOutputs, FifoOutputIsWrittenNotReplaced) {
    TempStartDirectory root;
    writeSmallContent(root);
    const std::string fifo = root.file("pipe.teif");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The reader is started before the run because opening a FIFO for writing blocks until a
    // reader opens it, so without it tolm would hang.
    auto reader = std::async(std::launch::async, [&] { return readBytes(fifo); });
    const RunResult result = runTolm(root.path(), {"image", "convert", "teif/t/0_0.bmp", fifo});
    EXPECT_EQ(result.exitCode, 0) << describe(result);
    // 32 * 32 * 4 is 4096 bytes, the raw pixels of the 32 x 32 image at four bytes each, and the
    // converted file must be larger.
    EXPECT_GT(reader.get().size(), 32u * 32u * 4u);
    EXPECT_TRUE(S_ISFIFO(modeOf(fifo)));
}

TEST(TolmMessages, WriteErrorOnStandardOutputIsAFailure) {
    TempStartDirectory root;
    writeSmallContent(root);
    for (const char* command : {"map info level.temf", "map render level.temf -"}) {
        SCOPED_TRACE(command);
        // The shell sets $0 from the argument after the -c script, so "$0" runs TOLM_EXECUTABLE
        // with the redirect to /dev/full, where every write fails with ENOSPC. The sanitizer's own
        // exit code of 86 keeps a sanitizer report apart from the expected exit code 1.
        const RunResult result = runProgram(
            "/bin/sh", {"-c", std::string("\"$0\" ") + command + " > /dev/full", TOLM_EXECUTABLE},
            root.path(), {{"ASAN_OPTIONS", "exitcode=86:detect_leaks=0"}});
        EXPECT_EQ(result.exitCode, 1) << describe(result);
        EXPECT_NE(result.err.find("No space left on device"), std::string::npos)
            << describe(result);
    }
}

TEST(TolmMessages, FrameValuesOutsideTheTextureAreRefused) {
    TempStartDirectory root;
    writeSmallContent(root);
    // The first two values lie outside 0 to 1 (1.5 and -0.25) and the third is not finite, so each
    // must be refused before any output is written.
    for (const char* frame : {"0,0,1.5,1", "-0.25,0,1,1", "0,0,1,inf"}) {
        SCOPED_TRACE(frame);
        const RunResult result = runTolm(
            root.path(), {"image", "convert", "teif/t/0_0.bmp", "out.teif", "--frame", frame});
        EXPECT_EQ(result.exitCode, 2) << describe(result);
        EXPECT_FALSE(fs::exists(root.file("out.teif")));
    }
}

TEST(TolmOutputs, AnOutputThatIsAnInputIsRefusedAndTheInputKept) {
    // kept is the one file whose bytes are compared before and after the run.
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string kept; // the input that must stay as it was
    };
    const Case cases[] = {
        {"render over the map",
         {"map", "render", "level.temf", "temf/level.temf"},
         "temf/level.temf"},
        {"render over an image",
         {"map", "render", "level.temf", "teif/t/0_0.bmp"},
         "teif/t/0_0.bmp"},
        {"render through a link to the map",
         {"map", "render", "level.temf", "map-link"},
         "temf/level.temf"},
        {"export over the map",
         {"map", "export-tmx", "level.temf", "temf/level.temf"},
         "temf/level.temf"},
        {"convert a bitmap over itself",
         {"image", "convert", "teif/t/0_0.bmp", "teif/t/0_0.bmp"},
         "teif/t/0_0.bmp"},
        {"import over the TMX map",
         {"map", "import-tmx", "temf/from.temf", "from.temf"},
         "temf/from.temf"},
        {"script named like its own text", {"script", "compile", "own.txt"}, "tesf/own.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempStartDirectory root;
        writeSmallContent(root);
        // The link lets one case reach temf/level.temf under another name, so spotting an output
        // that is also an input must work through links.
        fs::create_symlink("temf/level.temf", root.file("map-link"));
        // The tile image is named relative to the TMX file in temf/, so ../teif/t/0_0.bmp reaches
        // the root's bitmap.
        writeText(root.file("temf/from.temf"), R"(<?xml version="1.0" encoding="UTF-8"?>
<map version="1.8" orientation="orthogonal" width="1" height="1" tilewidth="32" tileheight="32">
 <tileset firstgid="1" name="set"><tile id="0"><image width="32" height="32" source="../teif/t/0_0.bmp"/></tile></tileset>
 <layer id="1" name="Ground" width="1" height="1"><data encoding="csv">1</data></layer>
</map>
)");
        writeText(root.file("tesf/own.txt"), "; a script\r\n");
        // The token table lets the script compile case get as far as choosing its output.
        writeText(root.file("tokens.txt"), "1:stop\r\n");
        // The snapshot is taken after every file is written, so any change made by the run shows
        // in the comparison.
        const std::vector<std::uint8_t> before = readBytes(root.file(c.kept));
        const RunResult result = runTolm(root.path(), c.arguments);
        EXPECT_NE(result.exitCode, 0) << describe(result);
        EXPECT_NE(result.err.find("tolm: "), std::string::npos) << describe(result);
        EXPECT_EQ(readBytes(root.file(c.kept)), before);
    }
}

TEST(TolmOutputs, FailedExportLeavesNoTileImages) {
    TempStartDirectory root;
    writeSmallContent(root);
    // A folder with the output's name makes the TMX file impossible to write after its tile images
    // could have been written.
    fs::create_directories(root.file("out/map.tmx")); // the TMX file cannot be written
    const RunResult result =
        runTolm(root.path(), {"map", "export-tmx", "level.temf", "out/map.tmx"});
    EXPECT_TRUE(failedWithMessage(result, "is a directory"));
    // The tile images' folder would be out/map_images, so its absence shows nothing from the
    // failed export was left behind.
    EXPECT_FALSE(fs::exists(root.file("out/map_images"))) << describe(result);
    EXPECT_TRUE(fs::exists(root.file("out/map.tmx")));
}

TEST(TolmOutputs, ExportRefusesNamesATmxMapCannotHold) {
    // The TMX map names its tile images by paths in a folder named after the
    // output, and keeps the script and music names as text: bytes that are not
    // UTF-8 would not survive.
    struct Case {
        const char* name;
        std::string output;
        const char* scriptName;
        std::string mention;
    };
    // 0xff never occurs in UTF-8, and 0xe9 starts a multi-byte sequence that the ASCII 't' cannot
    // continue, so neither name is valid UTF-8.
    const Case cases[] = {
        {"output name", "out/\xff\xfe-map.tmx", "forest.tesf", "is not plain UTF-8"},
        {"script name", "out/map.tmx", "for\xe9t.tesf", "cannot be kept in a TMX map"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempStartDirectory root;
        writeSolidBitmap(root.file("teif/t/0_0.bmp"), 32, 32, {200, 0, 0});
        const char* scriptName = c.scriptName;
        // The hook runs before the map is saved and overwrites its script name, bounded by
        // kPathSize.
        saveMap(root.root(), "level.temf", 1, 1, {{0, 0, 0, "teif\\t\\0_0.bmp"}},
                [scriptName](TileMap& map) { copyName(map.scriptName, kPathSize, scriptName); });
        fs::create_directories(root.file("out"));
        const RunResult result =
            runTolm(root.path(), {"map", "export-tmx", "level.temf", c.output});
        EXPECT_TRUE(failedWithMessage(result, c.mention));
        // The out folder starts empty, so any file in it came from the refused export.
        EXPECT_TRUE(fs::is_empty(root.file("out"))) << "the export left files behind";
    }
}

TEST(TolmParallelRuns, RunsInOneContentRootDoNotSeeEachOthersErrors) {
    // Good maps render while maps naming a damaged image fail, all at once in
    // one content root: each run reports its own outcome only.
    TempStartDirectory root;
    writeSmallContent(root);
    writeSolidBitmap(root.file("teif/t/1_0.bmp"), 32, 32, {0, 0, 200});
    // Four bad maps are saved while 1_0.bmp is still a real bitmap.
    for (int i = 0; i < 4; ++i)
        saveMap(root.root(), "bad" + std::to_string(i) + ".temf", 2, 1,
                {{0, 0, 0, "teif\\t\\1_0.bmp"}});
    // The image is damaged only after every bad map is saved.
    writeText(root.file("teif/t/1_0.bmp"), "not a bitmap");
    std::vector<std::future<std::pair<std::string, RunResult>>> runs;
    // Even values of i render the good map to their own out<i>.png, while odd values run info on
    // bad<i % 4>.temf, so good and bad runs interleave.
    for (int i = 0; i < 40; ++i) {
        // root is captured by reference and must outlive every future; all of them are collected
        // below before the test returns.
        runs.push_back(std::async(std::launch::async, [&root, i] {
            const bool good = i % 2 == 0;
            const std::vector<std::string> arguments =
                good ? std::vector<std::string>{"map", "render", "level.temf",
                                                "out" + std::to_string(i) + ".png"}
                     : std::vector<std::string>{"map", "info",
                                                "bad" + std::to_string(i % 4) + ".temf"};
            return std::pair{std::string(good ? "good " : "bad ") + std::to_string(i),
                             runTolm(root.path(), arguments)};
        }));
    }
    for (auto& run : runs) {
        const auto [name, result] = run.get();
        SCOPED_TRACE(name);
        if (name.starts_with("good")) {
            EXPECT_EQ(result.exitCode, 0) << describe(result);
            // A good run must print nothing on standard error, so no message from a concurrent bad
            // run may reach it.
            EXPECT_EQ(result.err, "");
        } else {
            EXPECT_TRUE(failedWithMessage(result, "1_0.bmp"));
        }
    }
}

// A run as user nobody: skips the test when privileges cannot be dropped.
#define SKIP_WHEN_PRIVILEGED(result)                                                               \
    if ((result).exitCode == kCannotDropPrivileges)                                                \
    GTEST_SKIP() << "cannot drop privileges to user nobody"

// writeSmallContent plus bad.temf, whose image teif/t/1_0.bmp is damaged, and
// a script to compile.
void writeContentWithADamagedImage(const TempStartDirectory& root) {
    writeSmallContent(root);
    writeSolidBitmap(root.file("teif/t/1_0.bmp"), 32, 32, {0, 0, 200});
    saveMap(root.root(), "bad.temf", 2, 1,
            {{0, 0, 0, "teif\\t\\1_0.bmp"}, {0, 1, 0, "teif\\t\\0_0.bmp"}});
    // As in the parallel test, the bitmap is damaged only after bad.temf is saved.
    writeText(root.file("teif/t/1_0.bmp"), "not a bitmap");
    // The script fixtures give the script compile command a token table and a source text.
    writeBytes(root.file("tokens.txt"), readBytes(fixturePath("tolm/script/tokens.txt")));
    writeBytes(root.file("tesf/level.txt"), readBytes(fixturePath("tolm/script/level.txt")));
}

TEST(TolmOutputs, AFileTheUserMayNotWriteIsRefusedNotReplaced) {
    // The rename of an atomic write would replace it: exit 1 with the
    // reason, the file as it was.
    struct Case {
        const char* name;
        mode_t mode;
        bool unprivileged;
        const char* mention;
    };
    // The first case makes the file read-only for its owner; the second leaves 0644 but runs as
    // another user who cannot write it.
    const Case cases[] = {
        {"mode 0444", 0444, false, "is read-only (no one may write it): not replaced"},
        {"another user's file without write permission", 0644, true,
         "is read-only for you (Permission denied): not replaced"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempStartDirectory root;
        writeSmallContent(root);
        ::chmod(root.path().c_str(), 0777);
        // The content root was opened to every user just before this, so the unprivileged run can
        // create files beside out.teif, and the refusal must come from the target's own
        // permissions.
        writeText(root.file("out.teif"), "previous");
        ::chmod(root.file("out.teif").c_str(), c.mode);
        const std::vector<std::string> arguments{"image", "convert", "teif/t/0_0.bmp",
                                                 "out.teif"};
        const RunResult result = c.unprivileged ? runTolmUnprivileged(root.path(), arguments)
                                                : runTolm(root.path(), arguments);
        // When the run could not switch to user nobody, the test is skipped instead of judging its
        // result.
        SKIP_WHEN_PRIVILEGED(result);
        EXPECT_EQ(result.exitCode, 1) << describe(result);
        EXPECT_TRUE(failedWithMessage(result, c.mention));
        // The eight bytes of "previous" must be unchanged.
        EXPECT_EQ(readBytes(root.file("out.teif")),
                  (std::vector<std::uint8_t>{'p', 'r', 'e', 'v', 'i', 'o', 'u', 's'}));
    }
}

TEST(TolmResults, FailuresAreReportedWhenTheLogCannotBeWritten) {
    struct Command {
        const char* name;
        std::vector<std::string> arguments;
        std::string mention;
        std::string output; // must not exist afterwards
    };
    const Command commands[] = {
        {"map info", {"map", "info", "bad.temf"}, "1_0.bmp", ""},
        {"map render", {"map", "render", "bad.temf", "out/bad.png"}, "1_0.bmp", "out/bad.png"},
        {"map export-tmx",
         {"map", "export-tmx", "bad.temf", "out/bad.tmx"},
         "1_0.bmp",
         "out/bad.tmx"},
        {"script compile", {"script", "compile", "level.tesf"}, "level.tesf", ""},
    };
    // Each command runs twice, once with the log blocked by a folder named debug.txt and once as
    // an unprivileged user.
    for (const bool readOnlyRoot : {false, true}) {
        for (const Command& command : commands) {
            SCOPED_TRACE(std::string(command.name) +
                         (readOnlyRoot ? ", read-only content root" : ", debug.txt a folder"));
            TempStartDirectory root;
            writeContentWithADamagedImage(root);
            fs::create_directory(root.file("out"));
            // out/ is given every permission, 0777, so in the unprivileged case it is the one
            // place that user may write.
            fs::permissions(root.file("out"), fs::perms::all);
            RunResult result;
            if (readOnlyRoot) {
                // Nobody may write nothing but out/: neither debug.txt nor tesf.
                result = runTolmUnprivileged(root.path(), command.arguments);
                SKIP_WHEN_PRIVILEGED(result);
            } else {
                // A folder where the log file would go means the log cannot be opened.
                fs::create_directories(root.file("debug.txt"));
                fs::create_directories(root.file("tesf/level.tesf")); // cannot be saved
                result = runTolm(root.path(), command.arguments);
            }
            // The failure must still be reported on standard error even though the log could not
            // be written.
            EXPECT_TRUE(failedWithMessage(result, command.mention));
            if (!command.output.empty()) {
                // The failed command must not leave its output file.
                EXPECT_FALSE(fs::exists(root.file(command.output)));
            }
        }
    }
}

TEST(TolmMessages, SayWhatHappened) {
    struct Case {
        const char* name;
        std::function<void(const TempStartDirectory&)> prepare;
        bool unprivileged;
        std::string mention;
        std::string absent; // a wrong reason that must not be given
    };
    // Each case names the true cause in mention and a misleading cause in absent.
    const Case cases[] = {
        {"unreadable image",
         [](const TempStartDirectory& root) { ::chmod(root.file("teif/t/0_0.bmp").c_str(), 0); },
         true, "Permission denied", "damaged"},
        {"folder that may not be searched",
         [](const TempStartDirectory& root) { ::chmod(root.file("teif/t").c_str(), 0700); }, true,
         "Permission denied", "does not exist"},
        {"image missing",
         [](const TempStartDirectory& root) { fs::remove(root.file("teif/t/0_0.bmp")); }, false,
         "does not exist", "damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempStartDirectory root;
        writeSmallContent(root);
        c.prepare(root);
        // Both commands meet the same broken image.
        for (const char* command : {"check", "info"}) {
            SCOPED_TRACE(command);
            const std::vector<std::string> arguments{"map", command, "level.temf"};
            const RunResult result = c.unprivileged ? runTolmUnprivileged(root.path(), arguments)
                                                    : runTolm(root.path(), arguments);
            SKIP_WHEN_PRIVILEGED(result);
            // Only check is required to name the cause; both commands must avoid giving the wrong
            // one.
            if (std::string(command) == "check") { // info names the file, check also the cause
                EXPECT_TRUE(failedWithMessage(result, c.mention));
            }
            EXPECT_EQ(result.err.find(c.absent), std::string::npos) << describe(result);
        }
        ::chmod(root.file("teif/t").c_str(), 0755);
    }
}

TEST(TolmMessages, AContentRootTooLongForItsImagesSaysSo) {
    TempStartDirectory root;
    writeSmallContent(root);
    // Root and image name together pass the 259 characters a path may hold.
    fs::path longRoot = root.path();
    // The loop only runs while the size is below 240, so 250 minus it stays positive. A
    // 20-character root grows to 81, 142 and 203 characters, then 47 more 'd's bring it to 251.
    while (longRoot.string().size() < 240)
        longRoot /= std::string(std::min<std::size_t>(60, 250 - longRoot.string().size()), 'd');
    fs::create_directories(longRoot);
    // Only the teif and temf folders move under the long root, and --root points the run at them.
    fs::rename(root.file("teif"), longRoot / "teif");
    fs::rename(root.file("temf"), longRoot / "temf");
    for (const char* command : {"check", "info"}) {
        SCOPED_TRACE(command);
        const RunResult result =
            runTolm(root.path(), {"--root", longRoot.string(), "map", command, "level.temf"});
        EXPECT_TRUE(failedWithMessage(result, "longer than 259 characters"));
        // A path that is too long must not be reported as a damaged image.
        EXPECT_EQ(result.err.find("damaged"), std::string::npos) << describe(result);
    }
}

TEST(TolmMessages, NamesFromTheMapAreEscapedOnStandardOutput) {
    TempStartDirectory root;
    writeSolidBitmap(root.file("teif/t/0_0.bmp"), 32, 32, {200, 0, 0});
    saveMap(root.root(), "level.temf", 1, 1, {{0, 0, 0, "teif\\t\\0_0.bmp"}}, [](TileMap& map) {
        // Control bytes in the map's names must reach standard output only in escaped form.
        copyName(map.scriptName, kPathSize, "evil\x1b[2J\r\nlevel.tesf");
        copyName(map.musicName, kPathSize, "\x07music");
    });
    const RunResult result = runTolm(root.path(), {"map", "info", "level.temf"});
    EXPECT_EQ(result.exitCode, 0) << describe(result);
    // Each control byte is expected as a \x escape with two hex digits: the escape byte as \x1b,
    // CR as \x0d and LF as \x0a, while printable characters stay as they are.
    EXPECT_NE(result.out.find("script: evil\\x1b[2J\\x0d\\x0alevel.tesf\n"), std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("music: \\x07music\n"), std::string::npos) << result.out;
    // No raw escape byte may reach standard output.
    EXPECT_EQ(result.out.find('\x1b'), std::string::npos);
}

TEST(TolmContentRoot, NamesLeadingOutOfTheRootThroughLinksAreRefused) {
    // The links made below point into this second temporary folder.
    TempStartDirectory outside; // where the links lead
    writeSolidBitmap(outside.file("art/0_0.bmp"), 32, 32, {0, 200, 0});
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {"folder pack writes through the link", {"folder", "pack", "linked"}},
        {"map check of a map naming an image there", {"map", "check", "linked.temf"}},
        {"map info of that map", {"map", "info", "linked.temf"}},
        {"TMX engine image property through the link",
         {"map", "import-tmx", "linked.tmx", "new.temf"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempStartDirectory root;
        // The map is saved while teif/linked is a real folder, then the folder
        // becomes a link to one outside the root.
        writeSolidBitmap(root.file("teif/linked/0_0.bmp"), 32, 32, {0, 200, 0});
        saveMap(root.root(), "linked.temf", 1, 1, {{0, 0, 0, "teif\\linked\\0_0.bmp"}});
        fs::remove_all(root.file("teif/linked"));
        // The link replaces the real folder after the map is saved, so the map names a path inside
        // the root that now leads outside it.
        fs::create_directory_symlink(outside.file("art"), root.file("teif/linked"));
        writeSolidBitmap(root.file("teif/t/0_0.bmp"), 32, 32, {200, 0, 0});
        writeText(root.file("linked.tmx"), R"(<?xml version="1.0" encoding="UTF-8"?>
<map version="1.8" orientation="orthogonal" width="1" height="1" tilewidth="32" tileheight="32">
 <tileset firstgid="1" name="set"><tile id="0"><properties><property name="engine image" value="teif\linked\0_0.bmp"/></properties><image width="32" height="32" source="teif/t/0_0.bmp"/></tile></tileset>
 <layer id="1" name="Ground" width="1" height="1"><data encoding="csv">1</data></layer>
</map>
)");
        const RunResult result = runTolm(root.path(), c.arguments);
        EXPECT_TRUE(failedWithMessage(result, "outside the content root"));
        // Packing would write a .teif beside the linked bitmap, so its absence shows nothing was
        // written outside the root.
        EXPECT_FALSE(fs::exists(outside.file("art/0_0.teif")));
        // The TMX import case must not create its map.
        EXPECT_FALSE(fs::exists(root.file("temf/new.temf")));
    }
}

} // namespace
