#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "foundation/result.h"
#include "foundation_recovery/recovery_store.h"

// The map editor's recovery snapshot: what it holds that is not saved, kept
// in recovery/ by a RecoveryKeeper (recovery_keeper.h) a few seconds after the
// last edit, so that a crash or a killed editor costs no more than those
// seconds.
//
// Its payload: the map in its own file format (as save writes it), the
// script editor's text, the names both were last saved under and whether
// each had unsaved changes. The record around it (recovery_store.h) carries
// the bases of the map file and the script source the edits started from, and
// a checksum over all of it. A snapshot that is not whole and undamaged in
// every part is refused as a whole; nothing of it is loaded.

constexpr char kMapEditorProgram[] = "map_editor";

struct RecoverySnapshot {
    bool hasMap = false;
    bool mapModified = false;
    std::string mapName; // bare file name in temf/ the map was last saved under; empty: untitled
    std::vector<std::uint8_t> mapFile; // the map file's bytes
    std::string scriptName;            // the script's file name in tesf/; empty: unnamed
    // The script editor's text, UTF-8 with CR LF lines: everything typed,
    // also what a script file cannot hold.
    std::string scriptText;
    bool scriptModified = false; // the script had unsaved changes
    // The files the edits started from: temf\<mapName> and the script's
    // source (scriptSourceBaseName), when they have names.
    std::vector<RecoveryBase> bases;
};

// The whole snapshot file.
std::vector<std::uint8_t> encodeSnapshot(const RecoverySnapshot& snapshot);
// Fails with the reason for anything but a whole map editor snapshot whose
// map parses completely, whose names are bare file names and whose text is
// UTF-8 without a zero.
Result decodeSnapshot(std::span<const std::uint8_t> bytes, RecoverySnapshot& snapshot);
// The same for a record already read (RecoveryStore::offers).
Result decodeSnapshot(const RecoveryRecord& record, RecoverySnapshot& snapshot);

// The engine names of the bases: "temf\<map name>", and the script's source
// "tesf\<name up to its first dot>.txt".
std::string mapBaseName(const std::string& mapName);
std::string scriptSourceBaseName(const std::string& scriptName);

// The largest snapshot file read back.
std::size_t maxSnapshotBytes();

// How an offered snapshot is restored: its map and script under their names
// only while their files on disk are the ones the edits started from;
// otherwise untitled (unnamed), so that only Save As writes them anywhere.
struct RestorePlan {
    RecoverySnapshot snapshot;
    std::string mapName;    // restored under this name (empty: untitled)
    std::string scriptName; // likewise
    bool mapChanged = false;    // named in the snapshot, but its file is no longer that one
    bool scriptChanged = false;
    std::optional<RecoveryBase> mapBase; // the bases that come with the names
    std::optional<RecoveryBase> scriptBase;
};
// Fails when the offer's payload is not a whole map editor snapshot.
Result planRestore(const RecoveryOffer& offer, RestorePlan& plan);
// The question that offers it, saying what comes back without its name.
QString restoreQuestion(const RestorePlan& plan);
