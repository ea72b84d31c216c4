/*
 * The editor's main window creates the map document, the tool manager, the map view and the
 * palette, script editor and minimap windows, and wires their callbacks and notifiers together.
 * Every menu item, accelerator and one-key tool shortcut ends in command(). For commands that
 * change the document, command() first closes a stroke under way, then asks both views for a pass
 * before it dispatches. Commands that replace the map or script settle unsaved changes first, and
 * a cancelled question writes the recovery snapshot at once. Tool window places, the minimap's
 * geometry and whether it is open are kept in settings.
 */
#include "map_editor_lib/main_window.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QUndoStack>
#include <QWidget>

#include <cstring>
#include <string>
#include <utility>

#include "foundation/content_root.h"
#include "foundation_dialogs/file_dialog.h"
#include "foundation_gui/gl_view_window.h"
#include "foundation_gui/message_boxes.h"
#include "foundation_gui/user_message.h"
#include "map_editor_lib/edit_history.h"
#include "map_editor_lib/editor_io.h"
#include "map_editor_lib/main_window_messages.h"
#include "map_editor_lib/map_clip.h"
#include "map_editor_lib/map_dialogs.h"
#include "map_editor_lib/map_document.h"
#include "map_editor_lib/map_view.h"
#include "map_editor_lib/minimap_window.h"
#include "map_editor_lib/palette_window.h"
#include "map_editor_lib/recovery.h"
#include "map_editor_lib/script_editor.h"
#include "map_editor_lib/tool_manager.h"
#include "map_editor_lib/window_placement.h"
#include "resources/map_editor_resources.h"
#include "script/script.h"
#include "tilemap/tile_map.h"
#include "tilemap_gui/live_images.h"
#include "tilemap_gui/tile_view.h"

using namespace map_editor_ids;

namespace {

// File dialog filters: a shown description and its pattern, each ending in a NUL, followed by the
// literal's own terminating NUL.
constexpr char kMapFilter[] = "Tolm Editor Map File (*.temf)\0*.temf\0";
constexpr char kScriptFilter[] = "Tolm Editor Script File (*.tesf)\0*.tesf\0";

// The first words of a failure message; reportFailure adds the file's shown name and the reason.
constexpr char kMapLoadFailed[] = "Could not load the map";
constexpr char kMapSaveFailed[] = "Could not save the map";
constexpr char kScriptLoadFailed[] = "Could not load the script";
constexpr char kScriptSaveFailed[] = "Could not save the script";

} // namespace

