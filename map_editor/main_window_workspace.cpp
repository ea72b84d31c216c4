// The main window's ways of working beside other programs: File, Recent
// Maps; the folders its file dialogs start in; maps dropped on it; the
// palette and the script editor as docks (View, Docked Windows).

#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QSettings>
#include <QUrl>

#include <cstring>
#include <string>

#include "foundation/content_root.h"
#include "foundation_gui/gl_view_window.h"
#include "foundation_gui/message_boxes.h"
#include "foundation_gui/program_start.h"
#include "map_editor_lib/main_window.h"
#include "map_editor_lib/map_view.h"
#include "map_editor_lib/palette_window.h"
#include "map_editor_lib/script_editor.h"
#include "resources/map_editor_resources.h"

using namespace map_editor_ids;

namespace {

// Keys in the settings file: whether the tool windows are docks, the docks' saved layout, and the
// last folders chosen in the map and script dialogs.
constexpr char kDockedKey[] = "view/docked";
constexpr char kDockStateKey[] = "view/dockState";
constexpr char kMapFolderKey[] = "maps/folder";
constexpr char kScriptFolderKey[] = "scripts/folder";
// Added to recent-map entries whose file no longer exists.
constexpr char kMissingSuffix[] = " (missing)";

// The folder of a chosen path, as the next dialog is to start in it.
QString folderOf(const char* path) {
    // absolutePath drops the file name, so "C:/game/temf/town.temf" gives "C:/game/temf".
    return QFileInfo(QString::fromLocal8Bit(path)).absolutePath();
}

// path names folder, with a separator after it: the dialog opens in it with
// no file chosen.
void fillWithFolder(char* path, const QString& folder) {
    // The trailing "/" makes the dialog start inside the folder. If the text and its terminator
    // would not fit in kPathSize, path is left as it was.
    const std::string text = (folder + "/").toLocal8Bit().toStdString();
    if (text.size() < kPathSize)
        std::memcpy(path, text.c_str(), text.size() + 1);
}

// The path of a .temf a drag carries (one local file), else empty.
QString draggedMap(const QMimeData* data) {
    // Exactly one URL is accepted, so a drag of two maps is refused as a whole rather than opening
    // one of them.
    if (data == nullptr || !data->hasUrls() || data->urls().size() != 1)
        return {};
    const QUrl url = data->urls().front();
    if (!url.isLocalFile())
        return {};
    const QString path = url.toLocalFile();
    // The extension check ignores case, so "Town.TEMF" passes. Anything else gives an empty
    // string, which callers read as "not a map".
    return path.endsWith(".temf", Qt::CaseInsensitive) ? path : QString();
}

} // namespace

// True when the id was a workspace command and has been run; false lets the caller try its other
// commands. Recent maps take a block of kRecentMapCount ids from kRecentMap, so kRecentMap + 2
// opens the third entry.
bool MainWindow::workspaceCommand(int id) {
    if (id >= kRecentMap && id < kRecentMap + kRecentMapCount) {
        openRecentMap(id - kRecentMap);
        return true;
    }
    switch (id) {
    case kRemoveMissingMaps:
        // The menu is rebuilt so its entries and the Remove item's enabled state match the
        // shortened list.
        recentMaps_.removeMissing(*settings());
        showRecentMaps();
        return true;
    case kDockedWindows:
        // The saved value is docked_, not the check mark, because setDocked leaves docked_
        // unchanged while either tool window does not exist yet.
        setDocked(menu_.toggleChecked(kDockedWindows));
        settings()->setValue(kDockedKey, docked_);
        return true;
    default:
        return false;
    }
}

// Clearing both path buffers makes the first dialog of each kind start in the remembered folder,
// through mapDialogPath and scriptDialogPath.
void MainWindow::restoreWorkspace() {
    const std::unique_ptr<QSettings> kept = settings();
    recentMaps_.load(*kept);
    showRecentMaps();
    // Off unless it was left on.
    const bool docked = kept->value(kDockedKey, false).toBool();
    menu_.setChecked(kDockedWindows, docked);
    setDocked(docked);
    pathBuffer_[0] = '\0';
    scriptPathBuffer_[0] = '\0';
}

void MainWindow::showRecentMaps() {
    recentMaps_.show(menu_, kRecentMap, root_.directory(), "Recent &Maps", true, kMissingSuffix);
    if (QAction* remove = menu_.action(kRemoveMissingMaps)) {
        // Remove Missing Maps is enabled only while at least one listed file is gone.
        bool missing = false;
        for (const std::string& file : recentMaps_.files())
            missing = missing || !RecentFiles::exists(file);
        remove->setEnabled(missing);
    }
}

