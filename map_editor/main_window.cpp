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
#include <QStatusBar>
#include <QUndoStack>
#include <QWidget>

#include <cstring>
#include <string>

#include "foundation/byte_io.h"
#include "foundation/content_root.h"
#include "foundation_gui/recovery_keeper.h"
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

    connectRecovery();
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
    // Its last writes end before the window they report to goes.
    delete recovery_;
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
    const std::string brush = brushImageName();
    NewMapDialog dialog(map_, mapView_->viewState(), mapView_->textures(), root_, this);
    if (dialog.exec() != QDialog::Accepted) {
        // Cancelled: the map, its title and the script stay as they are.
        questionCancelled();
        return;
    }
    undoStack_->clear();
    mapBase_.reset();
    keepBrush(brush);
    paletteDialog_->showCurrentLayer();
    setTitle("Tolm  Editor 2.1");
    scriptEditor_->loadTemplate();
    scriptBase_.reset();
    mapOpened({});
    scheduleSnapshot();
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
    if (askOpenFileName(this, pathBuffer_, nameBuffer_) == 0) {
        questionCancelled();
        return;
    }
    openMap(nameBuffer_);
}

namespace {

// The base of a script's source as it is before the script is loaded: read
// first, so that a file changed meanwhile can only make the base older
// (and a restore then keeps its hands off the newer file).
std::optional<RecoveryBase> scriptSourceBase(const ContentRoot& root, const std::string& name) {
    const std::string source = scriptSourceBaseName(name);
    const auto bytes = readContentFile(root, root.path(source.c_str()), maxSnapshotBytes());
    if (!bytes)
        return std::nullopt;
    return recoveryBaseOf(root, source, *bytes);
}

} // namespace

void MainWindow::openMap(const char* name) {
    sendUserMessage(this, MainWindowMessage::setUpMapView);
    const std::string brush = brushImageName();
    std::vector<std::uint8_t> read;
    const IoOutcome map =
        ::loadMap(root_, map_, mapView_->viewState(), mapView_->textures(), name, &read);
    if (map.ok) {
        mapBase_ = recoveryBaseOf(root_, mapBaseName(name), read);
        keepBrush(brush);
    } else {
        mapBase_.reset();
    }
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
    std::optional<RecoveryBase> source = scriptSourceBase(root_, scriptName);
    const IoOutcome script = ::loadScript(root_, script_, scriptName.c_str());
    scriptBase_ = script.ok ? source : std::nullopt;
    if (script.ok)
        scriptEditor_->setEditorText(script_.text);
    if (!script.ok && !scriptName.empty())
        reportFailure("Could not load the script", scriptName.c_str(), script.reason);
    scriptEditor_->setModified(false);
    mapOpened(map.ok ? name : std::string());
    scheduleSnapshot();
}

void MainWindow::saveMap() {
    if (!map_.loaded)
        return;
    if (map_.fileName[0] == '\0') {
        command(kSaveAs);
        return;
    }
    const std::string name = map_.fileName;
    std::vector<std::uint8_t> written;
    const IoOutcome outcome = ::saveMap(root_, map_, name.c_str(), &written);
    if (outcome.ok) {
        mapBase_ = recoveryBaseOf(root_, mapBaseName(name), written);
        setMapModified(false);
    } else {
        reportFailure("Could not save the map", name.c_str(), outcome.reason);
    }
}