// The order of construction matters: the tool manager takes the document, the map view takes both,
// and the palette, script editor and minimap take the tools, the document or the view, so each is
// made after what it is given.
MainWindow::MainWindow(TileMap& map, TileMap& palette, Script& script, const ContentRoot& root)
    : palette_(palette), root_(root) {
    document_ = new MapDocument(map, script, root_, this);
    tools_ = new ToolManager(*document_, this);
    resize(800, 640);

    mapView_ = new MapView(map, *tools_, this, this);
    setCentralWidget(mapView_->container());
    if (!mapView_->window()->hasContext())
        showMessage(this, "Could not ini view mode");
    // The document reaches the view's state and textures through this display. Its set-up request
    // is sent to this window as setUpMapView, and event() passes it on to the map view.
    document_->setDisplay({&mapView_->viewState(), &mapView_->textures(),
                           [this] { sendUserMessage(this, MainWindowMessage::setUpMapView); }});

    // Menu items and accelerators both reach command() with their id, so each behaves the same
    // however it is invoked.
    menu_ = buildMenuBar(*menuBar(), mapEditorMenu(), [this](int id) { command(id); });
    installAccelerators(*this, mapEditorAccelerators(), [this](int id) { command(id); });

    paletteDialog_ = new PaletteDialog(palette_, *tools_, root_, this);
    // The close box stands for the menu item: the place is stored while the window is still
    // visible, then the menu check is flipped.
    paletteDialog_->onCloseBox = [this] {
        rememberPlace(paletteDialog_);
        menu_.toggleChecked(kPalette);
    };
    scriptEditor_ = new ScriptEditorDialog(*document_, this);
    document_->loadScriptTemplate();
    scriptEditor_->onCloseBox = [this] {
        rememberPlace(scriptEditor_);
        menu_.toggleChecked(kScriptEditor);
    };
    // The script editor's button goes through command(), so the views are asked for a pass just as
    // for the menu item.
    scriptEditor_->onCompileAndSave = [this] { command(kSaveAndCompileScript); };
    // The Player Char line is a control of the script editor; the document reads and writes it
    // through playerLine and showPlayerLine, set below.
    playerLine_ = scriptEditor_->controls().itemAs<QLabel>(kPlayerCharLine);
    minimap_ = new MinimapWindow(*document_, *mapView_, this);
    // Unlike the other windows, the minimap's check is cleared outright, and then its open state
    // and geometry are stored.
    minimap_->onCloseBox = [this] {
        menu_.setChecked(kMinimap, false);
        rememberMinimap();
    };
    menu_.setChecked(kStartsAndPortals, true);
    // A marker dragged on the view becomes a change of the document.
    mapView_->onMarkerMoved = [this](MarkerId marker, TilePos at) {
        document_->moveMarker(marker, at);
    };

    // The map view writes its status texts into the palette's status lines.
    mapView_->writePaletteLine = [this](int id, const QString& text) {
        paletteDialog_->setStatusLine(id, text);
    };
    document_->playerLine = [this] { return playerLine_->text(); };
    document_->showPlayerLine = [this](const QString& text) { scriptEditor_->setPlayerLine(text); };

    // The title follows the document's file name and modified state, and is shown once now for the
    // starting state.
    document_->fileNameChanged.connect(this, [this] { showTitle(); });
    document_->modifiedChanged.connect(this, [this] { showTitle(); });
    showTitle();
    // The Edit menu's Undo and Redo texts follow every move of the undo stack's index.
    connect(document_->undoStack(), &QUndoStack::indexChanged, this, [this] { updateEditMenu(); });
    updateEditMenu();

    // The recovery notice starts hidden and outside the status bar; showRecoveryProblem adds it
    // only when a problem is reported.
    recoveryNotice_ = new QLabel(this);
    recoveryNotice_->setObjectName("recoveryNotice");
    recoveryNotice_->hide();
    // A permanent status label shows the tool name and the selection size, and is rebuilt whenever
    // the mode or the selection changes.
    toolStatus_ = new QLabel(this);
    toolStatus_->setObjectName("toolStatus");
    statusBar()->addPermanentWidget(toolStatus_);
    tools_->modeChanged.connect(this, [this](BrushMode) { showToolStatus(); });
    tools_->selectionChanged.connect(this, [this] { showToolStatus(); });
    showToolStatus();
    document_->recovery().problemChanged.connect(
        this, [this](const QString& problem) { showRecoveryProblem(problem); });

    // LiveImages follows the image files of both tile views; the palette's view is added only when
    // the palette has one.
    liveImages_ = new LiveImages(root_, kMapEditorLoading, this);
    liveImages_->addView(&mapView_->tileView());
    if (paletteDialog_->view() != nullptr)
        liveImages_->addView(&paletteDialog_->view()->tileView());
    // The files of a map's images watched as soon as they are read.
    document_->mapReplaced.connect(this, [this](MapChange) { liveImages_->follow(); });

    // The script's tokens are read from tokens.txt in the content root directory before the script
    // editor is told to use them.
    const std::string tokens = std::string(root_.directory()) + "/tokens.txt";
    loadTokens(root_, script, tokens.c_str());
    scriptEditor_->useTokens();

    // Maps dropped on the window, the map view's own window included.
    setAcceptDrops(true);
    mapView_->window()->installEventFilter(this);
    // The Recent Maps list is rebuilt each time its popup is about to show.
    if (QMenu* recent = menu_.popup("Recent &Maps"))
        connect(recent, &QMenu::aboutToShow, this, [this] { showRecentMaps(); });
    // The workspace is restored last, once every window it places exists.
    restoreWorkspace();
}

MainWindow::~MainWindow() {
    // The windows that show the document and its tools go first; the
    // document's last snapshot writes end before this window goes.
    delete minimap_;
    minimap_ = nullptr;
    delete liveImages_;
    liveImages_ = nullptr;
    delete scriptEditor_;
    scriptEditor_ = nullptr;
    delete paletteDialog_;
    paletteDialog_ = nullptr;
    delete tools_;
    tools_ = nullptr;
    // The document goes last: the tool manager, script editor and minimap were all given a
    // reference to it.
    delete document_;
    document_ = nullptr;
}

