// Recovery snapshots without a window: owners, bases, the files of recovery/
// and what is offered, taken over, kept and removed.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation_recovery/recovery_store.h"
#include "foundation_recovery/sha256.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// Copies the string's characters byte for byte, so payloads and base contents can be written as
// literals.
std::vector<std::uint8_t> bytesOf(const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Writes each digest byte as two lowercase hex characters, high nibble first; e.g. the byte 0x2c
// gives "2" then "c". This matches the expected digests the test compares against.
std::string hex(const Sha256Digest& digest) {
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t byte : digest) {
        text += kHex[byte >> 4];
        text += kHex[byte & 15];
    }
    return text;
}

// Reads the whole file through the support helper and returns it as a string, for comparing
// snapshot and map contents.
std::string text(const fs::path& path) {
    const std::vector<std::uint8_t> bytes = readBytes(path.string());
    return std::string(bytes.begin(), bytes.end());
}

// The read limit given to the stores and base checks, 1 MiB, is far above the size of any file
// these tests write.
constexpr std::size_t kMax = 1u << 20;

// An owner file for an instance whose process has ended.
void writeDeadOwner(const fs::path& folder, const std::string& instance) {
    // The process id in this text is expected to name no running process, so the store treats the
    // instance as ended.
    writeText((folder / (instance + ".owner")).string(),
              "process 999999999\nstarted 1\nboot x\ndocument temf\\a.temf");
}

} // namespace

// The empty input and the million-byte input cover no data at all and many blocks. A failure
// prints only the input's size, since printing the input would mean a million characters.
TEST(Sha256, KnownDigests) {
    const std::pair<std::string, const char*> cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // 56 bytes: the length no longer fits the block it ends in.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& [input, digest] : cases)
        EXPECT_EQ(hex(sha256(bytesOf(input))), digest) << input.size();
}

// The base is hashed from the same bytes the file holds. Its nonzero modification time shows that
// recoveryBaseOf took the time from the file on disk.
TEST(RecoveryRecordFile, RoundTripsAndRefusesDamageAndNamesOutsideTheRoot) {
    TempStartDirectory directory;
    writeText(directory.file("temf/a.temf"), "map bytes");
    RecoveryRecord record;
    record.program = "map_editor";
    record.bases = {recoveryBaseOf(directory.root(), "temf\\a.temf", bytesOf("map bytes"))};
    record.payload = bytesOf("payload");
    EXPECT_NE(record.bases[0].modified, 0);
    const std::vector<std::uint8_t> bytes = encodeRecoveryRecord(record);
    RecoveryRecord read;
    ASSERT_TRUE(decodeRecoveryRecord(bytes, read));
    EXPECT_EQ(read.program, "map_editor");
    ASSERT_EQ(read.bases.size(), 1u);
    EXPECT_EQ(read.bases[0].name, "temf\\a.temf");
    EXPECT_EQ(read.bases[0].size, 9u);
    EXPECT_EQ(read.bases[0].modified, record.bases[0].modified);
    EXPECT_EQ(read.bases[0].hash, record.bases[0].hash);
    EXPECT_EQ(read.payload, record.payload);
    // Every single-byte flip and every shorter prefix must fail to decode. So a check covers each
    // byte of the encoding, and a cut at any point is refused.
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        std::vector<std::uint8_t> damaged = bytes;
        damaged[at] ^= 0x21;
        EXPECT_FALSE(decodeRecoveryRecord(damaged, read)) << at;
        EXPECT_FALSE(decodeRecoveryRecord(std::span(bytes).first(at), read)) << at;
    }
    // These names encode without complaint but are refused on decode. A record read back therefore
    // cannot name a base outside the start directory, and an empty name is refused too.
    for (const char* name : {"..\\x", "/etc/passwd", "temf\\..\\..\\x", ""}) {
        RecoveryRecord outside = record;
        outside.bases[0].name = name;
        EXPECT_FALSE(decodeRecoveryRecord(encodeRecoveryRecord(outside), read)) << name;
    }
}

