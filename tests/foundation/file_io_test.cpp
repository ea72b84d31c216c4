// Reading and writing files on a hostile file system: special files, links,
// modes, long names, files that never end.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>

#include "foundation/byte_io.h"
#include "test_support.h"
#include "foundation/utilities.h"

namespace {

namespace fs = std::filesystem;

// The three bytes every write below stores. Checks compare a file against "new", so a file that
// still holds its earlier text shows the write did not happen.
const std::vector<std::uint8_t> kNew = {'n', 'e', 'w'};

// Reads the whole file through readBytes and turns its bytes into a string, so checks can compare
// against literals. Reading a FIFO this way waits until the writer closes its end.
std::string slurp(const std::string& path) {
    const std::vector<std::uint8_t> bytes = readBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// lstat is used instead of stat so that a symlink reports its own mode; the link cases rely on
// this to check that the link is still a link after the write. On failure the EXPECT records it,
// and the zeroed struct gives mode 0.
mode_t modeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode;
}

// Every entry of a folder, by name.
std::vector<std::string> entries(const fs::path& folder) {
    // Names are sorted so that comparing against an expected list does not depend on the
    // directory's iteration order, which std::filesystem leaves unspecified.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Restores the umask when it goes.
struct ScopedUmask {
    // umask returns the mask it replaces; keeping it lets the destructor put it back. The mask
    // applies to the whole process, so without the restore later tests would create files under
    // this test's mask.
    explicit ScopedUmask(mode_t mask) : previous(::umask(mask)) {}
    ~ScopedUmask() { ::umask(previous); }
    mode_t previous;
};

// One row of the table-driven atomic-write test. name labels the SCOPED_TRACE, prepare builds the
// folder's contents and gives the path to write, and check inspects the folder afterwards.
struct OutputCase {
    const char* name;
    // Prepares the folder; returns the path to write to.
    std::function<std::string(const fs::path&)> prepare;
    // Checks the folder afterwards.
    std::function<void(const fs::path&)> check;
};

TEST(WriteFileAtomically, ReplacesRegularFilesAndWritesThroughEverythingElse) {
    // Mask 027 clears group write and every "other" bit, so a requested mode of 0666 comes out as
    // 0640, which is what the first case expects for a new file.
    const ScopedUmask umask(027);
    // 255 bytes is the longest single name that common Linux file systems accept for one path
    // component.
    const std::string longName(255, 'n');
    const OutputCase cases[] = {
        {"new file follows the umask", [](const fs::path& d) { return (d / "out").string(); },
         [](const fs::path& d) {
             EXPECT_EQ(slurp((d / "out").string()), "new");
             EXPECT_EQ(modeOf((d / "out").string()) & 07777, 0640u);
         }},
        {"rewritten file keeps its mode",
         [](const fs::path& d) {
             // The earlier text is longer than "new", so a rewrite that did not truncate would
             // leave its tail behind and fail the "new" check.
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
             // The relative target resolves against the link's own folder, so the link points at
             // d/real/target.
             fs::create_symlink("real/target", d / "link");
             return (d / "link").string();
         },
         [](const fs::path& d) {
             EXPECT_TRUE(S_ISLNK(modeOf((d / "link").string())));
             EXPECT_EQ(slurp((d / "real/target").string()), "new");
             // Only "target" is in real, so no temporary file was left beside the file that was
             // written through.
             EXPECT_EQ(entries(d / "real"), std::vector<std::string>{"target"});
         }},
        {"dangling symlink creates its target",
         [](const fs::path& d) {
             // "made" does not exist yet, so the link dangles; the write has to create d/made at
             // the link's target.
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
    // Each case gets a fresh folder, so files left by one case cannot change the next case's
    // before/after lists.
    for (const OutputCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempStartDirectory dir;
        const std::string path = c.prepare(dir.path());
        // The snapshot is taken after prepare, so the files that prepare made count as expected.
        const std::vector<std::string> before = entries(dir.path());
        std::string reason;
        ASSERT_TRUE(writeFileAtomically(path, kNew, &reason)) << reason;
        c.check(dir.path());
        // Nothing else appeared: no temporary file stays behind.
        std::vector<std::string> after = entries(dir.path());
        std::vector<std::string> expected = before;
        // The written name is added only if prepare did not already create it. In "new file",
        // before is empty and expected becomes {"out"}; in "rewritten file", before already holds
        // "out", so nothing is added.
        if (std::find(before.begin(), before.end(), fs::path(path).filename()) == before.end())
            expected.push_back(fs::path(path).filename());
        // The dangling-link case also creates the link's target, "made", which is a different name
        // from the path written to.
        if (std::string(c.name).starts_with("dangling"))
            expected.push_back("made");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(after, expected);
    }
}

TEST(WriteFileAtomically, SavesOnlyToRegularFilesWhileToolOutputsGoInPlace) {
    // A program's save onto a FIFO or a device is refused before anything
    // is opened (an open() for writing would wait for a reader for good); a
    // command-line output is written into them as they are.
    TempStartDirectory dir;
    const std::string fifo = dir.file("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The link is relative, so the atomic writer has to follow it and then find a FIFO.
    fs::create_symlink("pipe", dir.file("to-pipe"));
    using Writer =
        std::function<bool(const std::string&, std::span<const std::uint8_t>, std::string*)>;
    // Binds the root so that writeContentFile takes the same Writer shape as writeFileAtomically,
    // letting both run through one table.
    const Writer writeContent = [&dir](const std::string& path, std::span<const std::uint8_t> bytes,
                                       std::string* reason) {
        return writeContentFile(dir.root(), path, bytes, reason);
    };
    struct Case {
        const char* name;
        Writer write;
        std::string path;
    };
    const Case refused[] = {
        {"atomic, FIFO", writeFileAtomically, fifo},
        {"atomic, link to a FIFO", writeFileAtomically, dir.file("to-pipe")},
        {"atomic, device", writeFileAtomically, "/dev/null"},
        {"content, FIFO", writeContent, fifo},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        // The write runs on its own thread, so a write stuck in open() costs at most the
        // ten-second wait below instead of hanging the test.
        auto written = std::async(std::launch::async, [&] {
            std::string reason;
            return c.write(c.path, kNew, &reason) ? std::string("written") : reason;
        });
        if (written.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // Opening the FIFO for reading without blocking lets a writer stuck in open() go on.
            // The thread can then finish, which matters because the destructor of a std::async
            // future waits for its task.
            const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
            FAIL() << "the save blocked";
        }
        // Every refused case must give this exact reason, from either writer.
        EXPECT_EQ(written.get(), "not a regular file (only regular files are saved to)");
    }
    // The refused saves did not replace the FIFO with a regular file.
    EXPECT_TRUE(S_ISFIFO(modeOf(fifo)));

    // The reader starts first because opening a FIFO for writing waits for a reader; the read
    // returns "new" once the writer closes.
    auto reader = std::async(std::launch::async, [&] { return slurp(fifo); });
    std::string reason;
    EXPECT_TRUE(writeOutputFile(fifo, kNew, &reason)) << reason;
    EXPECT_EQ(reader.get(), "new");
    EXPECT_TRUE(writeOutputFile("/dev/null", kNew, &reason)) << reason;

    fs::create_directory(dir.file("folder"));
    // A folder as the target is refused with its own reason.
    EXPECT_FALSE(writeFileAtomically(dir.file("folder"), kNew, &reason));
    EXPECT_EQ(reason, "is a directory");
    // The folder, the FIFO and the link are all that remain, so none of the saves above left a
    // temporary file in the root.
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"folder", "pipe", "to-pipe"}));
}

TEST(WriteFileAtomically, RespectsTheFilesPermissions) {
    // The rename of an atomic save would replace a file its user may not
    // write; a writable file in a read-only folder is rewritten in place.
    TempStartDirectory dir;
    // fileOwner is used as both uid and gid of the file. written and reason are what the
    // unprivileged write must return.
    struct Case {
        const char* name;
        mode_t folderMode;
        unsigned fileOwner;
        mode_t fileMode;
        bool written;
        const char* reason;
    };
    // kNobodyId makes the first file belong to the user who runs the writes; the other two files
    // belong to uid 0.
    const Case cases[] = {
        {"own file 0444", 0777, kNobodyId, 0444, false,
         "is read-only (no one may write it): not replaced"},
        {"another user's file, no write permission", 0777, 0, 0644, false,
         "is read-only for you (Permission denied): not replaced"},
        {"writable file, read-only folder", 0555, 0, 0666, true, ""},
    };
    std::vector<std::string> failures;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const std::string folder = dir.file("case" + std::to_string(i));
        fs::create_directory(folder);
        writeText(folder + "/out", "previous");
        // The set-up needs the right to change a file's owner, so the assertion stops the test
        // here without it.
        ASSERT_EQ(::chown((folder + "/out").c_str(), c.fileOwner, c.fileOwner), 0);
        ::chmod((folder + "/out").c_str(), c.fileMode);
        ::chmod(folder.c_str(), c.folderMode);
    }
    // The writes run through runUnprivileged, and the lambda's value comes back as code. It is 0
    // when every case agrees, i + 1 for the first case that disagrees, and -1 when privileges
    // could not be dropped, as the skip message states.
    const int code = runUnprivileged([&] {
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            std::string reason;
            const bool written =
                writeFileAtomically(dir.file("case" + std::to_string(i) + "/out"), kNew, &reason);
            if (written != cases[i].written || reason != cases[i].reason)
                return int(i) + 1;
        }
        return 0;
    });
    if (code == -1)
        GTEST_SKIP() << "cannot drop privileges to user nobody";
    // code - 1 recovers the index of the case that failed; for example, code 2 names case 1.
    ASSERT_EQ(code, 0) << "case " << code - 1 << " gave another answer";
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string folder = dir.file("case" + std::to_string(i));
        ::chmod(folder.c_str(), 0755);
        EXPECT_EQ(slurp(folder + "/out"), c.written ? "new" : "previous");
        struct stat info {};
        ASSERT_EQ(::stat((folder + "/out").c_str(), &info), 0);
        // Owner and mode must still be the ones set up, both for files rewritten in place and for
        // files left alone.
        EXPECT_EQ(info.st_uid, c.fileOwner);
        EXPECT_EQ(info.st_mode & 07777, c.fileMode);
        // Only "out" remains, so no temporary file is left in any case folder.
        EXPECT_EQ(entries(folder), std::vector<std::string>{"out"});
    }
    // Mode 0444 is respected even by a user whom the system lets write it.
    writeText(dir.file("readonly"), "previous");
    ::chmod(dir.file("readonly").c_str(), 0444);
    std::string reason;
    // This runs as the test's own user, who may hold the right to write any file; mode 0444 must
    // still refuse the save.
    EXPECT_FALSE(writeFileAtomically(dir.file("readonly"), kNew, &reason));
    EXPECT_EQ(reason, "is read-only (no one may write it): not replaced");
    EXPECT_EQ(slurp(dir.file("readonly")), "previous");
}