TileMap& MainWindow::map() const {
    return document_->map();
}

Script& MainWindow::script() const {
    return document_->script();
}

// The first switch closes a stroke under way for commands that replace, save, undo, redo or delete
// cells, so the stroke is already its own undo step. For example, Undo pressed mid-drag undoes
// that stroke.
void MainWindow::command(int id) {
    switch (id) {
    case kNew:
    case kNewAccelerator:
    case kLoad:
    case kLoadAccelerator:
    case kSave:
    case kSaveAccelerator:
    case kSaveAs:
    case kSetUp:
    case kSaveAndCompileAll:
    case kUndo:
    case kRedo:
    case kCut:
    case kDelete:
    case kPaste:
        // A stroke still being painted is a step of its own before any of these.
        document_->interruptEdit();
        break;
    default:
        break;
    }
    // Whatever a command changes shows in the next pass of both views.
    if (mapView_ != nullptr)
        mapView_->window()->requestPass();
    if (paletteDialog_ != nullptr && paletteDialog_->view() != nullptr)
        paletteDialog_->view()->window()->requestPass();
    switch (id) {
    case kNew:
    case kNewAccelerator:
        newMap();
        break;
    case kLoad:
    case kLoadAccelerator:
        loadMap();
        break;
    case kSave:
    case kSaveAccelerator:
        saveMap();
        break;
    case kSaveAs:
        saveMapAs();
        break;
    case kQuit:
        close();
        break;
    case kSetUp:
        setUp();
        break;
    case kUndo:
        document_->undo();
        break;
    case kRedo:
        document_->redo();
        break;
    // The map is saved first, then the script is saved and compiled, each through command(). The
    // script part runs even when the map save failed or was cancelled.
    case kSaveAndCompileAll:
        command(kSave);
        command(kSaveAndCompileScript);
        break;
    case kNewScript:
    case kNewScriptAccelerator:
        newScript();
        break;
    case kCompile:
    case kCompileAccelerator:
        scriptEditor_->compile();
        break;
    case kSaveAndCompileScript:
    case kSaveAndCompileScriptAccelerator:
        saveAndCompileScript();
        break;
    case kSaveScriptAs:
        saveScriptAs();
        break;
    case kLoadScript:
    case kLoadScriptAccelerator:
        loadScript();
        break;
    case kPalette:
    case kPaletteAccelerator:
        toggleWindow(kPalette, paletteDialog_);
        break;
    case kScriptEditor:
    case kScriptEditorAccelerator:
        toggleWindow(kScriptEditor, scriptEditor_);
        break;
    case kLayer1:
    case kLayer1Accelerator:
        toggleLayer(kLayer1, 0);
        break;
    case kLayer2:
    case kLayer2Accelerator:
        toggleLayer(kLayer2, 1);
        break;
    case kLayer3:
    case kLayer3Accelerator:
        toggleLayer(kLayer3, 2);
        break;
    case kZoomIn:
        mapView_->zoomBy(1);
        break;
    case kZoomOut:
        mapView_->zoomBy(-1);
        break;
    case kActualSize:
        mapView_->setZoomLevel(0);
        break;
    case kGrid:
        mapView_->setGridShown(menu_.toggleChecked(kGrid));
        break;
    // The tool commands for the brush, Eraser and Ink Drop click the palette's buttons so that the
    // palette shows the pressed one; the brush uses the button sizeButton returns. Rectangle, Fill
    // and Select set the mode directly.
    case kToolBrush:
        paletteDialog_->clickButton(paletteDialog_->sizeButton());
        break;
    case kToolEraser:
        paletteDialog_->clickButton(kEraser);
        break;
    case kToolInkDrop:
        paletteDialog_->clickButton(kInkDrop);
        break;
    case kToolRectangle:
        tools_->setMode(BrushMode::Rectangle);
        break;
    case kToolFill:
        tools_->setMode(BrushMode::Fill);
        break;
    case kToolSelect:
        tools_->setMode(BrushMode::Select);
        break;
    // Cut deletes only after a copy succeeded, so an empty selection leaves both the clipboard and
    // the map alone.
    case kCut:
        if (copyCells())
            tools_->deleteSelection("Cut");
        break;
    case kCopy:
        copyCells();
        break;
    case kPaste:
        pasteCells();
        break;
    case kDelete:
        tools_->deleteSelection("Delete");
        break;
    case kSelectAll:
        tools_->selectAll();
        break;
    case kDeselect:
        tools_->setSelection({});
        break;
    case kWholeMap:
        mapView_->showWholeMap();
        break;
    case kMinimap:
        toggleMinimap();
        break;
    case kStartsAndPortals:
        mapView_->setMarkersShown(menu_.toggleChecked(kStartsAndPortals));
        break;
    default: // 40011, 40020 and unknown ids do nothing
        workspaceCommand(id);
        break;
    }
}

