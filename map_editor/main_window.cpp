#include "map_editor_lib/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QThreadPool>
#include <QTimer>
#include <QUndoStack>
#include <QWidget>

#include <cstring>
#include <string>

#include "foundation/content_root.h"
#include "map_editor_lib/edit_history.h"
#include "map_editor_lib/editor_io.h"
#include "foundation_dialogs/file_dialog.h"
#include "foundation_gui/gl_view_window.h"
#include "map_editor_lib/main_window_messages.h"
#include "map_editor_lib/map_dialogs.h"
#include "map_editor_lib/map_view.h"
#include "foundation_gui/message_boxes.h"
#include "map_editor_lib/palette_window.h"
#include "map_editor_lib/recovery.h"
#include "resources/map_editor_resources.h"
#include "script/script.h"
#include "map_editor_lib/script_editor.h"
#include "tilemap/tile_map.h"
#include "foundation_gui/user_message.h"
#include "map_editor_lib/window_placement.h"

using namespace map_editor_ids;

namespace {

constexpr char kMapFilter[] = "Tolm Editor Map File (*.temf)\0*.temf\0";
constexpr char kScriptFilter[] = "Tolm Editor Script File (*.tesf)\0*.tesf\0";

} // namespace

MainWindow::MainWindow(TileMap& map, TileMap& palette, Script& script, const ContentRoot& root)
    : map_(map), palette_(palette), script_(script), root_(root) {
    undoStack_ = new QUndoStack(this);
    undoStack_->setUndoLimit(kHistorySteps);
    setTitle("Tolm Engine 2.1");
    resize(800, 640);

    mapView_ = new MapView(map_, this, this);
    setCentralWidget(mapView_->container());
    if (!mapView_->window()->hasContext())
        showMessage(this, "Could not ini view mode");

    menu_ = buildMenuBar(*menuBar(), mapEditorMenu(), [this](int id) { command(id); });
    installAccelerators(*this, mapEditorAccelerators(), [this](int id) { command(id); });

    paletteDialog_ = new PaletteDialog(palette_, map_, mapView_->textures(), root_, this);
    paletteDialog_->onCloseBox = [this] {
        rememberPlace(paletteDialog_);
        menu_.toggleChecked(kPalette);
    };
    scriptEditor_ = new ScriptEditorDialog(script_, root_, this);
    scriptEditor_->onCloseBox = [this] {
        rememberPlace(scriptEditor_);
        menu_.toggleChecked(kScriptEditor);
    };
    scriptEditor_->onCompileAndSave = [this] { command(kSaveAndCompileScript); };
    playerLine_ = scriptEditor_->controls().itemAs<QLabel>(kPlayerCharLine);

    mapView_->writePaletteLine = [this](int id, const QString& text) {
        paletteDialog_->setStatusLine(id, text);
    };
    mapView_->writePlayerLine = [this](const QString& text) { scriptEditor_->setPlayerLine(text); };
    // A stroke is recorded by the map from its first cell to its last and
    // becomes one step once it ends (none when it changed nothing).
    mapView_->onStrokeStarted = [this] {
        lineBeforeStroke_ = playerLine_->text();
        map_.startRecording();
    };
    mapView_->onStrokeFinished = [this] {
        CellChanges changes = map_.finishRecording();
        if (changes.empty())
            return;
        undoStack_->push(new StrokeCommand(
            map_, std::move(changes), lineBeforeStroke_, playerLine_->text(),
            [this](const QString& line) { scriptEditor_->setPlayerLine(line); }));
    };
    connect(undoStack_, &QUndoStack::cleanChanged, this, [this] { showTitle(); });
    connect(undoStack_, &QUndoStack::indexChanged, this, [this] {
        updateEditMenu();
        scheduleSnapshot();
    });
    updateEditMenu();

    snapshotTimer_ = new QTimer(this);
    snapshotTimer_->setObjectName("snapshotTimer");
    snapshotTimer_->setSingleShot(true);
    snapshotTimer_->setInterval(snapshotDelay_);
    connect(snapshotTimer_, &QTimer::timeout, this, [this] { writeSnapshotNow(); });
    snapshotWriter_ = std::make_unique<QThreadPool>();
    snapshotWriter_->setMaxThreadCount(1);
    connect(scriptEditor_->edit()->document(), &QTextDocument::contentsChanged, this,
            [this] { scheduleSnapshot(); });

    const std::string tokens = std::string(root_.directory()) + "/tokens.txt";
    loadTokens(root_, script_, tokens.c_str());
    scriptEditor_->useTokens();
}

