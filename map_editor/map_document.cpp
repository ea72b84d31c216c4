/*
 * Treats a TileMap and its Script as one editable document. It owns the undo stack, the script's
 * text document and the recovery snapshot, and it notifies listeners when the file name, the
 * modified state, the contents or the script change. Operations that replace the map first close
 * any open paint edit, announce the replacement and make the display current; then they act on the
 * map, reset the recovery base and clear the undo history. Painting happens between beginEdit and
 * endEdit, which turn the recorded cell changes into one undoable stroke, and set-up changes
 * become undo steps of their own. The map counts as modified whenever the undo stack is away from
 * its clean index.
 */
#include "map_editor_lib/map_document.h"
#include "map_editor_lib/map_markers.h"

#include <QTextDocument>
#include <QUndoStack>

#include <cstring>
#include <span>

#include "foundation/byte_io.h"
#include "foundation/content_root.h"
#include "foundation/utilities.h"
#include "foundation_gui/message_boxes.h"
#include "map_editor_lib/edit_history.h"
#include "map_editor_lib/recovery.h"
#include "map_editor_lib/script_text.h"
#include "script/script.h"
#include "tilemap/tile_map.h"

namespace {

// The window's titles: at start and while no map is loaded; for a map not
// yet saved under a name (two blanks between the words, as the editor has
// always shown it); for a map with its file name. The mark follows while
// the map has unsaved changes.
constexpr char kStartTitle[] = "Tolm Engine 2.1";
constexpr char kUntitledTitle[] = "Tolm  Editor 2.1";
constexpr char kFileTitle[] = "Tolm Editor 2.1 -- %1";
constexpr char kUnsavedMark[] = " *";

} // namespace

// The stack and the text document are children of this object; cleanChanged drives announce, and
// each step done, undone or redone marks the recovery snapshot and the contents as changed.
MapDocument::MapDocument(TileMap& map, Script& script, const ContentRoot& root, QObject* parent)
    : QObject(parent), map_(map), script_(script), root_(root) {
    undoStack_ = new QUndoStack(this);
    undoStack_->setUndoLimit(kHistorySteps);
    scriptText_ = newScriptTextDocument(this);
    recovery_ = std::make_unique<DocumentRecovery>(*this);
    connect(undoStack_, &QUndoStack::cleanChanged, this, [this] { announce(); });
    connect(undoStack_, &QUndoStack::indexChanged, this, [this] {
        recovery_->changed();
        contentsChanged.notify();
    });
    connect(scriptText_, &QTextDocument::contentsChanged, this, [this] {
        // Edits typed by the user mark recovery changed; replaceScriptText and restore set
        // replacingScriptText_ around their own writes so those writes do not.
        if (!replacingScriptText_)
            recovery_->changed();
    });
    // The announced values start as the current state, so announce fires only on later changes.
    announcedHasMap_ = hasMap();
    announcedName_ = fileName();
    announcedModified_ = mapModified();
}

MapDocument::~MapDocument() {
    // Neither the stack's nor the text's teardown reaches a document half gone.
    undoStack_->disconnect(this);
    scriptText_->disconnect(this);
    delete undoStack_;
    // The snapshot's last writes end before the windows they report to go.
    recovery_.reset();
}

bool MapDocument::hasMap() const {
    return map_.loaded;
}

std::string MapDocument::fileName() const {
    return map_.loaded ? std::string(map_.fileName) : std::string();
}

bool MapDocument::mapModified() const {
    // Without a map the document is never modified, whatever the stack holds.
    return map_.loaded && !undoStack_->isClean();
}

void MapDocument::setMapModified(bool modified) {
    // resetClean leaves no index clean, so even undoing every step keeps the map modified until
    // the next save.
    if (modified)
        undoStack_->resetClean();
    else
        undoStack_->setClean();
    announce();
    recovery_->changed();
}

bool MapDocument::scriptModified() const {
    return scriptText_->isModified();
}

void MapDocument::setScriptModified(bool modified) {
    scriptText_->setModified(modified);
    scriptFileChanged.notify();
}

// A loaded map named "a" with unsaved changes shows the file title with shownName("a") and the
// unsaved mark appended.
QString MapDocument::windowTitle() const {
    const std::string name = fileName();
    const QString base = !hasMap()      ? QString(kStartTitle)
                         : name.empty() ? QString(kUntitledTitle)
                                        : QString(kFileTitle).arg(shownName(name));
    return mapModified() ? base + kUnsavedMark : base;
}