// Writes the selection to the system clipboard as clip text. It returns false, with a status
// message, when nothing is selected.
bool MainWindow::copyCells() {
    const MapClip clip = tools_->copySelection();
    if (clip.empty()) {
        statusBar()->showMessage("Nothing is selected to copy.", kStatusMessageMs);
        return false;
    }
    QGuiApplication::clipboard()->setText(QString::fromStdString(clipText(clip)));
    return true;
}

// Does nothing without a map. A parse failure shows its reason on the status line, and nothing is
// held. Images that could not be read are named there, while the rest of the paste is still held
// as the stamp.
void MainWindow::pasteCells() {
    if (!document_->hasMap())
        return;
    MapClip clip;
    std::string reason;
    if (!parseClip(QGuiApplication::clipboard()->text().toStdString(), clip, reason)) {
        statusBar()->showMessage(QString("Could not paste: %1.").arg(QString::fromStdString(reason)),
                                 kStatusMessageMs);
        return;
    }
    const std::vector<std::string> unreadable = tools_->holdStamp(clip);
    if (!unreadable.empty()) {
        QStringList names;
        for (const std::string& name : unreadable)
            names << shownName(name);
        statusBar()->showMessage(
            QString("Images that could not be read are left out of the paste: %1.")
                .arg(names.join(", ")),
            kStatusMessageMs);
    }
}

// kToolNames is indexed by BrushMode's value, so its order must follow the enum; the static_assert
// checks only the count. For example, Select (7) with a 4-column, 2-row selection shows "Tool:
// Select   Selection: 4 x 2".
void MainWindow::showToolStatus() {
    static constexpr const char* kToolNames[] = {"Brush 1x1", "Ink Drop", "Eraser", "Brush 3x3",
                                                 "Brush 5x5", "Rectangle", "Fill", "Select",
                                                 "Paste"};
    static_assert(std::size(kToolNames) == kBrushModeCount);
    const CellRect selection = tools_->selection();
    toolStatus_->setText(
        QString("Tool: %1   Selection: %2")
            .arg(kToolNames[static_cast<std::size_t>(tools_->mode())],
                 selection.empty() ? QString("none")
                                   : QString("%1 x %2").arg(selection.columns).arg(selection.rows)));
}

void MainWindow::showTitle() {
    setWindowTitle(document_->windowTitle());
}

// Both map and script changes are settled before the dialog opens; a Cancel to either question
// stops here.
void MainWindow::newMap() {
    if (!settleMapChanges() || !settleScriptChanges())
        return;
    sendUserMessage(this, MainWindowMessage::setUpMapView);
    NewMapDialog dialog(root_, this);
    if (dialog.exec() != QDialog::Accepted) {
        // Cancelled: the map, its title and the script stay as they are.
        questionCancelled();
        return;
    }
    document_->newMap(dialog.columns(), dialog.rows());
}

void MainWindow::updateEditMenu() {
    // Strokes in a row leave the items as they were ("&Undo Paint", nothing
    // to redo): the texts are built only when what they show changes.
    const auto show = [this](int id, bool enabled, const char* verb, const QString& step,
                             const char* keys, EditItemShown& shown) {
        // shown caches each item's last state, so nothing is rebuilt when the state is unchanged.
        // For example, an enabled undo of step "Paint" gives "&Undo Paint\tCtrl+Z"; with an empty
        // step the text is just "&Undo\tCtrl+Z".
        if (shown.valid && shown.enabled == enabled && shown.step == step)
            return;
        QAction* action = menu_.action(id);
        if (action == nullptr)
            return;
        action->setEnabled(enabled);
        action->setText(
            QString("&%1%2\t%3").arg(verb, step.isEmpty() ? QString() : " " + step, keys));
        shown = {true, enabled, step};
    };
    const QUndoStack& stack = *document_->undoStack();
    show(kUndo, stack.canUndo(), "Undo", stack.undoText(), "Ctrl+Z", undoShown_);
    show(kRedo, stack.canRedo(), "Redo", stack.redoText(), "Ctrl+Y", redoShown_);
}