MainWindow::~MainWindow() {
    // The stack's own teardown must not reach a window that is half gone.
    undoStack_->disconnect(this);
    delete undoStack_;
    snapshotTimer_->stop();
    waitForSnapshots();
}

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
        // A stroke still being painted is a step of its own before any of these.
        mapView_->endStroke();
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
    case kSetUp: {
        const MapSettings before = MapSettings::of(map_);
        SetUpDialog dialog(map_, this);
        if (dialog.exec() == QDialog::Accepted && dialog.changed() && map_.loaded)
            undoStack_->push(new SetUpCommand(map_, before, MapSettings::of(map_)));
        break;
    }
    case kUndo:
        undoStack_->undo();
        break;
    case kRedo:
        undoStack_->redo();
        break;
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
    default: // 40011, 40020 and unknown ids do nothing
        break;
    }
}

void MainWindow::newMap() {
    if (!settleMapChanges() || !settleScriptChanges())
        return;
    sendUserMessage(this, MainWindowMessage::setUpMapView);
    NewMapDialog dialog(map_, mapView_->viewState(), mapView_->textures(), root_, this);
    if (dialog.exec() == QDialog::Accepted)
        undoStack_->clear();
    paletteDialog_->showCurrentLayer();
    setTitle("Tolm  Editor 2.1");
    scriptEditor_->loadTemplate();
}

void MainWindow::setFileTitle(const char* name) {
    setTitle(QString("Tolm Editor 2.1 -- %1").arg(shownName(name)));
}

void MainWindow::setTitle(const QString& base) {
    titleBase_ = base;
    showTitle();
}

void MainWindow::showTitle() {
    setWindowTitle(mapModified() ? titleBase_ + " *" : titleBase_);
}

bool MainWindow::mapModified() const {
    return map_.loaded && !undoStack_->isClean();
}

void MainWindow::setMapModified(bool modified) {
    if (modified)
        undoStack_->resetClean();
    else
        undoStack_->setClean();
    showTitle();
    scheduleSnapshot();
}