TEST(WriteFileAtomically, TemporaryIsUnnamedAndStaleOnesAreRemoved) {
    TempStartDirectory dir;
    writeText(dir.file("out"), "previous");
    // Left by saves killed long ago, by one in progress, and not ours.
    const std::vector<std::string> stale = {".out.abcdEFGH.tmp", ".other.map.01234567.tmp"};
    const std::vector<std::string> kept = {".out.ABCDefgh.tmp", ".out.tmp", "x.abcdefgh.tmp",
                                           ".out.abc-efgh.tmp"};
    for (const std::string& name : stale) {
        writeText(dir.file(name), "stale");
        // Sets both the access and the modification time to one fixed time in the past.
        const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, dir.file(name).c_str(), old, 0), 0);
    }
    for (const std::string& name : kept) {
        writeText(dir.file(name), "fresh or foreign");
        const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
        // This name keeps its current time, standing for a save that is still in progress.
        if (name != ".out.ABCDefgh.tmp") {
            ASSERT_EQ(::utimensat(AT_FDCWD, dir.file(name).c_str(), old, 0), 0);
        }
    }
    std::vector<std::string> expected = kept;
    expected.push_back("out");
    std::sort(expected.begin(), expected.end());

    // open, write and commit are separate calls, so the folder can be inspected between writing
    // and committing.
    OutputFile file;
    std::string reason;
    ASSERT_TRUE(file.open(dir.file("out"), OutputRules{}, &reason)) << reason;
    ASSERT_TRUE(file.write(kNew, &reason)) << reason;
    // While it is written the new file has no name a killed save could leave.
    EXPECT_EQ(entries(dir.path()), expected);
    ASSERT_TRUE(file.commit(&reason)) << reason;
    // Committing adds no name either; "out" now holds the new bytes.
    EXPECT_EQ(entries(dir.path()), expected);
    EXPECT_EQ(slurp(dir.file("out")), "new");
}