// Builds "what name: reason.", with the name and the reason both passed through shownName.
void MainWindow::reportFailure(const QString& what, const char* name, const std::string& reason) {
    showErrorMessage(this, QString("%1 %2: %3.").arg(what, shownName(name), shownName(reason)));
}

// Settles both kinds of change, asks for a file, remembers its folder, then opens it. A cancelled
// dialog writes the recovery snapshot instead.
void MainWindow::loadMap() {
    if (!settleMapChanges() || !settleScriptChanges())
        return;
    prepareFileDialog(this, kMapFilter, "temf");
    if (askOpenFileName(this, mapDialogPath(), nameBuffer_) == 0) {
        questionCancelled();
        return;
    }
    mapFolderChosen();
    openMap(nameBuffer_);
}

// Reports in order: a map failure, or else the file as a recent map; unreadable images; a script
// failure when the map named a script; then other processes sharing the map, named by an empty
// string when the map failed.
void MainWindow::openMap(const char* name) {
    const MapOpening opened = document_->openMap(name);
    if (!opened.map.ok)
        reportFailure(kMapLoadFailed, name, opened.map.reason);
    else
        rememberMap(name);
    reportUnreadableImages();
    if (!opened.script.ok && !opened.scriptName.empty())
        reportFailure(kScriptLoadFailed, opened.scriptName.c_str(), opened.script.reason);
    reportShared(opened.map.ok ? name : std::string(), opened.sharedWith);
}

// With no file name yet, Save becomes Save As through command(). The name is copied here so that
// the failure message can use it.
void MainWindow::saveMap() {
    if (!document_->hasMap())
        return;
    if (document_->fileName().empty()) {
        command(kSaveAs);
        return;
    }
    const std::string name = document_->fileName();
    const IoOutcome outcome = document_->saveMap();
    if (!outcome.ok)
        reportFailure(kMapSaveFailed, name.c_str(), outcome.reason);
}

// The chosen folder is remembered even when there is no map to write.
void MainWindow::saveMapAs() {
    prepareFileDialog(this, kMapFilter, "temf");
    if (askSaveFileName(this, mapDialogPath(), nameBuffer_) == 0) {
        questionCancelled();
        return;
    }
    mapFolderChosen();
    if (!document_->hasMap())
        return; // nothing to write, and so no file to name in the title
    // The title names a file only once it is saved: a refused Save As keeps
    // the title of the file that is still the map's.
    const MapSaving saved = document_->saveMapAs(nameBuffer_);
    if (saved.map.ok) {
        rememberMap(nameBuffer_);
        reportShared(nameBuffer_, saved.sharedWith);
    }
    else
        reportFailure(kMapSaveFailed, nameBuffer_, saved.map.reason);
}

// The settings are captured before the dialog, and the document is given them only when the dialog
// was accepted and reports a change.
void MainWindow::setUp() {
    TileMap& map = document_->map();
    const MapSettings before = MapSettings::of(map);
    SetUpDialog dialog(map, this);
    if (dialog.exec() == QDialog::Accepted && dialog.changed())
        document_->setUpChanged(before);
}

// Lists each unreadable image with its reason, under a heading that gives their count.
void MainWindow::reportUnreadableImages() {
    const std::vector<UnreadableImage>& unreadable = document_->map().unreadableImages();
    if (unreadable.empty())
        return;
    QStringList entries;
    for (const UnreadableImage& image : unreadable)
        entries << QString("%1 (%2)").arg(shownName(image.name), shownName(image.reason));
    showErrorList(
        this, QString("%1 images could not be read; their cells are kept:").arg(unreadable.size()),
        entries);
}

// A script with no name yet (its first character is NUL) goes to Save Script As.
void MainWindow::saveAndCompileScript() {
    const Script& script = document_->script();
    if (script.name[0] == '\0') {
        command(kSaveScriptAs);
        return;
    }
    saveScriptUnder(script.name);
}

