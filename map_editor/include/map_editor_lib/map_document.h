#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation_gui/notifier.h"
#include "foundation_recovery/recovery_store.h"
#include "map_editor_lib/document_recovery.h"
#include "map_editor_lib/editor_io.h"
#include "map_editor_lib/tool.h"

class ContentRoot;
struct Image;
struct MapSettings;
struct MarkerId;
struct TilePos;
struct MapViewState;
class QTextDocument;
class QUndoStack;
class Script;
class TextureOwner;
class TileMap;
struct RestorePlan;

// Where the document's map is shown: a new map's camera is placed in view,
// the textures of its images are made in textures, with makeCurrent called
// first (the map view's context current).
struct MapDisplay {
    MapViewState* view = nullptr;
    TextureOwner* textures = nullptr;
    std::function<void()> makeCurrent;
};

// How a map came to be replaced (MapDocument::mapReplaced).
enum class MapChange {
    created,  // New
    loaded,   // Load, successful
    unloaded, // Load, failed: no map
    restored, // a recovery snapshot
};

// What Load did: the map, and the script the map names (loaded whatever
// became of the map).
struct MapOpening {
    IoOutcome map;
    std::string scriptName;
    IoOutcome script;
    // The other running editors that have the map open too.
    std::vector<RecoveryOwner> sharedWith;
};

// What Save As and a restore did.
struct MapSaving {
    IoOutcome map;
    std::vector<RecoveryOwner> sharedWith;
};

// The map editor's document: the map being edited and its script, their
// file names, the map's history of steps (QUndoStack), whether each has
// unsaved changes, and their recovery snapshots (DocumentRecovery). The
// windows show it and command it; its notifiers tell them what changed.
//
// The map and the script are the program's own objects (constructed before
// the window, program_objects.h), which the document edits for the whole
// run; the script's text as edited is the document's (scriptText()), shown
// by the script editor.
//
// Cells change only inside an edit (beginEdit .. endEdit, through paint),
// which becomes one step of the history: the map view's tools paint through
// it, so every gesture is undoable. An edit is open from a tool's press to
// its release; a command that must not come in the middle of one
// (interruptEdit) ends the gesture first (editInterrupted), and with it the
// edit.
class MapDocument : public QObject {
public:
    // Files are found below root (which outlives the document).
    MapDocument(TileMap& map, Script& script, const ContentRoot& root, QObject* parent = nullptr);
    ~MapDocument() override;

    TileMap& map() const { return map_; }
    Script& script() const { return script_; }
    const ContentRoot& root() const { return root_; }
    QUndoStack* undoStack() const { return undoStack_; }
    // The script's text as edited (lines; script_text.h converts).
    QTextDocument* scriptText() const { return scriptText_; }
    DocumentRecovery& recovery() { return *recovery_; }

    // Where the map is shown (set once, before the first map command).
    void setDisplay(MapDisplay display) { display_ = std::move(display); }

    // A map is loaded (created, loaded or restored); none at first and after
    // a failed load.
    bool hasMap() const;
    // The bare file name in temf the map was last loaded from or saved to;
    // empty while it has none (and while there is no map).
    std::string fileName() const;
    // The map differs from what was last saved: its history is away from the
    // step last saved (undoing back to it means no changes).
    bool mapModified() const;
    // false: the map's present state counts as saved; true: as changed
    // whatever the history says.
    void setMapModified(bool modified);
    // The script's text was typed into since it was last loaded, saved or
    // replaced.
    bool scriptModified() const;
    void setScriptModified(bool modified);
    // The main window's title, made only here: "Tolm Engine 2.1" without a
    // map, "Tolm  Editor 2.1" for a map not yet saved under a name, "Tolm
    // Editor 2.1 -- <name>" for a named one; " *" after it while the map has
    // unsaved changes. It changes only when fileNameChanged or
    // modifiedChanged is notified.
    QString windowTitle() const;