void MainWindow::updateEditMenu() {
    // Strokes in a row leave the items as they were ("&Undo Paint", nothing
    // to redo): the texts are built only when what they show changes.
    const auto show = [this](int id, bool enabled, const char* verb, const QString& step,
                             const char* keys, EditItemShown& shown) {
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
    show(kUndo, undoStack_->canUndo(), "Undo", undoStack_->undoText(), "Ctrl+Z", undoShown_);
    show(kRedo, undoStack_->canRedo(), "Redo", undoStack_->redoText(), "Ctrl+Y", redoShown_);
}

void MainWindow::reportFailure(const QString& what, const char* name, const std::string& reason) {
    showErrorMessage(this, QString("%1 %2: %3.").arg(what, shownName(name), shownName(reason)));
}

void MainWindow::loadMap() {
    if (!settleMapChanges() || !settleScriptChanges())
        return;
    prepareFileDialog(this, kMapFilter, "temf");
    if (askOpenFileName(this, pathBuffer_, nameBuffer_) == 0)
        return;
    openMap(nameBuffer_);
}

void MainWindow::openMap(const char* name) {
    sendUserMessage(this, MainWindowMessage::setUpMapView);
    const IoOutcome map = ::loadMap(root_, map_, mapView_->viewState(), mapView_->textures(), name);
    paletteDialog_->showCurrentLayer();
    // The title names a file only once it is open; a failed load leaves no map.
    undoStack_->clear();
    if (map.ok)
        setFileTitle(name);
    else
        setTitle("Tolm Engine 2.1");
    if (!map.ok)
        reportFailure("Could not load the map", name, map.reason);
    reportUnreadableImages();
    // The map names its script; it is loaded whatever became of the map.
    const std::string scriptName = map_.scriptName;
    const IoOutcome script = ::loadScript(root_, script_, scriptName.c_str());
    if (script.ok)
        scriptEditor_->setEditorText(script_.text);
    if (!script.ok && !scriptName.empty())
        reportFailure("Could not load the script", scriptName.c_str(), script.reason);
    scriptEditor_->setModified(false);
}

void MainWindow::saveMap() {
    if (!map_.loaded)
        return;
    if (map_.fileName[0] == '\0') {
        command(kSaveAs);
        return;
    }
    const std::string name = map_.fileName;
    const IoOutcome outcome = ::saveMap(root_, map_, name.c_str());
    if (outcome.ok)
        setMapModified(false);
    else
        reportFailure("Could not save the map", name.c_str(), outcome.reason);
}

void MainWindow::saveMapAs() {
    prepareFileDialog(this, kMapFilter, "temf");
    if (askSaveFileName(this, pathBuffer_, nameBuffer_) == 0)
        return;
    if (!map_.loaded)
        return; // nothing to write, and so no file to name in the title
    const IoOutcome outcome = ::saveMap(root_, map_, nameBuffer_);
    if (outcome.ok) {
        // The title names a file only once it is saved: a refused Save As
        // keeps the title of the file that is still the map's.
        setMapModified(false);
        setFileTitle(nameBuffer_);
    } else {
        reportFailure("Could not save the map", nameBuffer_, outcome.reason);
    }
}

void MainWindow::reportUnreadableImages() {
    const std::vector<UnreadableImage>& unreadable = map_.unreadableImages();
    if (unreadable.empty())
        return;
    QStringList entries;
    for (const UnreadableImage& image : unreadable)
        entries << QString("%1 (%2)").arg(shownName(image.name), shownName(image.reason));
    showErrorList(
        this, QString("%1 images could not be read; their cells are kept:").arg(unreadable.size()),
        entries);
}

void MainWindow::saveAndCompileScript() {
    if (script_.name[0] == '\0') {
        command(kSaveScriptAs);
        return;
    }
    const std::string name = script_.name;
    scriptEditor_->compile();
    const IoOutcome outcome = ::saveScript(root_, script_, name.c_str());
    if (outcome.ok) {
        scriptEditor_->setModified(false);
        scheduleSnapshot();
    } else
        reportFailure("Could not save the script", name.c_str(), outcome.reason);
}

void MainWindow::saveScriptAs() {
    prepareFileDialog(this, kScriptFilter, "tesf");
    if (askSaveFileName(this, pathBuffer_, nameBuffer_) == 0)
        return;
    scriptEditor_->compile();
    const IoOutcome outcome = ::saveScript(root_, script_, nameBuffer_);
    if (outcome.ok) {
        scriptEditor_->setModified(false);
        scheduleSnapshot();
    } else
        reportFailure("Could not save the script", nameBuffer_, outcome.reason);
}

void MainWindow::loadScript() {
    if (!settleScriptChanges())
        return;
    prepareFileDialog(this, kScriptFilter, "tesf");
    if (askOpenFileName(this, pathBuffer_, nameBuffer_) == 0)
        return;
    script_.reset();
    const IoOutcome outcome = ::loadScript(root_, script_, nameBuffer_);
    if (outcome.ok)
        scriptEditor_->setEditorText(script_.text);
    else
        reportFailure("Could not load the script", nameBuffer_, outcome.reason);
    scriptEditor_->setModified(false);
}

void MainWindow::newScript() {
    if (!settleScriptChanges())
        return;
    scriptEditor_->loadTemplate();
}

namespace {

const char* placeKey(bool beside) {
    return beside ? "palette/position" : "scriptEditor/position";
}

} // namespace

std::unique_ptr<QSettings> MainWindow::settings() const {
    if (!settingsFile_.isEmpty())
        return std::make_unique<QSettings>(settingsFile_, QSettings::IniFormat);
    return std::make_unique<QSettings>("tolm", "map_editor");
}

void MainWindow::placeToolWindow(QWidget* window, bool beside, const QRect& available) {
    // A window never shown has no frame yet: the main window's decorations
    // stand in for its own.
    QSize size = window->frameGeometry().size();
    if (!window->testAttribute(Qt::WA_WState_Visible) && size == window->size())
        size += frameGeometry().size() - geometry().size();
    const QVariant remembered = settings()->value(placeKey(beside));
    const QPoint place = remembered.canConvert<QPoint>() && remembered.isValid()
                             ? clampIntoArea(remembered.toPoint(), size, available)
                             : placeNextTo(frameGeometry(), size, available, beside, 8);
    window->move(place);
}

void MainWindow::rememberPlace(QWidget* window) {
    if (window->isVisible())
        settings()->setValue(placeKey(window == paletteDialog_), window->pos());
}

void MainWindow::showOnFirstUse(QWidget* window, bool beside) {
    // First showing: beside the main window (palette) or below it (script
    // editor) rather than over the map, or where it was last time; wholly on
    // the main window's screen.
    bool& placed = beside ? palettePlaced_ : scriptEditorPlaced_;
    if (placed)
        return;
    placed = true;
    const QScreen* shownOn = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    if (shownOn != nullptr)
        placeToolWindow(window, beside, shownOn->availableGeometry());
}

void MainWindow::toggleWindow(int menuId, QWidget* window) {
    if (menu_.toggleChecked(menuId)) {
        showOnFirstUse(window, menuId == kPalette);
        window->show();
    } else {
        rememberPlace(window);
        window->hide();
    }
}

void MainWindow::toggleLayer(int menuId, int layer) {
    menu_.toggleChecked(menuId);
    bool& visible = mapView_->viewState().layerVisible[layer];
    visible = !visible;
}

bool MainWindow::scriptModified() const {
    return scriptEditor_ != nullptr && scriptEditor_->modified();
}

bool MainWindow::settleMapChanges() {
    if (!mapModified())
        return true;
    switch (askSaveChanges(this, "The map has changes that are not saved. Save them?")) {
    case SaveChangesAnswer::save:
        command(kSave);
        return !mapModified(); // a cancelled or failed save keeps everything as it was
    case SaveChangesAnswer::discard:
        dropSnapshot();
        return true;
    case SaveChangesAnswer::cancel:
        return false;
    }
    return false;
}

bool MainWindow::settleScriptChanges() {
    if (!scriptModified())
        return true;
    switch (askSaveChanges(this, "The script has changes that are not saved. Save them?")) {
    case SaveChangesAnswer::save:
        command(kSaveAndCompileScript);
        return !scriptModified();
    case SaveChangesAnswer::discard:
        dropSnapshot();
        return true;
    case SaveChangesAnswer::cancel:
        return false;
    }
    return false;
}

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
        close();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (closed_) {
        event->accept();
        return;
    }
    mapView_->endStroke(); // its cells count as changes to ask about
    if (!settleMapChanges() || !settleScriptChanges()) {
        event->ignore();
        return;
    }
    closed_ = true;
    event->accept();
    snapshotTimer_->stop();
    dropSnapshot(); // a clean quit leaves nothing to recover
    rememberPlace(paletteDialog_);
    rememberPlace(scriptEditor_);
    paletteDialog_->hide();
    scriptEditor_->hide();
    if (onClosed)
        onClosed();
}