// Compares against the last announced values so that each signal fires only on a real change: a
// save that keeps the name sends only modifiedChanged.
void MapDocument::announce() {
    const bool has = hasMap();
    const std::string name = fileName();
    if (has != announcedHasMap_ || name != announcedName_) {
        announcedHasMap_ = has;
        announcedName_ = name;
        fileNameChanged.notify();
    }
    const bool modified = mapModified();
    if (modified != announcedModified_) {
        announcedModified_ = modified;
        modifiedChanged.notify();
    }
}

void MapDocument::clearHistory() {
    undoStack_->clear();
    announce();
}

void MapDocument::mapReplacedBy(MapChange change) {
    // History is cleared first, so listeners of mapReplaced see an empty stack and the announced
    // state of the new map.
    clearHistory();
    mapReplaced.notify(change);
    contentsChanged.notify();
}

// Each path that makes images calls this first: it asserts that a display was set and makes that
// display current, if it can be made current, so the images are made where the map is shown.
void MapDocument::showable() {
    Q_ASSERT_X(display_.view != nullptr && display_.textures != nullptr, "MapDocument",
               "a map's images are made where it is shown: setDisplay first");
    if (display_.makeCurrent)
        display_.makeCurrent();
}

void MapDocument::newMap(std::uint32_t columns, std::uint32_t rows) {
    interruptEdit();
    mapAboutToBeReplaced.notify();
    // The script name is cleared before the map is made; after that the script template replaces
    // the text, and recovery gets no map base, no script base and an empty file name, since
    // nothing is on disk yet.
    map_.scriptName[0] = '\0';
    showable();
    createMap(map_, *display_.view, *display_.textures, columns, rows);
    recovery_->setMapBase(std::nullopt);
    mapReplacedBy(MapChange::created);
    loadScriptTemplate();
    recovery_->setScriptBase(std::nullopt);
    recovery_->mapOpened({});
    recovery_->changed();
}

MapOpening MapDocument::openMap(const char* name) {
    interruptEdit();
    MapOpening opening;
    mapAboutToBeReplaced.notify();
    showable();
    std::vector<std::uint8_t> read;
    opening.map = ::loadMap(root_, map_, *display_.view, *display_.textures, name, &read);
    // The map's recovery base is built from the bytes loadMap read, so recovery compares against
    // the file as it was opened; a failed open leaves no base.
    recovery_->setMapBase(opening.map.ok
                              ? std::optional(recoveryBaseOf(root_, mapBaseName(name), read))
                              : std::nullopt);
    mapReplacedBy(opening.map.ok ? MapChange::loaded : MapChange::unloaded);
    // The map names its script; it is loaded whatever became of the map.
    opening.scriptName = map_.scriptName;
    // The script's base is looked up before the load and kept only if the load succeeds.
    std::optional<RecoveryBase> source = recovery_->scriptSourceBase(opening.scriptName);
    opening.script = ::loadScript(root_, script_, opening.scriptName.c_str());
    recovery_->setScriptBase(opening.script.ok ? source : std::nullopt);
    if (opening.script.ok)
        replaceScriptText(script_.text);
    else
        setScriptModified(false);
    // A failed map open passes an empty name to mapOpened.
    opening.sharedWith = recovery_->mapOpened(opening.map.ok ? name : std::string());
    recovery_->changed();
    return opening;
}

IoOutcome MapDocument::saveMap() {
    interruptEdit();
    // Without a loaded map or a file name nothing is written and a default IoOutcome is returned.
    if (!map_.loaded || map_.fileName[0] == '\0')
        return {};
    const std::string name = map_.fileName;
    std::vector<std::uint8_t> written;
    const IoOutcome outcome = ::saveMap(root_, map_, name.c_str(), &written);
    if (outcome.ok) {
        // On success the recovery base becomes the bytes just written, and the stack is marked
        // clean.
        recovery_->setMapBase(recoveryBaseOf(root_, mapBaseName(name), written));
        setMapModified(false);
    }
    return outcome;
}