TEST(RecoveryBase, UnchangedOnlyWhileTheFileHoldsTheSameBytes) {
    TempStartDirectory directory;
    writeText(directory.file("temf/a.temf"), "first");
    const RecoveryBase base = recoveryBaseOf(directory.root(), "temf\\a.temf", bytesOf("first"));
    // The base matches only while the file holds exactly its bytes.
    EXPECT_TRUE(baseUnchanged(directory.root(), base, kMax));
    // The size is unchanged, so the check has to compare contents, not just the length.
    writeText(directory.file("temf/a.temf"), "other"); // same size, other bytes
    EXPECT_FALSE(baseUnchanged(directory.root(), base, kMax));
    writeText(directory.file("temf/a.temf"), "first");
    EXPECT_TRUE(baseUnchanged(directory.root(), base, kMax)) << "the same bytes again";
    // A limit of 3 bytes is below the file's 5, so the file is not read whole and counts as
    // changed instead of being judged on a part.
    EXPECT_FALSE(baseUnchanged(directory.root(), base, 3)) << "beyond what is read";
    fs::remove(directory.file("temf/a.temf"));
    EXPECT_FALSE(baseUnchanged(directory.root(), base, kMax));
}

TEST(RecoveryOwner, RunningOnlyWhileItsProcessIsTheOneThatWroteIt) {
    // The instance name is the program name, a dash and 16 characters. Two calls in one process
    // give different names, so each store has its own instance.
    const RecoveryOwner self = thisProcessOwner("map_editor");
    EXPECT_EQ(self.instance.rfind("map_editor-", 0), 0u);
    EXPECT_EQ(self.instance.size(), std::string("map_editor-").size() + 16);
    EXPECT_NE(thisProcessOwner("map_editor").instance, self.instance);
    EXPECT_TRUE(ownerRunning(self));

    // An owner counts as running only while process id, start time and boot id all match. Changing
    // the start time or the boot id alone is enough to make it not running.
    RecoveryOwner laterProcess = self; // the id taken by a process started later
    laterProcess.startTime += 1;
    EXPECT_FALSE(ownerRunning(laterProcess));
    RecoveryOwner otherBoot = self;
    otherBoot.bootId = "another boot";
    EXPECT_FALSE(ownerRunning(otherBoot));

    // The child exits at once and waitpid reaps it, so its id names no process when ownerRunning
    // checks it.
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    ASSERT_GT(child, 0);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    RecoveryOwner ended = self;
    ended.processId = child;
    EXPECT_FALSE(ownerRunning(ended));
}

TEST(RecoveryStore, OffersOnlyWhatEndedInstancesLeftAndCleansUpAfterThem) {
    TempStartDirectory directory;
    const fs::path folder = directory.path() / "recovery";
    // Three stores run at once in one root: two of this program and one of another. None of their
    // snapshots may be offered to self.
    RecoveryStore live(directory.root(), "map_editor", kMax);
    ASSERT_TRUE(live.write(bytesOf("live work")));
    RecoveryStore self(directory.root(), "map_editor", kMax);
    ASSERT_TRUE(self.write(bytesOf("own work")));
    RecoveryStore otherProgram(directory.root(), "image_handler", kMax);
    ASSERT_TRUE(otherProgram.write(bytesOf("another program's work")));

    RecoveryRecord record;
    record.program = "map_editor";
    record.payload = bytesOf("left");
    writeBytes((folder / "map_editor-00000000000000a1.snapshot").string(),
               encodeRecoveryRecord(record)); // no owner file
    writeDeadOwner(folder, "map_editor-00000000000000a2");
    writeBytes((folder / "map_editor-00000000000000a2.snapshot").string(),
               encodeRecoveryRecord(record)); // its owner ended
    // Leftovers of ended instances: an owner without work, a temporary file.
    writeDeadOwner(folder, "map_editor-00000000000000b1");
    writeText((folder / ".map_editor-00000000000000b2.1234abcd.tmp").string(), "half");
    // A temporary file of the live instance is its own business.
    writeText((folder / ("." + live.owner().instance + ".99999999.tmp")).string(), "busy");

    // Offers come sorted by file name. One snapshot has no owner file and the other's owner has
    // ended. The same call deletes an ended instance's owner left without work and its stray
    // temporary file, while the live instance's temporary file stays.
    const std::vector<RecoveryOffer> offers = self.offers(kMax);
    ASSERT_EQ(offers.size(), 2u);
    EXPECT_EQ(offers[0].fileName, "map_editor-00000000000000a1.snapshot");
    EXPECT_EQ(offers[1].fileName, "map_editor-00000000000000a2.snapshot");
    for (const RecoveryOffer& offer : offers) {
        EXPECT_TRUE(offer.read) << offer.read.reason();
        EXPECT_EQ(offer.record.payload, bytesOf("left"));
    }
    EXPECT_FALSE(fs::exists(folder / "map_editor-00000000000000b1.owner"));
    EXPECT_FALSE(fs::exists(folder / ".map_editor-00000000000000b2.1234abcd.tmp"));
    EXPECT_TRUE(fs::exists(folder / ("." + live.owner().instance + ".99999999.tmp")));
    EXPECT_TRUE(fs::exists(folder / "map_editor-00000000000000a2.owner"))
        << "its work is still there";
    EXPECT_EQ(text(folder / live.snapshotFileName()), "live work");

    // Discarded: gone with its owner file. The live one's stays whatever
    // the others do.
    self.discard(offers[1]);
    EXPECT_FALSE(fs::exists(folder / "map_editor-00000000000000a2.snapshot"));
    EXPECT_FALSE(fs::exists(folder / "map_editor-00000000000000a2.owner"));
    // remove deletes only the snapshot and keeps the owner file. retire then removes the owner
    // file as well.
    live.remove();
    EXPECT_FALSE(fs::exists(folder / live.snapshotFileName()));
    EXPECT_TRUE(fs::exists(folder / (live.owner().instance + ".owner")));
    live.retire();
    EXPECT_FALSE(fs::exists(folder / (live.owner().instance + ".owner")));
}