void MainWindow::setSnapshotDelay(int milliseconds) {
    snapshotDelay_ = milliseconds;
    snapshotTimer_->setInterval(milliseconds);
}

void MainWindow::waitForSnapshots() {
    snapshotWriter_->waitForDone();
}

void MainWindow::scheduleSnapshot() {
    if (closed_)
        return;
    if (!mapModified() && !scriptModified()) {
        snapshotTimer_->stop();
        dropSnapshot();
        return;
    }
    // From the last edit on. Edits come one a stroke: each only notes its
    // time, and the countdown, once running, waits out what is left of the
    // delay when it runs down (restarting a timer per stroke costs more than
    // the stroke's step itself).
    lastEdit_.start();
    if (!snapshotTimer_->isActive())
        snapshotTimer_->start(snapshotDelay_);
}

void MainWindow::dropSnapshot() {
    if (snapshotName_.empty())
        return;
    snapshotWriter_->start([root = root_, name = snapshotName_] { removeSnapshot(root, name); });
    snapshotName_.clear();
}

void MainWindow::writeSnapshotNow() {
    if (lastEdit_.isValid()) {
        const qint64 left = snapshotDelay_ - lastEdit_.elapsed();
        if (left > 0) { // edited since the countdown started
            snapshotTimer_->start(static_cast<int>(left));
            return;
        }
    }
    if (mapView_->painting()) {
        snapshotTimer_->start(snapshotDelay_); // never half a stroke
        return;
    }
    if (!mapModified() && !scriptModified()) {
        dropSnapshot();
        return;
    }
    // What the snapshot holds is taken here, between two edits; encoding and
    // writing it are the worker's.
    auto snapshot = std::make_shared<RecoverySnapshot>();
    snapshot->hasMap = map_.loaded;
    if (map_.loaded) {
        snapshot->mapName = map_.fileName;
        snapshot->mapFile = map_.fileBytes();
    }
    snapshot->scriptName = script_.name;
    snapshot->scriptText = scriptEditor_->editorText();
    snapshot->scriptModified = scriptModified();

    // A snapshot left for later keeps its file: this one takes another name.
    const std::string base = snapshotFileName(snapshot->mapName);
    std::string name = base;
    for (int n = 2; keptSnapshots_.contains(name); ++n)
        name = std::to_string(n) + "-" + base;
    if (!snapshotName_.empty() && snapshotName_ != name)
        dropSnapshot();
    snapshotName_ = name;
    snapshotWriter_->start([this, root = root_, name, snapshot] {
        const Result written = writeSnapshot(root, name, encodeSnapshot(*snapshot));
        if (!written)
            QMetaObject::invokeMethod(
                this,
                [this, name, reason = written.reason()] {
                    DebugLog(root_, "Could not write the recovery snapshot recovery/%s: %s",
                             name.c_str(), reason.c_str());
                },
                Qt::QueuedConnection);
    });
}