void MainWindow::saveScriptAs() {
    prepareFileDialog(this, kScriptFilter, "tesf");
    if (askSaveFileName(this, scriptDialogPath(), nameBuffer_) == 0) {
        questionCancelled();
        return;
    }
    scriptFolderChosen();
    saveScriptUnder(nameBuffer_);
}

void MainWindow::saveScriptUnder(const std::string& name) {
    // The script's files keep one byte a character: a text they cannot hold
    // is not saved changed.
    if (const QString problem = scriptEditor_->textProblem(); !problem.isEmpty()) {
        reportFailure(kScriptSaveFailed, name.c_str(), problem.toStdString());
        // Treated like a cancelled question: the recovery snapshot is written right away.
        questionCancelled();
        return;
    }
    // The text is compiled before the document writes the script.
    scriptEditor_->compile();
    const IoOutcome outcome = document_->saveScript(name.c_str());
    if (!outcome.ok)
        reportFailure(kScriptSaveFailed, name.c_str(), outcome.reason);
}

// Only script changes are settled before the dialog opens.
void MainWindow::loadScript() {
    if (!settleScriptChanges())
        return;
    prepareFileDialog(this, kScriptFilter, "tesf");
    if (askOpenFileName(this, scriptDialogPath(), nameBuffer_) == 0) {
        questionCancelled();
        return;
    }
    scriptFolderChosen();
    const IoOutcome outcome = document_->loadScript(nameBuffer_);
    if (!outcome.ok)
        reportFailure(kScriptLoadFailed, nameBuffer_, outcome.reason);
}

void MainWindow::newScript() {
    if (!settleScriptChanges())
        return;
    document_->newScript();
}

namespace {

// The settings key for a tool window's place: beside is true only for the palette, both here and
// in rememberPlace's window == paletteDialog_.
const char* placeKey(bool beside) {
    return beside ? "palette/position" : "scriptEditor/position";
}

} // namespace

// An INI file when settingsFile_ is set, otherwise the platform's store for this organisation and
// application. Each call makes a new QSettings, which writes its changes back when it is
// destroyed.
std::unique_ptr<QSettings> MainWindow::settings() const {
    if (!settingsFile_.isEmpty())
        return std::make_unique<QSettings>(settingsFile_, QSettings::IniFormat);
    return std::make_unique<QSettings>("tolm", "map_editor");
}

void MainWindow::placeToolWindow(QWidget* window, bool beside, const QRect& available) {
    // A window never shown has no frame yet: the main window's decorations
    // stand in for its own.
    QSize size = window->frameGeometry().size();
    // For example, a never-shown 300x400 window placed next to a main window whose frame is 16
    // pixels wider and 30 taller than its client is sized as 316x430.
    if (!window->testAttribute(Qt::WA_WState_Visible) && size == window->size())
        size += frameGeometry().size() - geometry().size();
    // A remembered place is clamped into the screen area. Without one, the window goes beside
    // (palette) or below (script editor) the main window, 8 pixels away.
    const QVariant remembered = settings()->value(placeKey(beside));
    const QPoint place = remembered.canConvert<QPoint>() && remembered.isValid()
                             ? clampIntoArea(remembered.toPoint(), size, available)
                             : placeNextTo(frameGeometry(), size, available, beside, 8);
    window->move(place);
}

// The place is stored only while the window is visible, so a hidden window keeps the last place it
// was shown at.
void MainWindow::rememberPlace(QWidget* window) {
    if (window->isVisible() && !docked_) // a docked window's place is its dock's
        settings()->setValue(placeKey(window == paletteDialog_), window->pos());
}

void MainWindow::showOnFirstUse(QWidget* window, bool beside) {
    // First showing: beside the main window (palette) or below it (script
    // editor) rather than over the map, or where it was last time; wholly on
    // the main window's screen.
    bool& placed = beside ? palettePlaced_ : scriptEditorPlaced_;
    if (placed)
        return;
    // The flag is set before placing, so the window is placed once per run, even when no screen is
    // found.
    placed = true;
    const QScreen* shownOn = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    if (shownOn != nullptr)
        placeToolWindow(window, beside, shownOn->availableGeometry());
}

// The menu check decides the action. When checked, the window's frame is shown, placed on its
// first showing unless the windows are docked. When unchecked, the place is stored before the
// frame hides.
void MainWindow::toggleWindow(int menuId, QWidget* window) {
    if (menu_.toggleChecked(menuId)) {
        if (!docked_)
            showOnFirstUse(window, menuId == kPalette);
        frameOf(window)->show();
    } else {
        rememberPlace(window);
        frameOf(window)->hide();
    }
}