MapSaving MapDocument::saveMapAs(const char* name) {
    interruptEdit();
    MapSaving saving;
    if (!map_.loaded)
        return saving; // nothing to write, and so no file to name
    std::vector<std::uint8_t> written;
    saving.map = ::saveMap(root_, map_, name, &written);
    if (!saving.map.ok)
        return saving; // the map keeps the name of the file that is still its own
    recovery_->setMapBase(recoveryBaseOf(root_, mapBaseName(name), written));
    setMapModified(false);
    saving.sharedWith = recovery_->mapOpened(name);
    return saving;
}

void MapDocument::moveMarker(MarkerId marker, TilePos at) {
    if (!map_.loaded)
        return;
    // The settings are captured before the move, so the move becomes one undoable set-up step.
    const MapSettings before = MapSettings::of(map_);
    markerPosition(map_, marker) = at;
    setUpChanged(before);
}

// Callers change the map first and pass the settings from before; the command is built from those
// and the map's current settings.
void MapDocument::setUpChanged(const MapSettings& before) {
    interruptEdit();
    if (map_.loaded)
        undoStack_->push(new SetUpCommand(map_, before, MapSettings::of(map_)));
}

void MapDocument::undo() {
    // An open stroke is closed first so that it becomes its own step, and undo then takes it back.
    interruptEdit();
    undoStack_->undo();
}

void MapDocument::redo() {
    interruptEdit();
    undoStack_->redo();
}

MapSaving MapDocument::restore(const RestorePlan& plan) {
    interruptEdit();
    MapSaving restoring;
    const RecoverySnapshot& snapshot = plan.snapshot;
    // The map is restored only if the snapshot had one, and it stays modified if it was modified
    // in the snapshot or the plan reports that its file changed.
    if (snapshot.hasMap) {
        mapAboutToBeReplaced.notify();
        showable();
        restoring.map = restoreMap(root_, map_, *display_.view, *display_.textures,
                                   snapshot.mapFile, plan.mapName.c_str());
        recovery_->setMapBase(plan.mapBase);
        mapReplacedBy(MapChange::restored);
        setMapModified(snapshot.mapModified || plan.mapChanged);
        restoring.sharedWith = recovery_->mapOpened(plan.mapName);
    }
    script_.reset();
    copyName(script_.name, sizeof script_.name, plan.scriptName.c_str());
    recovery_->setScriptBase(plan.scriptBase);
    // The script text is always replaced from the snapshot; the flag keeps this write from marking
    // recovery changed.
    replacingScriptText_ = true;
    setScriptTextFromUtf8(*scriptText_, snapshot.scriptText);
    replacingScriptText_ = false;
    scriptTextReplaced.notify();
    setScriptModified(snapshot.scriptModified || plan.scriptChanged);
    recovery_->changed();
    return restoring;
}

void MapDocument::replaceScriptText(const std::string& crlfText) {
    // The flag keeps the contentsChanged handler from marking recovery changed on a load, leaving
    // that to the caller.
    replacingScriptText_ = true;
    setScriptFileText(*scriptText_, crlfText);
    replacingScriptText_ = false;
    scriptTextReplaced.notify();
    scriptFileChanged.notify();
}

void MapDocument::loadScriptTemplate() {
    // Read like every other input: a regular file inside the content root,
    // opened without waiting (a FIFO there must not freeze the editor) and of
    // bounded size (a link to /dev/zero is refused).
    constexpr std::size_t kMaxTemplateBytes = 64u * 1024u * 1024u;
    const std::string path = std::string(root_.directory()) + "/IniScriptText.txt";
    if (const auto bytes = readContentFile(root_, path, kMaxTemplateBytes))
        replaceScriptText(std::string(bytes->begin(), bytes->end()));
    else
        DebugLog(root_, "Coult not open file: %s", path.c_str());
    // The template is text only: afterwards the script has no file name.
    script_.name[0] = '\0';
    scriptFileChanged.notify();
}

void MapDocument::newScript() {
    loadScriptTemplate();
    recovery_->setScriptBase(std::nullopt);
    recovery_->changed();
}

IoOutcome MapDocument::loadScript(const char* name) {
    script_.reset();
    std::optional<RecoveryBase> source = recovery_->scriptSourceBase(name);
    const IoOutcome outcome = ::loadScript(root_, script_, name);
    recovery_->setScriptBase(outcome.ok ? source : std::nullopt);
    if (outcome.ok)
        replaceScriptText(script_.text);
    // Unlike openMap, this clears the modified mark whatever the outcome, and the text changes
    // only on success.
    setScriptModified(false);
    recovery_->changed();
    return outcome;
}