    // After hasMap() or fileName() changed.
    Notifier<> fileNameChanged;
    // After mapModified() changed.
    Notifier<> modifiedChanged;
    // After the script's name changed, or it was saved or replaced.
    Notifier<> scriptFileChanged;
    // After the script's text was replaced by the document (not typed).
    Notifier<> scriptTextReplaced;
    // Around every replacement of the map's grid (its images are freed
    // between the two): New, Load (also a failed one), a restore.
    Notifier<> mapAboutToBeReplaced;
    Notifier<MapChange> mapReplaced;
    // After what the map holds may have changed: a cell painted, a step
    // pushed, undone or redone, the map replaced. What shows the whole map
    // (a minimap) redraws from it.
    Notifier<> contentsChanged;
    // After paint changed the image of a cell (column, row) of a layer: one
    // notice a cell changed (the map's cellsVersion moved by one).
    Notifier<std::uint32_t, std::uint32_t> cellPainted;

    // New's OK: an empty map of columns x rows (its script name emptied), a
    // new history, and the script template as the script.
    void newMap(std::uint32_t columns, std::uint32_t rows);
    // Load: temf/<name>, then the script the map names, loaded whatever
    // became of the map; a new history.
    MapOpening openMap(const char* name);
    // Save: the map under its own name. Nothing without a map or a name.
    IoOutcome saveMap();
    // Save As: the map under name, which it has from then on.
    MapSaving saveMapAs(const char* name);
    // A Set Up confirmed with changes (the map already holds them): a step.
    void setUpChanged(const MapSettings& before);
    // A start or portal dragged on the map to another cell: a Set Up step.
    void moveMarker(MarkerId marker, TilePos at);
    void undo();
    void redo();
    // Replaces map and script with a recovery snapshot's, as plan says.
    MapSaving restore(const RestorePlan& plan);

    // The script template (IniScriptText.txt) as the script's text, left as
    // it is (with a log line) when it cannot be read; the script unnamed.
    void loadScriptTemplate();
    // New Script: the template, and no base.
    void newScript();
    // Load Script: tesf/<name>; fails (script reset, text unchanged) as
    // loadScript (editor_io.h) says.
    IoOutcome loadScript(const char* name);
    // Writes the script (as its last compile left it) under name: the
    // script's name from then on.
    IoOutcome saveScript(const char* name);

    // Loads the image name (a path relative to the root) into layer's list
    // unless it is there, its texture made where the map is shown. Null when
    // it cannot be read (the reason logged).
    Image* layerImage(const char* name, std::uint32_t layer);

    // Edits. beginEdit ends an edit still open, then starts one named text
    // ("&Undo Paint").
    void beginEdit(const QString& text);
    // Inside an edit: the cell (layer, column, row) refers to image, and the
    // "Player Char #" line shows the new player count (returned). Nothing,
    // and nothing returned, for a cell outside the map or without an image.
    std::optional<std::int32_t> paint(std::uint32_t layer, std::int32_t column, std::int32_t row,
                                      Image* image);
    // Inside an edit: many cells at once (a fill, a rectangle, a stamp), each
    // as paint would, with one change notice and one "Player Char #" line
    // for all of them.
    void paintCells(std::span<const CellPaint> cells);
    // The cells the edit changed become one step (none when it changed none).
    void endEdit();
    bool editOpen() const { return editOpen_; }
    // A command comes: a gesture under way ends (editInterrupted), and its
    // edit becomes a step.
    void interruptEdit();
    Notifier<> editInterrupted;

    // The "Player Char #" line, which painting writes and undo puts back:
    // read as an edit begins, written after each cell painted and by undo
    // and redo.
    std::function<QString()> playerLine;
    std::function<void(const QString&)> showPlayerLine;

private:
    // The display's context current, before images are made for the map.
    void showable();
    void replaceScriptText(const std::string& crlfText);
    void clearHistory();
    void mapReplacedBy(MapChange change);
    // Compares the name and the modified state with the last ones announced
    // and announces what changed.
    void announce();

    TileMap& map_;
    Script& script_;
    const ContentRoot& root_;
    QUndoStack* undoStack_;
    QTextDocument* scriptText_;
    std::unique_ptr<DocumentRecovery> recovery_;
    MapDisplay display_;
    bool editOpen_ = false;
    bool replacingScriptText_ = false; // the text changes, but nothing was typed
    QString lineBeforeEdit_;
    QString editText_;
    // What was last announced.
    bool announcedHasMap_ = false;
    std::string announcedName_;
    bool announcedModified_ = false;
};