void MainWindow::toggleLayer(int menuId, int layer) {
    menu_.toggleChecked(menuId);
    // Flips the layer's visibility in the map view; for example, Layer 2 toggles layerVisible[1].
    bool& visible = mapView_->viewState().layerVisible[layer];
    visible = !visible;
    minimap_->update(); // composed from the layers shown
}

// Opening restores the saved geometry. If there is none, or it cannot be restored, the minimap
// goes beside the main window, 8 pixels away. The open flag is stored after either change.
void MainWindow::toggleMinimap() {
    if (menu_.toggleChecked(kMinimap)) {
        const QVariant geometry = settings()->value("minimap/geometry");
        if (!geometry.isValid() || !minimap_->restoreGeometry(geometry.toByteArray())) {
            const QScreen* shownOn =
                screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
            if (shownOn != nullptr)
                minimap_->move(placeNextTo(frameGeometry(), minimap_->frameGeometry().size(),
                                           shownOn->availableGeometry(), true, 8));
        }
        minimap_->show();
    } else {
        rememberMinimap();
        minimap_->hide();
    }
    rememberMinimap();
}

// The geometry is stored only while the minimap is visible, so a closed minimap reopens where it
// was last shown.
void MainWindow::rememberMinimap() {
    const std::unique_ptr<QSettings> kept = settings();
    kept->setValue("minimap/open", menu_.isChecked(kMinimap));
    if (minimap_->isVisible())
        kept->setValue("minimap/geometry", minimap_->saveGeometry());
}

// Opens the minimap when the settings say it was open and its menu item is not already checked.
void MainWindow::restoreMinimap() {
    if (settings()->value("minimap/open").toBool() && !menu_.isChecked(kMinimap))
        toggleMinimap();
}

// Returns true when the map may be replaced: it is unmodified, it was saved, or its changes were
// given up. Save goes through command(kSave), which may turn into Save As.
bool MainWindow::settleMapChanges() {
    if (!document_->mapModified())
        return true;
    // Discard gives the changes up only once they are replaced: the
    // snapshot stays until then, so that a later Cancel loses nothing.
    switch (askSaveChanges(this, "The map has changes that are not saved. Save them?")) {
    case SaveChangesAnswer::save:
        command(kSave);
        return !document_->mapModified(); // a cancelled or failed save keeps everything as it was
    case SaveChangesAnswer::discard:
        return true;
    case SaveChangesAnswer::cancel:
        questionCancelled();
        return false;
    }
    return false;
}

// Works like settleMapChanges, for the script: Save saves and compiles, and succeeds only when the
// script no longer counts as modified.
bool MainWindow::settleScriptChanges() {
    if (!document_->scriptModified())
        return true;
    switch (askSaveChanges(this, "The script has changes that are not saved. Save them?")) {
    case SaveChangesAnswer::save:
        command(kSaveAndCompileScript);
        return !document_->scriptModified();
    case SaveChangesAnswer::discard:
        return true;
    case SaveChangesAnswer::cancel:
        questionCancelled();
        return false;
    }
    return false;
}

