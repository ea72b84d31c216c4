#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "foundation/result.h"
#include "foundation_recovery/sha256.h"

class ContentRoot;

// Recovery snapshots of a program's unsaved work, kept in <root>/recovery/
// so that a crash or a killed program costs no more than the last seconds.
// What a snapshot holds (its payload) is the program's own; this part knows
// who wrote it, what file the edits started from, and how the files are
// written, offered, taken over and removed.
//
// - Every running instance of a program has an owner file,
//   recovery/<instance>.owner (instance = "<program>-<16 hex digits>"),
//   holding its process id, the process's start time, the boot it runs in
//   and the file it has open. Its snapshot is recovery/<instance>.snapshot.
//   Another instance never offers, takes over or removes a snapshot whose
//   owner still runs.
// - A snapshot records the base of each file its edits started from (size,
//   modification time and SHA-256 of the bytes loaded or last saved), so that
//   a restore can tell whether the file on disk is still that one.
// - Files are created as new regular files in recovery/ (never through a
//   link, recovery/ itself included), written whole, then renamed into place
//   within recovery/.
//
// Not thread-safe: one thread at a time (RecoveryKeeper orders its calls).

// A file the edits started from: what it held when it was loaded or saved.
struct RecoveryBase {
    std::string name;          // below the root, as an engine name ("temf\\demo.temf")
    std::uint64_t size = 0;    // bytes
    std::int64_t modified = 0; // modification time, nanoseconds since 1970 (0: not known)
    Sha256Digest hash{};       // of the bytes
};

// The base of bytes just read from or written to root/name (the modification
// time is the file's now, when it still has that size).
RecoveryBase recoveryBaseOf(const ContentRoot& root, const std::string& name,
                            std::span<const std::uint8_t> bytes);
// True when root/base.name holds base's bytes now (the same size and hash).
// A file that is gone, larger than maxBytes or cannot be read has changed.
bool baseUnchanged(const ContentRoot& root, const RecoveryBase& base, std::size_t maxBytes);

// One snapshot file: the program it belongs to, its bases and its payload,
// with a checksum over all of it. A file that is not whole is refused whole.
struct RecoveryRecord {
    std::string program;
    std::vector<RecoveryBase> bases;
    std::vector<std::uint8_t> payload;
};
std::vector<std::uint8_t> encodeRecoveryRecord(const RecoveryRecord& record);
Result decodeRecoveryRecord(std::span<const std::uint8_t> bytes, RecoveryRecord& record);

// A running instance of a program: the owner of the snapshot it writes.
struct RecoveryOwner {
    std::string instance; // "<program>-<16 hex digits>"
    std::int64_t processId = 0;
    std::uint64_t startTime = 0; // the process's start, clock ticks after boot
    std::string bootId;          // the boot it runs in
    std::string document;        // the file it has open (an engine name), or empty
};
// This process as the owner of a new instance of program.
RecoveryOwner thisProcessOwner(const std::string& program);
// True while the process an owner names is the one that wrote it: the same
// boot, and a process of that id that started at that time.
bool ownerRunning(const RecoveryOwner& owner);

// A snapshot left by an instance that no longer runs.
struct RecoveryOffer {
    std::string fileName;            // in recovery/
    Result read = Result::success(); // a failure: it is damaged, with the reason
    RecoveryRecord record;           // when read
    std::vector<bool> basesChanged;  // per record.bases: the file on disk is no longer that one
};

class RecoveryStore {
public:
    // Snapshots of program's instances below root (root outlives the store);
    // snapshot files larger than maxSnapshotBytes are not read. Nothing is
    // written before announce() or write().
    RecoveryStore(const ContentRoot& root, const std::string& program,
                  std::size_t maxSnapshotBytes);

    const RecoveryOwner& owner() const { return owner_; }
    // "<instance>.snapshot": this instance's snapshot in recovery/.
    std::string snapshotFileName() const;

    // Writes this instance's owner file naming document (the folder made
    // when missing).
    Result announce(const std::string& document);
    // The other instances of the program that run and have document open.
    std::vector<RecoveryOwner> othersWith(const std::string& document) const;

    // Replaces this instance's snapshot with bytes (its owner file written
    // first when it is not there). The reason names what failed.
    Result write(std::span<const std::uint8_t> bytes);
    // Removes this instance's snapshot (nothing when there is none).
    void remove();
    // A clean end: this instance's snapshot and owner file removed.
    void retire();

    // The snapshots of the program's instances that no longer run, by file
    // name; a damaged one kept by keep() and unchanged since is left out.
    // Files of such instances that hold no work (a temporary file, an owner
    // file without its snapshot) are removed on the way. Bases are compared
    // with the files on disk up to maxBaseBytes.
    std::vector<RecoveryOffer> offers(std::size_t maxBaseBytes);
    // Makes an offered snapshot this instance's own (renamed, so that no two
    // instances take it); this instance's owner file is written first. Fails
    // when it is gone meanwhile (taken over or removed by another instance)
    // or this instance has a snapshot already.
    Result claim(const RecoveryOffer& offer);
    // Removes an offered snapshot (given up).
    void discard(const RecoveryOffer& offer);
    // Leaves a damaged snapshot where it is and stops offering it until the
    // file changes.
    void keep(const RecoveryOffer& offer);

private:
    // recovery/ opened without following a link (-1 with the reason).
    int openFolder(bool create, std::string& reason) const;
    Result writeFile(int folder, const std::string& name, std::span<const std::uint8_t> bytes);
    void removeLeftovers(int folder, const std::string& instance);

    const ContentRoot& root_;
    std::string program_;
    std::size_t maxSnapshotBytes_;
    RecoveryOwner owner_;
};