TEST(RecoveryStore, OneInstanceTakesASnapshotOverAndTheOtherIsTold) {
    TempStartDirectory directory;
    const fs::path folder = directory.path() / "recovery";
    fs::create_directories(folder);
    RecoveryRecord record;
    record.program = "map_editor";
    record.payload = bytesOf("work");
    writeBytes((folder / "map_editor-00000000000000c1.snapshot").string(),
               encodeRecoveryRecord(record));
    RecoveryStore first(directory.root(), "map_editor", kMax);
    RecoveryStore second(directory.root(), "map_editor", kMax);
    // Both stores are offered the same file before either claims it.
    const std::vector<RecoveryOffer> offersToFirst = first.offers(kMax);
    const std::vector<RecoveryOffer> offersToSecond = second.offers(kMax);
    ASSERT_EQ(offersToFirst.size(), 1u);
    ASSERT_EQ(offersToSecond.size(), 1u);
    // The first claim moves the snapshot to the claimer's own snapshot name with its bytes
    // unchanged. The second claim fails with a reason that says so.
    ASSERT_TRUE(first.claim(offersToFirst[0]));
    const Result late = second.claim(offersToSecond[0]);
    EXPECT_FALSE(late);
    EXPECT_NE(late.reason().find("took it over or removed it"), std::string::npos) << late.reason();
    EXPECT_EQ(readBytes((folder / first.snapshotFileName()).string()),
              encodeRecoveryRecord(record));
    EXPECT_TRUE(fs::exists(folder / (first.owner().instance + ".owner")));
    // Now a live instance's: offered to nobody.
    EXPECT_TRUE(second.offers(kMax).empty());
}