// Relays user messages between windows, passing the map view's and the palette's messages on.
// Events that are not user messages go to QMainWindow; an unknown message is reported and still
// counts as handled.
bool MainWindow::event(QEvent* event) {
    using M = MainWindowMessage;
    switch (const M message = userMessageOf<M>(event)) {
    case M::none:
        return QMainWindow::event(event);
    case M::setUpMapView:
        sendUserMessage(mapView_, MapViewMessage::setUp);
        break;
    case M::setUpPaletteView:
        sendUserMessage(paletteDialog_, PaletteMessage::setUpView);
        break;
    case M::inkDrop:
        sendUserMessage(mapView_, MapViewMessage::inkDrop);
        break;
    case M::inkDropPicked:
        sendUserMessage(paletteDialog_, PaletteMessage::releaseButtons);
        break;
    case M::eraser:
        sendUserMessage(mapView_, MapViewMessage::eraser);
        break;
    case M::brush1x1:
        sendUserMessage(mapView_, MapViewMessage::brush1x1);
        break;
    case M::brush3x3:
        sendUserMessage(mapView_, MapViewMessage::brush3x3);
        break;
    case M::brush5x5:
        sendUserMessage(mapView_, MapViewMessage::brush5x5);
        break;
    default:
        unknownUserMessage("MainWindow", static_cast<int>(message));
        break;
    }
    return true;
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Escape drops a paste's stamp first; without one it closes.
        if (tools_->holdingStamp()) {
            tools_->dropStamp();
            mapView_->window()->requestPass();
            return;
        }
        close();
        return;
    }
    if (event->modifiers() == Qt::NoModifier) {
        // The tools' one-key shortcuts, for the map view's keys.
        static constexpr std::pair<int, int> kToolKeys[] = {
            {Qt::Key_B, kToolBrush},     {Qt::Key_E, kToolEraser}, {Qt::Key_I, kToolInkDrop},
            {Qt::Key_R, kToolRectangle}, {Qt::Key_F, kToolFill},   {Qt::Key_S, kToolSelect}};
        // For example, R runs kToolRectangle, which sets the Rectangle mode. A key with any
        // modifier skips this table and goes to QMainWindow.
        for (const auto& [key, id] : kToolKeys)
            if (event->key() == key) {
                command(id);
                return;
            }
    }
    QMainWindow::keyPressEvent(event);
}

// Once a close has been settled, later close events are accepted without asking again.
void MainWindow::closeEvent(QCloseEvent* event) {
    if (closed_) {
        event->accept();
        return;
    }
    document_->interruptEdit(); // its cells count as changes to ask about
    // A Cancel to either question keeps the window open.
    if (!settleMapChanges() || !settleScriptChanges()) {
        event->ignore();
        return;
    }
    closed_ = true;
    event->accept();
    document_->recovery().retire(); // a clean quit leaves nothing to recover
    // Places, docks and the minimap are stored while the windows are still shown, because
    // rememberPlace and the minimap's geometry skip hidden windows. The windows are hidden only
    // afterwards.
    rememberPlace(paletteDialog_);
    rememberPlace(scriptEditor_);
    rememberDocks();
    rememberMinimap();
    minimap_->hide();
    paletteDialog_->hide();
    scriptEditor_->hide();
    if (onClosed)
        onClosed();
}

void MainWindow::showRecoveryProblem(const QString& problem) {
    // Shown until writing works again; the bar is there only meanwhile.
    recoveryNotice_->setText(problem);
    if (problem.isEmpty()) {
        recoveryNotice_->hide();
        return;
    }
    // The notice joins the status bar on the first problem and stretches over the free space.
    if (recoveryNotice_->parentWidget() != statusBar())
        statusBar()->addWidget(recoveryNotice_, 1);
    recoveryNotice_->show();
    statusBar()->show();
}

// Empty while the notice is hidden, whatever text it last held.
QString MainWindow::recoveryNotice() const {
    return recoveryNotice_->isVisibleTo(this) ? recoveryNotice_->text() : QString();
}

// Any cancelled question or refused save writes the recovery snapshot straight away.
void MainWindow::questionCancelled() {
    document_->recovery().writeNow();
}

// The callback restores the plan. When the snapshot held a map, it also reports a restore failure,
// any unreadable images and other processes sharing the map. The result is what offer returns.
bool MainWindow::offerRecovery() {
    return document_->recovery().offer(this, [this](const RestorePlan& plan) {
        const MapSaving restored = document_->restore(plan);
        if (!plan.snapshot.hasMap)
            return;
        if (!restored.map.ok)
            reportFailure("Could not restore the map", plan.mapName.c_str(), restored.map.reason);
        reportUnreadableImages();
        reportShared(plan.mapName, restored.sharedWith);
    });
}

// Names each other process by its id; for example, owners 412 and 980 give "(process 412, 980)".
void MainWindow::reportShared(const std::string& name, const std::vector<RecoveryOwner>& others) {
    if (others.empty())
        return;
    QStringList processes;
    for (const RecoveryOwner& owner : others)
        processes << QString::number(owner.processId);
    showErrorMessage(this, QString("The map %1 is open in another map_editor too (process %2). "
                                   "Whichever saves last overwrites what the other saved.")
                               .arg(shownName(name), processes.join(", ")));
}

// The tool status text as showToolStatus last set it.
QString MainWindow::toolStatus() const {
    return toolStatus_->text();
}
