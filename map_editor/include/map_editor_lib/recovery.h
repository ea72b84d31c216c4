#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "foundation/result.h"

class ContentRoot;

// Recovery snapshots: what the editor holds that is not saved, written to
// <root>/recovery/ a few seconds after the last edit, so that a crash or a
// killed editor costs no more than those seconds.
//
// A snapshot is one file, replaced atomically: a header, the map in its own
// file format (as save writes it), the script's text in its own source
// format, the names both were last saved under, and a checksum over all of
// it. A snapshot that is not whole and undamaged in every part is refused as
// a whole; nothing of it is loaded.

struct RecoverySnapshot {
    bool hasMap = false;
    std::string mapName; // bare file name in temf/ the map was last saved under; empty: untitled
    std::vector<std::uint8_t> mapFile; // the map file's bytes
    std::string scriptName;            // the script's file name in tesf/; empty: unnamed
    std::string scriptText;            // the script editor's text (CR LF lines)
    bool scriptModified = false;       // the script had unsaved changes
};

std::vector<std::uint8_t> encodeSnapshot(const RecoverySnapshot& snapshot);
// Fails with the reason for anything but a whole snapshot whose map parses
// completely and whose names are bare file names.
Result decodeSnapshot(std::span<const std::uint8_t> bytes, RecoverySnapshot& snapshot);

// The snapshot file's name for a map ("<map name>.snapshot", or
// "untitled.snapshot" for a map never saved).
std::string snapshotFileName(const std::string& mapName);
// The snapshot files in <root>/recovery, sorted by name.
std::vector<std::string> listSnapshots(const ContentRoot& root);
// Reads and decodes <root>/recovery/<fileName>.
Result readSnapshot(const ContentRoot& root, const std::string& fileName,
                    RecoverySnapshot& snapshot);
// Writes bytes to <root>/recovery/<fileName> atomically (the folder made when
// missing), confined to root. Safe to call from a worker thread.
Result writeSnapshot(const ContentRoot& root, const std::string& fileName,
                     std::span<const std::uint8_t> bytes);
// Removes <root>/recovery/<fileName> (nothing when it is not there).
void removeSnapshot(const ContentRoot& root, const std::string& fileName);