void MainWindow::saveMapAs() {
    prepareFileDialog(this, kMapFilter, "temf");
    if (askSaveFileName(this, pathBuffer_, nameBuffer_) == 0) {
        questionCancelled();
        return;
    }
    if (!map_.loaded)
        return; // nothing to write, and so no file to name in the title
    std::vector<std::uint8_t> written;
    const IoOutcome outcome = ::saveMap(root_, map_, nameBuffer_, &written);
    if (outcome.ok) {
        // The title names a file only once it is saved: a refused Save As
        // keeps the title of the file that is still the map's.
        mapBase_ = recoveryBaseOf(root_, mapBaseName(nameBuffer_), written);
        setMapModified(false);
        setFileTitle(nameBuffer_);
        mapOpened(nameBuffer_);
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
    saveScriptUnder(script_.name);
}

void MainWindow::saveScriptAs() {
    prepareFileDialog(this, kScriptFilter, "tesf");
    if (askSaveFileName(this, pathBuffer_, nameBuffer_) == 0) {
        questionCancelled();
        return;
    }
    saveScriptUnder(nameBuffer_);
}

void MainWindow::saveScriptUnder(const std::string& name) {
    // The script's files keep one byte a character: a text they cannot hold
    // is not saved changed.
    if (const QString problem = scriptEditor_->textProblem(); !problem.isEmpty()) {
        reportFailure("Could not save the script", name.c_str(), problem.toStdString());
        questionCancelled();
        return;
    }
    scriptEditor_->compile();
    const IoOutcome outcome = ::saveScript(root_, script_, name.c_str());
    if (outcome.ok) {
        // The source as written: the text the compile took.
        scriptBase_ = recoveryBaseOf(
            root_, scriptSourceBaseName(name),
            std::span(reinterpret_cast<const std::uint8_t*>(script_.text.data()),
                      script_.text.size()));
        scriptEditor_->setModified(false);
        scheduleSnapshot();
    } else {
        reportFailure("Could not save the script", name.c_str(), outcome.reason);
    }
}

void MainWindow::loadScript() {
    if (!settleScriptChanges())
        return;
    prepareFileDialog(this, kScriptFilter, "tesf");
    if (askOpenFileName(this, pathBuffer_, nameBuffer_) == 0) {
        questionCancelled();
        return;
    }
    script_.reset();
    std::optional<RecoveryBase> source = scriptSourceBase(root_, nameBuffer_);
    const IoOutcome outcome = ::loadScript(root_, script_, nameBuffer_);
    scriptBase_ = outcome.ok ? source : std::nullopt;
    if (outcome.ok)
        scriptEditor_->setEditorText(script_.text);
    else
        reportFailure("Could not load the script", nameBuffer_, outcome.reason);
    scriptEditor_->setModified(false);
    scheduleSnapshot();
}

void MainWindow::newScript() {
    if (!settleScriptChanges())
        return;
    scriptEditor_->loadTemplate();
    scriptBase_.reset();
    scheduleSnapshot();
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
    // Discard gives the changes up only once they are replaced: the
    // snapshot stays until then, so that a later Cancel loses nothing.
    switch (askSaveChanges(this, "The map has changes that are not saved. Save them?")) {
    case SaveChangesAnswer::save:
        command(kSave);
        return !mapModified(); // a cancelled or failed save keeps everything as it was
    case SaveChangesAnswer::discard:
        return true;
    case SaveChangesAnswer::cancel:
        questionCancelled();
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
        return true;
    case SaveChangesAnswer::cancel:
        questionCancelled();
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
    recovery_->retire(); // a clean quit leaves nothing to recover
    rememberPlace(paletteDialog_);
    rememberPlace(scriptEditor_);
    paletteDialog_->hide();
    scriptEditor_->hide();
    if (onClosed)
        onClosed();
}

void MainWindow::connectRecovery() {
    recovery_ = new RecoveryKeeper(root_, kMapEditorProgram, maxSnapshotBytes(), this);
    recovery_->unsavedWork = [this] { return mapModified() || scriptModified(); };
    recovery_->busy = [this] { return mapView_->painting(); };
    recovery_->capture = [this] {
        // Taken between two edits; made into bytes on the worker.
        auto snapshot = std::make_shared<RecoverySnapshot>();
        snapshot->hasMap = map_.loaded;
        if (map_.loaded) {
            snapshot->mapName = map_.fileName;
            snapshot->mapFile = map_.fileBytes();
            snapshot->mapModified = mapModified();
            if (mapBase_ && !snapshot->mapName.empty())
                snapshot->bases.push_back(*mapBase_);
        }
        snapshot->scriptName = script_.name;
        snapshot->scriptText = scriptEditor_->textAsUtf8();
        snapshot->scriptModified = scriptModified();
        if (scriptBase_ && !snapshot->scriptName.empty())
            snapshot->bases.push_back(*scriptBase_);
        return std::function<std::vector<std::uint8_t>()>(
            [snapshot] { return encodeSnapshot(*snapshot); });
    };
    recoveryNotice_ = new QLabel(this);
    recoveryNotice_->setObjectName("recoveryNotice");
    recovery_->problemChanged = [this](const QString& problem) {
        // Shown until writing works again; the bar is there only meanwhile.
        recoveryNotice_->setText(problem);
        if (problem.isEmpty()) {
            if (statusBar()->isVisible())
                statusBar()->hide();
            return;
        }
        if (recoveryNotice_->parentWidget() != statusBar())
            statusBar()->addWidget(recoveryNotice_, 1);
        statusBar()->show();
    };
}

QString MainWindow::recoveryNotice() const {
    return recoveryNotice_->isVisibleTo(this) ? recoveryNotice_->text() : QString();
}

void MainWindow::setSnapshotDelay(int milliseconds) {
    recovery_->setDelay(milliseconds);
}

void MainWindow::waitForSnapshots() {
    recovery_->waitForWrites();
}

void MainWindow::scheduleSnapshot() {
    if (!closed_)
        recovery_->changed();
}

void MainWindow::questionCancelled() {
    if (!closed_)
        recovery_->writeNow();
}

bool MainWindow::offerRecovery() {
    return recovery_->offer(
        this,
        [](const RecoveryOffer& offer, QString& question) {
            RestorePlan plan;
            Result planned = planRestore(offer, plan);
            if (planned)
                question = restoreQuestion(plan);
            return planned;
        },
        [this](const RecoveryOffer& offer) {
            RestorePlan plan;
            if (planRestore(offer, plan)) // planned a moment ago: cannot fail
                restoreSnapshot(plan);
        });
}

void MainWindow::restoreSnapshot(const RestorePlan& plan) {
    const RecoverySnapshot& snapshot = plan.snapshot;
    if (snapshot.hasMap) {
        sendUserMessage(this, MainWindowMessage::setUpMapView);
        const IoOutcome map = restoreMap(root_, map_, mapView_->viewState(), mapView_->textures(),
                                         snapshot.mapFile, plan.mapName.c_str());
        paletteDialog_->showCurrentLayer();
        undoStack_->clear();
        mapBase_ = plan.mapBase;
        if (plan.mapName.empty())
            setTitle("Tolm  Editor 2.1");
        else
            setFileTitle(plan.mapName.c_str());
        if (!map.ok)
            reportFailure("Could not restore the map", plan.mapName.c_str(), map.reason);
        reportUnreadableImages();
        setMapModified(snapshot.mapModified || plan.mapChanged);
        mapOpened(plan.mapName);
    }
    script_.reset();
    copyName(script_.name, sizeof script_.name, plan.scriptName.c_str());
    scriptBase_ = plan.scriptBase;
    scriptEditor_->setTextFromUtf8(snapshot.scriptText);
    scriptEditor_->setModified(snapshot.scriptModified || plan.scriptChanged);
    scheduleSnapshot();
}

void MainWindow::mapOpened(const std::string& name) {
    const std::string document = name.empty() ? std::string() : mapBaseName(name);
    recovery_->setDocument(document);
    const std::vector<RecoveryOwner> others = recovery_->othersWith(document);
    if (others.empty())
        return;
    QStringList processes;
    for (const RecoveryOwner& owner : others)
        processes << QString::number(owner.processId);
    showErrorMessage(this, QString("The map %1 is open in another map_editor too (process %2). "
                                   "Whichever saves last overwrites what the other saved.")
                               .arg(shownName(name), processes.join(", ")));
}

std::string MainWindow::brushImageName() const {
    return map_.loaded && map_.brushImage != nullptr ? map_.brushImage->name : std::string();
}

void MainWindow::keepBrush(const std::string& imageName) {
    // The palette still shows the image picked last: it stays the brush of
    // the map that replaced the old one.
    if (imageName.empty() || imageName == kNullBrushName || !map_.loaded)
        return;
    selectBrush(root_, map_, mapView_->textures(), imageName.c_str(), map_.currentLayer);
}
