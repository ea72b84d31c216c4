// Reading and writing files on a hostile file system: special files, links,
// modes, long names, files that never end.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>

#include "byte_io.h"
#include "test_support.h"
#include "utilities.h"

namespace {

namespace fs = std::filesystem;

const std::vector<std::uint8_t> kNew = {'n', 'e', 'w'};

std::string slurp(const std::string& path) {
    const std::vector<std::uint8_t> bytes = readBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

mode_t modeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode;
}

// Every entry of a folder, by name.
std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Restores the umask when it goes.
struct ScopedUmask {
    explicit ScopedUmask(mode_t mask) : previous(::umask(mask)) {}
    ~ScopedUmask() { ::umask(previous); }
    mode_t previous;
};

struct OutputCase {
    const char* name;
    // Prepares the folder; returns the path to write to.
    std::function<std::string(const fs::path&)> prepare;
    // Checks the folder afterwards.
    std::function<void(const fs::path&)> check;
};

TEST(WriteFileAtomically, ReplacesRegularFilesAndWritesThroughEverythingElse) {
    const ScopedUmask umask(027);
    const std::string longName(255, 'n');
    const OutputCase cases[] = {
        {"new file follows the umask", [](const fs::path& d) { return (d / "out").string(); },
         [](const fs::path& d) {
             EXPECT_EQ(slurp((d / "out").string()), "new");
             EXPECT_EQ(modeOf((d / "out").string()) & 07777, 0640u);
         }},
        {"rewritten file keeps its mode",
         [](const fs::path& d) {
             writeText((d / "out").string(), "previous, longer");
             ::chmod((d / "out").c_str(), 0751);
             return (d / "out").string();
         },
         [](const fs::path& d) {
             EXPECT_EQ(slurp((d / "out").string()), "new");
             EXPECT_EQ(modeOf((d / "out").string()) & 07777, 0751u);
         }},
        {"symlink is written through",
         [](const fs::path& d) {
             fs::create_directory(d / "real");
             writeText((d / "real/target").string(), "old");
             fs::create_symlink("real/target", d / "link");
             return (d / "link").string();
         },
         [](const fs::path& d) {
             EXPECT_TRUE(S_ISLNK(modeOf((d / "link").string())));
             EXPECT_EQ(slurp((d / "real/target").string()), "new");
             EXPECT_EQ(entries(d / "real"), std::vector<std::string>{"target"});
         }},
        {"dangling symlink creates its target",
         [](const fs::path& d) {
             fs::create_symlink("made", d / "link");
             return (d / "link").string();
         },
         [](const fs::path& d) {
             EXPECT_TRUE(S_ISLNK(modeOf((d / "link").string())));
             EXPECT_EQ(slurp((d / "made").string()), "new");
         }},
        {"name of 255 characters", [&](const fs::path& d) { return (d / longName).string(); },
         [&](const fs::path& d) { EXPECT_EQ(slurp((d / longName).string()), "new"); }},
    };
    for (const OutputCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempStartDirectory dir;
        const std::string path = c.prepare(dir.path());
        const std::vector<std::string> before = entries(dir.path());
        std::string reason;
        ASSERT_TRUE(writeFileAtomically(path, kNew, &reason)) << reason;
        c.check(dir.path());
        // Nothing else appeared: no temporary file stays behind.
        std::vector<std::string> after = entries(dir.path());
        std::vector<std::string> expected = before;
        if (std::find(before.begin(), before.end(), fs::path(path).filename()) == before.end())
            expected.push_back(fs::path(path).filename());
        if (std::string(c.name).starts_with("dangling"))
            expected.push_back("made");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(after, expected);
    }
}

TEST(WriteFileAtomically, FifoIsWrittenInPlaceAndDirectoryRefused) {
    TempStartDirectory dir;
    const std::string fifo = dir.file("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto reader = std::async(std::launch::async, [&] { return slurp(fifo); });
    std::string reason;
    EXPECT_TRUE(writeFileAtomically(fifo, kNew, &reason)) << reason;
    EXPECT_EQ(reader.get(), "new");
    EXPECT_TRUE(S_ISFIFO(modeOf(fifo)));

    fs::create_directory(dir.file("folder"));
    EXPECT_FALSE(writeFileAtomically(dir.file("folder"), kNew, &reason));
    EXPECT_EQ(reason, "is a directory");
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"folder", "pipe"}));
}