void MainWindow::rememberMap(const char* name) {
    // The list keeps full paths, while name is relative to the content root's temf folder.
    const std::string path = std::string(root_.directory()) + "/temf/" + name;
    recentMaps_.add(path, *settings());
    showRecentMaps();
}

void MainWindow::openRecentMap(int index) {
    // An index with no entry does nothing.
    if (index < 0 || std::size_t(index) >= recentMaps_.files().size())
        return;
    const std::string path = recentMaps_.files()[std::size_t(index)];
    if (!RecentFiles::exists(path)) {
        showErrorMessage(this, QString("Could not load the map %1: it is not there any more. "
                                       "File, Recent Maps, Remove Missing Maps takes it off the list.")
                                   .arg(shownName(path)));
        return;
    }
    // Takes the same route as a drop, so the file must still be inside the temf folder and unsaved
    // changes are settled first.
    openDroppedMap(QString::fromStdString(path));
}

bool MainWindow::openDroppedMap(const QString& path) {
    const std::string name =
        nameInContentFolder(std::filesystem::path(path.toStdString()), root_.directory(), "temf");
    // An empty name means the file is outside root/temf; the message then names both the file and
    // that folder.
    if (name.empty()) {
        showErrorMessage(this, QString("Could not load the map %1: it is not in the content "
                                       "root's temf folder (%2/temf).")
                                   .arg(path, QString::fromLocal8Bit(root_.directory())));
        return false;
    }
    // If either question is cancelled, the current map stays and false is returned.
    if (!settleMapChanges() || !settleScriptChanges())
        return false;
    // As if chosen in Load's dialog: the next dialog starts beside it.
    const std::string chosen = path.toLocal8Bit().toStdString();
    // A path too long for the buffers leaves them and the remembered folder as they were, but the
    // map still opens.
    if (chosen.size() < kPathSize) {
        std::memcpy(pathBuffer_, chosen.c_str(), chosen.size() + 1);
        std::strncpy(nameBuffer_, name.c_str(), kPathSize - 1);
        mapFolderChosen();
    }
    openMap(name.c_str());
    return true;
}

char* MainWindow::mapDialogPath() {
    // Only an empty buffer is filled, so a path chosen earlier in this run is kept. The remembered
    // folder is used only if it still exists as a directory; otherwise the dialog starts in
    // root/temf.
    if (pathBuffer_[0] == '\0') {
        const QString kept = settings()->value(kMapFolderKey).toString();
        fillWithFolder(pathBuffer_, !kept.isEmpty() && QFileInfo(kept).isDir()
                                        ? kept
                                        : QString::fromLocal8Bit(root_.directory()) + "/temf");
    }
    return pathBuffer_;
}

char* MainWindow::scriptDialogPath() {
    // Same rule for scripts, with their own buffer and the tesf folder.
    if (scriptPathBuffer_[0] == '\0') {
        const QString kept = settings()->value(kScriptFolderKey).toString();
        fillWithFolder(scriptPathBuffer_,
                       !kept.isEmpty() && QFileInfo(kept).isDir()
                           ? kept
                           : QString::fromLocal8Bit(root_.directory()) + "/tesf");
    }
    return scriptPathBuffer_;
}

void MainWindow::mapFolderChosen() {
    // Records the folder of the last chosen map path, so the first dialog of the next run opens
    // there.
    settings()->setValue(kMapFolderKey, folderOf(pathBuffer_));
}

void MainWindow::scriptFolderChosen() {
    settings()->setValue(kScriptFolderKey, folderOf(scriptPathBuffer_));
}

// While docked, the palette and script editor sit inside their docks, so the frame to show, hide
// or move is the dock. Otherwise it is the window itself.
QWidget* MainWindow::frameOf(QWidget* window) const {
    if (docked_ && window == paletteDialog_ && paletteDock_ != nullptr)
        return paletteDock_;
    if (docked_ && window == scriptEditor_ && scriptDock_ != nullptr)
        return scriptDock_;
    return window;
}

void MainWindow::rememberDocks() {
    // The docks' sides and sizes, for the next time they are docks.
    if (docked_)
        settings()->setValue(kDockStateKey, saveState());
}