bool MainWindow::offerRecovery() {
    bool restored = false;
    for (const std::string& name : listSnapshots(root_)) {
        if (restored) {
            keptSnapshots_.insert(name);
            continue;
        }
        RecoverySnapshot snapshot;
        if (const Result read = readSnapshot(root_, name, snapshot); !read) {
            DebugLog(root_, "Could not read the recovery snapshot recovery/%s: %s", name.c_str(),
                     read.reason().c_str());
            showErrorMessage(this, QString("The recovery snapshot recovery/%1 cannot be restored: "
                                           "%2. It is left as it is.")
                                       .arg(shownName(name), shownName(read.reason())));
            keptSnapshots_.insert(name);
            continue;
        }
        QMessageBox box(QMessageBox::Question, "Recovery",
                        QString("Changes that were not saved were found (%1). Restore them?")
                            .arg(snapshot.hasMap ? (snapshot.mapName.empty()
                                                        ? QString("an untitled map")
                                                        : "the map " + shownName(snapshot.mapName))
                                                 : QString("a script")),
                        QMessageBox::NoButton, this);
        QPushButton* restore = box.addButton("Restore", QMessageBox::AcceptRole);
        QPushButton* discard = box.addButton("Discard", QMessageBox::DestructiveRole);
        QPushButton* later = box.addButton("Later", QMessageBox::RejectRole);
        box.setDefaultButton(restore);
        box.setEscapeButton(later);
        box.exec();
        if (box.clickedButton() == restore) {
            restoreSnapshot(snapshot, name);
            restored = true;
        } else if (box.clickedButton() == discard) {
            removeSnapshot(root_, name);
        } else {
            keptSnapshots_.insert(name);
        }
    }
    return restored;
}

void MainWindow::restoreSnapshot(const RecoverySnapshot& snapshot, const std::string& fileName) {
    if (snapshot.hasMap) {
        sendUserMessage(this, MainWindowMessage::setUpMapView);
        const IoOutcome map = restoreMap(root_, map_, mapView_->viewState(), mapView_->textures(),
                                         snapshot.mapFile, snapshot.mapName.c_str());
        paletteDialog_->showCurrentLayer();
        undoStack_->clear();
        if (snapshot.mapName.empty())
            setTitle("Tolm  Editor 2.1");
        else
            setFileTitle(snapshot.mapName.c_str());
        if (!map.ok)
            reportFailure("Could not restore the map", snapshot.mapName.c_str(), map.reason);
        reportUnreadableImages();
        // Unsaved changes to the named map, whatever the history says.
        setMapModified(true);
    }
    script_.reset();
    copyName(script_.name, sizeof script_.name, snapshot.scriptName.c_str());
    scriptEditor_->setEditorText(snapshot.scriptText);
    scriptEditor_->setModified(snapshot.scriptModified);
    snapshotName_ = fileName; // replaced by the next snapshot, removed by Save
    scheduleSnapshot();
}
