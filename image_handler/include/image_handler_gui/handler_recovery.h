#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/result.h"
#include "foundation_recovery/recovery_store.h"

class ContentRoot;

// The image handlers' recovery snapshot: what they hold that is not saved,
// kept in recovery/ by the window's RecoveryKeeper (recovery_keeper.h) a few
// seconds after the last edit, so that a crash or a killed handler costs no
// more than those seconds.
//
// Its payload: the image folder loaded (folder mode; empty in image_handler)
// and each image with unsaved work, by name, as a .teif file holds it (its
// values, frames and pixels: the pane's as Save would write them). image_handler
// names its open file as it was opened (any path); folder mode names the
// images as the grid does (teif\folder\x.teif). The record around it
// (recovery_store.h) carries the bases of the files the edits started from.
// A snapshot that is not whole, or any of whose images does not decode, is
// refused as a whole.

constexpr char kImageHandlerProgram[] = "image_handler";
constexpr char kFolderImageHandlerProgram[] = "folder_image_handler";

struct HandlerSnapshot {
    struct Entry {
        std::string name;
        std::vector<std::uint8_t> file; // a .teif file's bytes
    };
    std::string folder;
    std::vector<Entry> images;
    std::vector<RecoveryBase> bases;
};

// The whole snapshot file of program.
std::vector<std::uint8_t> encodeHandlerSnapshot(const std::string& program,
                                                const HandlerSnapshot& snapshot);
// Fails with the reason for anything but a whole snapshot of program.
Result decodeHandlerSnapshot(const std::string& program, const RecoveryRecord& record,
                             HandlerSnapshot& snapshot);
// The largest snapshot file read back (a folder's pixel budget and more).
std::size_t maxHandlerSnapshotBytes();

// The engine name (teif\f\x.teif) of a file path below root (relative to the
// start directory, or absolute); empty for a file elsewhere.
std::string engineNameBelow(const ContentRoot& root, const std::string& path);
// The base of root's file engineName as it is now (read whole up to the
// snapshot limit); none when it cannot be read.
std::optional<RecoveryBase> baseOnDisk(const ContentRoot& root, const std::string& engineName);
// True when the offer recorded a base for engineName and the file on disk
// is no longer that one.
bool baseChanged(const RecoveryOffer& offer, const std::string& engineName);
