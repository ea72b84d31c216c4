#include "main_window.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>
#include <QWidget>

#include <cstring>
#include <string>

#include "editor_io.h"
#include "file_dialog.h"
#include "gl_view_window.h"
#include "main_window_messages.h"
#include "map_dialogs.h"
#include "map_view.h"
#include "message_boxes.h"
#include "palette_window.h"
#include "resources/map_editor_resources.h"
#include "script.h"
#include "script_editor.h"
#include "tile_map.h"
#include "user_message.h"
#include "window_placement.h"

using namespace map_editor_ids;

namespace {

constexpr char kMapFilter[] = "Tolm Editor Map File (*.temf)\0*.temf\0";
constexpr char kScriptFilter[] = "Tolm Editor Script File (*.tesf)\0*.tesf\0";

} // namespace

MainWindow::MainWindow(TileMap& map, TileMap& palette, Script& script)
    : map_(map), palette_(palette), script_(script) {
    setWindowTitle("Tolm Engine 2.1");
    resize(800, 640);

    mapView_ = new MapView(map_, this, this);
    setCentralWidget(mapView_->container());
    if (!mapView_->window()->hasContext())
        showMessage(this, "Could not ini view mode");

    menu_ = buildMenuBar(*menuBar(), mapEditorMenu(), [this](int id) { command(id); });
    installAccelerators(*this, mapEditorAccelerators(), [this](int id) { command(id); });

    paletteDialog_ = new PaletteDialog(palette_, map_, mapView_->textures(), this);
    paletteDialog_->onCloseBox = [this] {
        rememberPlace(paletteDialog_);
        menu_.toggleChecked(kPalette);
    };
    scriptEditor_ = new ScriptEditorDialog(script_, this);
    scriptEditor_->onCloseBox = [this] {
        rememberPlace(scriptEditor_);
        menu_.toggleChecked(kScriptEditor);
    };
    scriptEditor_->onCompileAndSave = [this] { command(kSaveAndCompileScript); };

    mapView_->writePaletteLine = [this](int id, const QString& text) {
        paletteDialog_->setStatusLine(id, text);
    };
    mapView_->writePlayerLine = [this](const QString& text) { scriptEditor_->setPlayerLine(text); };
    mapView_->onMapPainted = [this] { mapModified_ = true; };

    const std::string tokens = std::string(startDirectory) + "/tokens.txt";
    loadTokens(script_, tokens.c_str());
}

MainWindow::~MainWindow() = default;

void MainWindow::command(int id) {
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
        SetUpDialog dialog(map_, this);
        if (dialog.exec() == QDialog::Accepted && dialog.changed() && map_.loaded)
            mapModified_ = true;
        break;
    }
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
        script_.compile();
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
    NewMapDialog dialog(map_, mapView_->textures(), this);
    if (dialog.exec() == QDialog::Accepted)
        mapModified_ = false;
    paletteDialog_->showCurrentLayer();
    setWindowTitle("Tolm  Editor 2.1");
    scriptEditor_->loadTemplate();
}

void MainWindow::setFileTitle(const char* name) {
    setWindowTitle(QString("Tolm Editor 2.1 -- %1").arg(shownName(name)));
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
    const IoOutcome map = ::loadMap(map_, mapView_->textures(), name);
    paletteDialog_->showCurrentLayer();
    // The title names a file only once it is open; a failed load leaves no map.
    if (map.ok)
        setFileTitle(name);
    else
        setWindowTitle("Tolm Engine 2.1");
    if (!map.ok)
        reportFailure("Could not load the map", name, map.reason);
    reportUnreadableImages();
    mapModified_ = false;
    // The map names its script; it is loaded whatever became of the map.
    const std::string scriptName = map_.scriptName;
    const IoOutcome script = ::loadScript(script_, scriptName.c_str());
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
    const IoOutcome outcome = ::saveMap(map_, name.c_str());
    if (outcome.ok)
        mapModified_ = false;
    else
        reportFailure("Could not save the map", name.c_str(), outcome.reason);
}

void MainWindow::saveMapAs() {
    prepareFileDialog(this, kMapFilter, "temf");
    if (askSaveFileName(this, pathBuffer_, nameBuffer_) == 0)
        return;
    if (!map_.loaded)
        return; // nothing to write, and so no file to name in the title
    const IoOutcome outcome = ::saveMap(map_, nameBuffer_);
    if (outcome.ok) {
        // The title names a file only once it is saved: a refused Save As
        // keeps the title of the file that is still the map's.
        setFileTitle(nameBuffer_);
        mapModified_ = false;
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
    script_.compile();
    const IoOutcome outcome = ::saveScript(script_, name.c_str());
    if (outcome.ok)
        scriptEditor_->setModified(false);
    else
        reportFailure("Could not save the script", name.c_str(), outcome.reason);
}

void MainWindow::saveScriptAs() {
    prepareFileDialog(this, kScriptFilter, "tesf");
    if (askSaveFileName(this, pathBuffer_, nameBuffer_) == 0)
        return;
    script_.compile();
    const IoOutcome outcome = ::saveScript(script_, nameBuffer_);
    if (outcome.ok)
        scriptEditor_->setModified(false);
    else
        reportFailure("Could not save the script", nameBuffer_, outcome.reason);
}

void MainWindow::loadScript() {
    if (!settleScriptChanges())
        return;
    prepareFileDialog(this, kScriptFilter, "tesf");
    if (askOpenFileName(this, pathBuffer_, nameBuffer_) == 0)
        return;
    script_.reset();
    const IoOutcome outcome = ::loadScript(script_, nameBuffer_);
    if (!outcome.ok)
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
    map_.layerVisible[layer] = !map_.layerVisible[layer];
}

bool MainWindow::scriptModified() const {
    return scriptEditor_ != nullptr && scriptEditor_->modified();
}

bool MainWindow::settleMapChanges() {
    if (!mapModified_ || !map_.loaded)
        return true;
    switch (askSaveChanges(this, "The map has changes that are not saved. Save them?")) {
    case SaveChangesAnswer::save:
        command(kSave);
        return !mapModified_; // a cancelled or failed save keeps everything as it was
    case SaveChangesAnswer::discard:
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
    if (!settleMapChanges() || !settleScriptChanges()) {
        event->ignore();
        return;
    }
    closed_ = true;
    event->accept();
    rememberPlace(paletteDialog_);
    rememberPlace(scriptEditor_);
    paletteDialog_->hide();
    scriptEditor_->hide();
    if (onClosed)
        onClosed();
}