TEST(WriteFileAtomically, FailedWriteLeavesNoTemporaryFile) {
    // A folder that takes no new file (as a full disk would refuse one).
    TempStartDirectory dir;
    fs::create_directory(dir.file("locked"));
    writeText(dir.file("locked/out"), "old");
    ::chmod(dir.file("locked").c_str(), 0555);
    const int code = runUnprivileged([&] {
        std::string reason;
        return writeFileAtomically(dir.file("locked/out"), kNew, &reason) ? 1 : 0;
    });
    ::chmod(dir.file("locked").c_str(), 0755);
    if (code == -1)
        GTEST_SKIP() << "cannot drop privileges to user nobody";
    EXPECT_EQ(code, 0) << "the write into a read-only folder did not fail";
    EXPECT_EQ(slurp(dir.file("locked/out")), "old");
    EXPECT_EQ(entries(dir.file("locked")), std::vector<std::string>{"out"});
}

TEST(ReadWholeFile, RefusesSpecialAndOverlongFilesWithoutBlocking) {
    TempStartDirectory dir;
    const std::string fifo = dir.file("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    writeText(dir.file("big"), std::string(101, 'x'));
    fs::create_directory(dir.file("folder"));
    struct Case {
        std::string path;
        std::string reason;
    };
    const Case cases[] = {
        {fifo, "not a regular file"},
        {"/dev/zero", "not a regular file"},
        {"/dev/urandom", "not a regular file"},
        {dir.file("big"), "larger than 100 bytes"},
        {dir.file("folder"), "is a directory"},
        {dir.file("missing"), "cannot open (No such file or directory)"},
        {dir.file(std::string(300, 'n')), "cannot open (File name too long)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto read = std::async(std::launch::async, [&] {
            std::string reason;
            const bool ok = readWholeFile(c.path, 100, &reason).has_value();
            return ok ? std::string("read") : reason;
        });
        if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // Release a reader stuck in open() before failing.
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
            FAIL() << "the read blocked";
        }
        EXPECT_EQ(read.get(), c.reason);
    }
}

TEST(ReadWholeFile, UnreadableFileSaysPermissionDenied) {
    TempStartDirectory dir;
    writeText(dir.file("secret"), "x");
    ::chmod(dir.file("secret").c_str(), 0);
    const int code = runUnprivileged([&] {
        std::string reason;
        return !readWholeFile(dir.file("secret"), 100, &reason) &&
                       reason == "cannot open (Permission denied)"
                   ? 0
                   : 1;
    });
    if (code == -1)
        GTEST_SKIP() << "cannot drop privileges to user nobody";
    EXPECT_EQ(code, 0);
}

TEST(DebugLog, NeverBlocksOnAFifoNorWritesThroughALinkOutsideTheRoot) {
    TempStartDirectory outside;
    const std::string elsewhere = outside.file("elsewhere.txt");
    writeText(elsewhere, "");
    TempStartDirectory dir;
    fs::create_symlink(elsewhere, dir.file("debug.txt"));
    DebugLog("through the link");
    EXPECT_EQ(slurp(elsewhere), "");

    fs::remove(dir.file("debug.txt"));
    ASSERT_EQ(::mkfifo(dir.file("debug.txt").c_str(), 0600), 0);
    auto logged = std::async(std::launch::async, [] { DebugLog("into a pipe"); });
    EXPECT_EQ(logged.wait_for(std::chrono::seconds(10)), std::future_status::ready);

    // A link that stays inside the root is followed.
    fs::remove(dir.file("debug.txt"));
    writeText(dir.file("log.txt"), "");
    fs::create_symlink("log.txt", dir.file("debug.txt"));
    DebugLog("inside");
    EXPECT_EQ(slurp(dir.file("log.txt")), "inside\r\n");
}

} // namespace