IoOutcome MapDocument::saveScript(const char* name) {
    const IoOutcome outcome = ::saveScript(root_, script_, name);
    if (!outcome.ok)
        return outcome;
    // The source as written: the text the compile took.
    recovery_->setScriptBase(recoveryBaseOf(
        root_, scriptSourceBaseName(name),
        std::span(reinterpret_cast<const std::uint8_t*>(script_.text.data()),
                  script_.text.size())));
    setScriptModified(false);
    recovery_->changed();
    return outcome;
}

Image* MapDocument::layerImage(const char* name, std::uint32_t layer) {
    showable();
    // nullptr when selectBrush fails; otherwise the map's brush image, which the next selection
    // replaces.
    if (!selectBrush(root_, map_, *display_.textures, name, layer))
        return nullptr;
    return map_.brushImage; // the library's brush: the image found or loaded
}

void MapDocument::beginEdit(const QString& text) {
    // An edit that is already open is closed and pushed as its own step first; the player line
    // shown now is kept for the stroke's undo step.
    endEdit();
    editOpen_ = true;
    editText_ = text;
    lineBeforeEdit_ = playerLine ? playerLine() : QString();
    map_.startRecording();
}

std::optional<std::int32_t> MapDocument::paint(std::uint32_t layer, std::int32_t column,
                                               std::int32_t row, Image* image) {
    Q_ASSERT_X(editOpen_, "MapDocument::paint", "cells change only inside an edit");
    // A null image, a bad layer, or a negative or off-map cell returns nullopt and changes
    // nothing.
    if (image == nullptr || layer >= kLayerCount || column < 0 || row < 0 ||
        !map_.contains(static_cast<std::uint32_t>(column), static_cast<std::uint32_t>(row)))
        return std::nullopt;
    const std::uint64_t version = map_.cellsVersion();
    map_.setCell(layer, static_cast<std::uint32_t>(column), static_cast<std::uint32_t>(row), image);
    // cellPainted fires only when cellsVersion moved, that is, only when setCell changed
    // something.
    if (map_.cellsVersion() != version)
        cellPainted.notify(static_cast<std::uint32_t>(column), static_cast<std::uint32_t>(row));
    contentsChanged.notify();
    const std::int32_t players = map_.playerCount();
    if (showPlayerLine)
        showPlayerLine(QString::fromStdString(playerCountText(players)));
    // The returned count is the map's player count after this paint, the same count the player
    // line shows.
    return players;
}

// No cellPainted is sent for each cell: one contentsChanged and one player line cover the whole
// batch, and neither is sent when no cell changed.
void MapDocument::paintCells(std::span<const CellPaint> cells) {
    Q_ASSERT_X(editOpen_, "MapDocument::paintCells", "cells change only inside an edit");
    const std::uint64_t before = map_.cellsVersion();
    for (const CellPaint& paint : cells)
        if (paint.image != nullptr && paint.layer < kLayerCount && paint.cell.column >= 0 &&
            paint.cell.row >= 0)
            map_.setCell(paint.layer, static_cast<std::uint32_t>(paint.cell.column),
                         static_cast<std::uint32_t>(paint.cell.row), paint.image);
    if (map_.cellsVersion() == before)
        return; // nothing changed: nothing to announce
    contentsChanged.notify();
    if (showPlayerLine)
        showPlayerLine(QString::fromStdString(playerCountText(map_.playerCount())));
}

void MapDocument::endEdit() {
    if (!editOpen_)
        return;
    editOpen_ = false;
    CellChanges changes = map_.finishRecording();
    // An edit that changed nothing leaves no undo step.
    if (changes.empty())
        return;
    // The stroke gets the player lines from before and after the edit, and the shower to display
    // them.
    auto* step = new StrokeCommand(map_, std::move(changes), lineBeforeEdit_,
                                   playerLine ? playerLine() : QString(), showPlayerLine);
    step->setText(editText_);
    undoStack_->push(step);
}

// Map loads, saves, undo, redo and set-up changes call this so that a stroke in progress is
// closed, with editInterrupted sent before it is pushed.
void MapDocument::interruptEdit() {
    if (!editOpen_)
        return;
    editInterrupted.notify();
    endEdit();
}
