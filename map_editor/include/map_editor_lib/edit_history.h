#pragma once

#include <QString>
#include <QUndoCommand>

#include <cstddef>
#include <functional>

#include "tilemap/tile_map.h"

// The map editor's steps on its undo stack: a paint stroke and a confirmed
// Set Up. Both act on the map they were made on; the stack is emptied
// whenever another map is created or loaded.

// The map's settings the Set Up dialog edits.
struct MapSettings {
    TilePos playerStarts[kStartCount] = {};
    TilePos portals[kPortalCount] = {};
    char scriptName[kPathSize] = {};
    char musicName[kPathSize] = {};

    static MapSettings of(const TileMap& map);
    void applyTo(TileMap& map) const;
};

// One stroke: the cells it changed and the "Player Char #" line before and
// after it. Pushed once the stroke is painted, so its first redo does
// nothing.
class StrokeCommand : public QUndoCommand {
public:
    StrokeCommand(TileMap& map, CellChanges changes, QString lineBefore, QString lineAfter,
                  std::function<void(const QString&)> writeLine);
    void undo() override;
    void redo() override;
    std::size_t bytes() const { return sizeof *this + changes_.bytes(); }

private:
    TileMap& map_;
    CellChanges changes_;
    QString lineBefore_;
    QString lineAfter_;
    std::function<void(const QString&)> writeLine_;
    bool painted_ = true; // the cells already hold the stroke
};

// One Set Up dialog confirmed with changes.
class SetUpCommand : public QUndoCommand {
public:
    SetUpCommand(TileMap& map, const MapSettings& before, const MapSettings& after);
    void undo() override { before_.applyTo(map_); }
    void redo() override { after_.applyTo(map_); }

private:
    TileMap& map_;
    MapSettings before_;
    MapSettings after_;
};

// Steps the stack keeps: the largest possible step is a stroke over every
// cell of one layer of the largest map (six bytes per cell), so this many of
// them stay within 64 MB; the oldest step is dropped past it.
constexpr std::size_t kHistoryBytes = 64u * 1024u * 1024u;
constexpr std::size_t kLargestStepBytes = 6u * kMaxMapSize * kMaxMapSize + 4096u;
constexpr int kHistorySteps = static_cast<int>(kHistoryBytes / kLargestStepBytes);
static_assert(kHistorySteps >= 100);