TEST(RecoveryStore, WritesNeverFollowALinkAndReadsNeverBlock) {
    TempStartDirectory directory;
    const fs::path folder = directory.path() / "recovery";
    writeText(directory.file("temf/other.temf"), "a map");
    RecoveryStore store(directory.root(), "map_editor", kMax);

    // The snapshot's name and the owner's, links into the maps.
    fs::create_directories(folder);
    // Links sit at both names the store writes. The write must put regular files in their place,
    // not write through to the map they point to.
    fs::create_symlink("../temf/other.temf", folder / store.snapshotFileName());
    fs::create_symlink("../temf/other.temf", folder / (store.owner().instance + ".owner"));
    ASSERT_TRUE(store.write(bytesOf("snapshot")));
    EXPECT_EQ(text(directory.path() / "temf" / "other.temf"), "a map");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / store.snapshotFileName())));
    EXPECT_EQ(text(folder / store.snapshotFileName()), "snapshot");

    // recovery itself a link, or no folder: refused with the reason.
    fs::remove_all(folder);
    // recovery is made a link to temf. The write is refused, and temf still holds only other.temf,
    // so nothing was created through the link.
    fs::create_directory_symlink("temf", folder);
    Result written = store.write(bytesOf("snapshot"));
    EXPECT_FALSE(written);
    EXPECT_EQ(written.reason(), "recovery is a symbolic link (not followed)");
    EXPECT_EQ(
        std::distance(fs::directory_iterator(directory.path() / "temf"), fs::directory_iterator()),
        1);
    fs::remove(folder);
    writeText(folder.string(), "a file");
    written = store.write(bytesOf("snapshot"));
    EXPECT_FALSE(written);
    EXPECT_EQ(written.reason(), "recovery is not a folder");
    fs::remove(folder);

    // Planted where an ended instance's snapshot would be: a FIFO and a link
    // are offered as damaged, without waiting or following.
    fs::create_directories(folder);
    // Opening a FIFO for reading would wait for a writer. The offer reports it without opening it
    // that way.
    ASSERT_EQ(::mkfifo((folder / "map_editor-00000000000000d1.snapshot").c_str(), 0600), 0);
    fs::create_symlink("../temf/other.temf", folder / "map_editor-00000000000000d2.snapshot");
    const std::vector<RecoveryOffer> offers = store.offers(kMax);
    ASSERT_EQ(offers.size(), 2u);
    EXPECT_EQ(offers[0].read.reason(), "it is not a regular file");
    EXPECT_EQ(offers[1].read.reason(), "it is a symbolic link (not followed)");
    // Discarding the offered link removes the link, not the map it points to.
    store.discard(offers[1]);
    EXPECT_EQ(text(directory.path() / "temf" / "other.temf"), "a map");
}

TEST(RecoveryStore, AKeptDamagedSnapshotIsNotOfferedUntilItChanges) {
    TempStartDirectory directory;
    const fs::path folder = directory.path() / "recovery";
    fs::create_directories(folder);
    const fs::path damaged = folder / "map_editor-00000000000000e1.snapshot";
    writeText(damaged.string(), "not a snapshot");
    RecoveryStore store(directory.root(), "map_editor", kMax);
    std::vector<RecoveryOffer> offers = store.offers(kMax);
    ASSERT_EQ(offers.size(), 1u);
    EXPECT_EQ(offers[0].read.reason(), "not a recovery snapshot");
    // keep leaves the damaged file in place and marks it, so later offers skip it. Once the file's
    // contents change it is offered again, and discarding it removes both the file and the mark.
    store.keep(offers[0]);
    EXPECT_TRUE(store.offers(kMax).empty());
    EXPECT_EQ(text(damaged), "not a snapshot");
    writeText(damaged.string(), "changed, still not one");
    offers = store.offers(kMax);
    ASSERT_EQ(offers.size(), 1u);
    store.discard(offers[0]);
    EXPECT_FALSE(fs::exists(damaged));
    EXPECT_TRUE(fs::is_empty(folder)) << "the mark of the kept file goes with it";
}

TEST(RecoveryStore, OthersWithTheSameFileOpenAreNamed) {
    TempStartDirectory directory;
    RecoveryStore first(directory.root(), "map_editor", kMax);
    RecoveryStore second(directory.root(), "map_editor", kMax);
    RecoveryStore handler(directory.root(), "image_handler", kMax);
    // announce records the document an instance has open. othersWith lists the other instances of
    // the same program that announced it, never the asker and never another program.
    ASSERT_TRUE(first.announce("temf\\demo.temf"));
    ASSERT_TRUE(handler.announce("temf\\demo.temf"));
    // This owner names temf\a.temf, so it has no part in the demo document.
    writeDeadOwner(directory.path() / "recovery", "map_editor-00000000000000f1");
    EXPECT_TRUE(first.othersWith("temf\\demo.temf").empty());
    const std::vector<RecoveryOwner> others = second.othersWith("temf\\demo.temf");
    ASSERT_EQ(others.size(), 1u);
    EXPECT_EQ(others[0].instance, first.owner().instance);
    EXPECT_EQ(others[0].processId, ::getpid());
    EXPECT_TRUE(second.othersWith("temf\\other.temf").empty());
    // A second announce replaces the first, so first no longer counts for temf\demo.temf.
    ASSERT_TRUE(first.announce("temf\\other.temf"));
    EXPECT_TRUE(second.othersWith("temf\\demo.temf").empty());
}