TEST(ContentFiles, ResolvedBeneathTheStartDirectoryWithoutATimeWindow) {
    TempStartDirectory outside;
    fs::create_directory(outside.file("f"));
    writeText(outside.file("f/a.bmp"), "OUTSIDE");
    TempStartDirectory dir;
    fs::create_directories(dir.file("teif/real"));
    writeText(dir.file("teif/real/a.bmp"), "inside");
    // "out" leads to a folder in another temporary directory, while "in" is a relative link that
    // stays inside dir.
    fs::create_directory_symlink(outside.file("f"), dir.file("teif/out"));
    fs::create_directory_symlink("real", dir.file("teif/in"));

    std::string reason;
    EXPECT_FALSE(readContentFile(dir.root(), dir.file("teif/out/a.bmp"), 100, &reason));
    // The reason names the canonical path of the file outside the root.
    EXPECT_EQ(reason, "leads outside the content root (to " +
                          fs::canonical(outside.file("f/a.bmp")).string() + ")");
    EXPECT_FALSE(writeContentFile(dir.root(), dir.file("teif/out/new.teif"), kNew, &reason));
    EXPECT_TRUE(reason.starts_with("leads outside the content root")) << reason;
    // Overwriting an existing file through the outside link is refused too; the next two checks
    // show the outside folder is unchanged.
    EXPECT_FALSE(writeContentFile(dir.root(), dir.file("teif/out/a.bmp"), kNew, &reason));
    EXPECT_EQ(entries(outside.file("f")), std::vector<std::string>{"a.bmp"});
    EXPECT_EQ(slurp(outside.file("f/a.bmp")), "OUTSIDE");
    // A link that stays inside is followed, for reads and writes.
    const auto inside = readContentFile(dir.root(), dir.file("teif/in/a.bmp"), 100, &reason);
    ASSERT_TRUE(inside) << reason;
    EXPECT_TRUE(writeContentFile(dir.root(), dir.file("teif/in/b.teif"), kNew, &reason)) << reason;
    EXPECT_EQ(slurp(dir.file("teif/real/b.teif")), "new");

    // A folder swapped for a link out of the root, over and over, while it
    // is read and written: nothing outside is ever read or written.
    std::atomic<bool> stop{false};
    // Each round moves real aside, puts a link to the outside folder in its place, removes that
    // link, and moves real back. For moments, teif/real leads outside or does not exist at all.
    std::thread swapper([&] {
        while (!stop) {
            ::rename(dir.file("teif/real").c_str(), dir.file("teif/kept").c_str());
            ::symlink(outside.file("f").c_str(), dir.file("teif/real").c_str());
            ::unlink(dir.file("teif/real").c_str());
            ::rename(dir.file("teif/kept").c_str(), dir.file("teif/real").c_str());
        }
    });
    int readsOutside = 0;
    int readsInside = 0;
    // Each successful read counts as outside or inside; a read that fails while the folder is away
    // counts as neither.
    for (int i = 0; i < 1500; ++i) {
        const auto bytes = readContentFile(dir.root(), dir.file("teif/real/a.bmp"), 100);
        if (bytes && std::string(bytes->begin(), bytes->end()) == "OUTSIDE")
            ++readsOutside;
        else if (bytes)
            ++readsInside;
        // The result is ignored because writes may fail while the folder is away; what matters is
        // that the outside file is unchanged afterwards.
        writeContentFile(dir.root(), dir.file("teif/real/a.bmp"),
                         std::vector<std::uint8_t>{'i', 'n'});
    }
    stop = true;
    swapper.join();
    EXPECT_EQ(readsOutside, 0);
    // Guards against a run in which the swapper happened to keep the folder away at every single
    // read.
    EXPECT_GT(readsInside, 0) << "no read found the folder in place: the test proved nothing";
    EXPECT_EQ(entries(outside.file("f")), std::vector<std::string>{"a.bmp"});
    EXPECT_EQ(slurp(outside.file("f/a.bmp")), "OUTSIDE");
}

