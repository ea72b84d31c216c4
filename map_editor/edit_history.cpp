/*
 * Copies a map's player starts, portals, script name and music name into a MapSettings value and
 * back, and defines the editor's undo commands. A StrokeCommand holds one paint stroke's recorded
 * cell changes and the text line before and after it. Undo reverts the changes on the map and redo
 * applies them. Each step passes the matching line to an optional callback. SetUpCommand keeps the
 * settings from before and after a set-up change.
 */
#include "map_editor_lib/edit_history.h"

#include <algorithm>
#include <cstring>
#include <utility>

MapSettings MapSettings::of(const TileMap& map) {
    MapSettings settings;
    std::copy(std::begin(map.playerStarts), std::end(map.playerStarts), settings.playerStarts);
    std::copy(std::begin(map.portals), std::end(map.portals), settings.portals);
    // Both name buffers are copied as kPathSize raw bytes, so each side must hold at least
    // kPathSize bytes.
    std::memcpy(settings.scriptName, map.scriptName, kPathSize);
    std::memcpy(settings.musicName, map.musicName, kPathSize);
    return settings;
}

void MapSettings::applyTo(TileMap& map) const {
    std::copy(std::begin(playerStarts), std::end(playerStarts), map.playerStarts);
    std::copy(std::begin(portals), std::end(portals), map.portals);
    std::memcpy(map.scriptName, scriptName, kPathSize);
    std::memcpy(map.musicName, musicName, kPathSize);
}

StrokeCommand::StrokeCommand(TileMap& map, CellChanges changes, QString lineBefore,
                             QString lineAfter, std::function<void(const QString&)> writeLine)
    : QUndoCommand(QStringLiteral("Paint")), map_(map), changes_(std::move(changes)),
      lineBefore_(std::move(lineBefore)), lineAfter_(std::move(lineAfter)),
      writeLine_(std::move(writeLine)) {}

void StrokeCommand::undo() {
    // Clearing painted_ lets the next redo apply the changes again; an empty writeLine_ means no
    // line is reported.
    map_.undoChanges(changes_);
    painted_ = false;
    if (writeLine_)
        writeLine_(lineBefore_);
}

void StrokeCommand::redo() {
    // While painted_ is set, redo does nothing, so the changes are never applied twice without an
    // undo in between.
    if (painted_)
        return;
    map_.redoChanges(changes_);
    painted_ = true;
    if (writeLine_)
        writeLine_(lineAfter_);
}

SetUpCommand::SetUpCommand(TileMap& map, const MapSettings& before, const MapSettings& after)
    : QUndoCommand(QStringLiteral("Set Up")), map_(map), before_(before), after_(after) {}