void MainWindow::setDocked(bool docked) {
    // Nothing happens if the mode is unchanged or either tool window has not been created yet.
    if (docked == docked_ || paletteDialog_ == nullptr || scriptEditor_ == nullptr)
        return;
    // Whether each tool is shown is read from the View menu's check marks, so that state carries
    // over the switch.
    const bool paletteShown = menu_.isChecked(kPalette);
    const bool scriptShown = menu_.isChecked(kScriptEditor);
    if (docked) {
        // Their places as windows are kept for when they are windows again.
        rememberPlace(paletteDialog_);
        rememberPlace(scriptEditor_);
        // The window flags are kept so setParent can later restore each as a window; placing them
        // in a dock replaces the flags.
        paletteFlags_ = paletteDialog_->windowFlags();
        scriptEditorFlags_ = scriptEditor_->windowFlags();
        // Docks are created on the first docking and reused afterwards; the saved layout is
        // applied only then.
        if (paletteDock_ == nullptr) {
            paletteDock_ = new QDockWidget(paletteDialog_->windowTitle(), this);
            // saveState and restoreState match docks to their saved layout by object name.
            paletteDock_->setObjectName("paletteDock");
            scriptDock_ = new QDockWidget(scriptEditor_->windowTitle(), this);
            scriptDock_->setObjectName("scriptEditorDock");
            // Moved between the sides and the bottom, never floating over the map.
            for (QDockWidget* dock : {paletteDock_, scriptDock_}) {
                dock->setFeatures(QDockWidget::DockWidgetMovable);
                dock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea |
                                      Qt::BottomDockWidgetArea);
            }
            // The dock's title follows later changes to the editor's title.
            connect(scriptEditor_, &QWidget::windowTitleChanged, scriptDock_,
                    &QDockWidget::setWindowTitle);
            addDockWidget(Qt::RightDockWidgetArea, paletteDock_);
            addDockWidget(Qt::BottomDockWidgetArea, scriptDock_);
            const QByteArray state = settings()->value(kDockStateKey).toByteArray();
            if (!state.isEmpty())
                restoreState(state);
        }
        docked_ = true;
        paletteDock_->setWidget(paletteDialog_);
        scriptDock_->setWidget(scriptEditor_);
        // The widgets themselves stay shown; each dock's visibility alone decides whether the tool
        // appears.
        paletteDialog_->show();
        scriptEditor_->show();
        paletteDock_->setVisible(paletteShown);
        scriptDock_->setVisible(scriptShown);
        return;
    }
    // The layout is saved while the docks are still visible, before they are emptied and hidden.
    settings()->setValue(kDockStateKey, saveState());
    docked_ = false;
    // Windows again, where they were and as large as they were.
    paletteDock_->setWidget(nullptr);
    scriptDock_->setWidget(nullptr);
    // setParent with the kept flags makes them separate windows owned by the main window again;
    // setParent hides a widget, hence the show calls below.
    paletteDialog_->setParent(this, paletteFlags_);
    scriptEditor_->setParent(this, scriptEditorFlags_);
    paletteDock_->hide();
    scriptDock_->hide();
    // Clearing these flags makes showOnFirstUse place them again, at the window positions
    // rememberPlace kept when they were docked.
    palettePlaced_ = false;
    scriptEditorPlaced_ = false;
    if (paletteShown) {
        showOnFirstUse(paletteDialog_, true);
        paletteDialog_->show();
    }
    if (scriptShown) {
        showOnFirstUse(scriptEditor_, false);
        scriptEditor_->show();
    }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // Drags over the map view's window are handled as if they were over the main window. A single
    // .temf is accepted and its drop goes to dropEvent; returning true stops that window from
    // handling the event itself.
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
        if (mapView_ != nullptr && watched == mapView_->window()) {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (!draggedMap(drag->mimeData()).isEmpty()) {
                drag->acceptProposedAction();
                return true;
            }
        }
        break;
    case QEvent::Drop:
        if (mapView_ != nullptr && watched == mapView_->window()) {
            dropEvent(static_cast<QDropEvent*>(event));
            return true;
        }
        break;
    default:
        break;
    }
    // Other events, and drags that carry no map, go on as usual.
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    // Only a single local .temf is accepted; any other drag is refused.
    if (!draggedMap(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    const QString path = draggedMap(event->mimeData());
    if (path.isEmpty())
        return;
    event->acceptProposedAction();
    // Asked after the drop has ended: the question is a modal dialog.
    QMetaObject::invokeMethod(this, [this, path] { openDroppedMap(path); }, Qt::QueuedConnection);
}