TEST(WriteFileAtomically, FailedWriteLeavesNoTemporaryFile) {
    // A folder that takes no new file (as a full disk would refuse one).
    TempStartDirectory dir;
    fs::create_directory(dir.file("locked"));
    writeText(dir.file("locked/out"), "old");
    ::chmod(dir.file("locked").c_str(), 0555);
    const int code = runUnprivileged([&] {
        std::string reason;
        // Returns 1 only if the write wrongly succeeded.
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
    // 101 bytes, one more than the 100-byte limit passed to readWholeFile below.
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
        // Gives 0 only when the read fails with exactly this reason.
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
    // The link leads outside the root, so the log line must not reach the outside file, which
    // stays empty.
    DebugLog(dir.root(), "through the link");
    EXPECT_EQ(slurp(elsewhere), "");

    fs::remove(dir.file("debug.txt"));
    ASSERT_EQ(::mkfifo(dir.file("debug.txt").c_str(), 0600), 0);
    // Runs on its own thread so that the wait for the FIFO write can be bounded to ten seconds.
    auto logged = std::async(std::launch::async, [&dir] { DebugLog(dir.root(), "into a pipe"); });
    EXPECT_EQ(logged.wait_for(std::chrono::seconds(10)), std::future_status::ready);

    // A dangling link creates nothing outside; an existing log is appended
    // to, never emptied.
    fs::remove(dir.file("debug.txt"));
    fs::create_symlink(outside.file("made.txt"), dir.file("debug.txt"));
    DebugLog(dir.root(), "dangling");
    EXPECT_FALSE(fs::exists(outside.file("made.txt")));

    // A link that stays inside the root is followed.
    fs::remove(dir.file("debug.txt"));
    writeText(dir.file("log.txt"), "");
    fs::create_symlink("log.txt", dir.file("debug.txt"));
    DebugLog(dir.root(), "inside");
    DebugLog(dir.root(), "again");
    // Each call adds one line ending in "\r\n", in order, which shows the log was appended to and
    // not emptied between calls.
    EXPECT_EQ(slurp(dir.file("log.txt")), "inside\r\nagain\r\n");
}

} // namespace
