#pragma once

#include <QMainWindow>
#include <QString>

#include <functional>
#include <memory>
#include <vector>
#include <string>

#include "foundation/utilities.h"
#include "foundation_gui/command_menu.h"
#include "foundation_gui/recent_files.h"

class LiveImages;
class MapDocument;
class MapView;
class MinimapWindow;
class QDockWidget;
class QLabel;
class QSettings;
class PaletteDialog;
class Script;
class ScriptEditorDialog;
class TileMap;
class ToolManager;
struct RecoveryOwner;
class ContentRoot;

// The editor's main window ("Tolm Engine 2.1"): the hub that owns the map
// document (map_document.h) with its tools (tool_manager.h), the map view
// (its client area), the palette dialog and the script editor; carries the
// menu and the accelerators, runs every command against the document,
// shows the document's state in its title and relays the numbered messages
// between the main loop, the palette and the map view.
//
// Closing (Escape, Quit, the close box) and replacing a map or script with
// unsaved changes first asks whether to save them; a file that fails to load
// or save is reported in a message box besides its debug.txt line.
class MainWindow : public QMainWindow {
public:
    // Every file the window reads or writes is found below root (which must
    // outlive the window), and its debug.txt lines go to root's log.
    MainWindow(TileMap& map, TileMap& palette, Script& script, const ContentRoot& root);
    ~MainWindow() override;

    MapView* mapView() const { return mapView_; }
    PaletteDialog* paletteDialog() const { return paletteDialog_; }
    ScriptEditorDialog* scriptEditor() const { return scriptEditor_; }
    MinimapWindow* minimap() const { return minimap_; }
    MapDocument& document() const { return *document_; }
    ToolManager& tools() const { return *tools_; }
    // The map, the palette and the script the window was made with.
    TileMap& map() const;
    TileMap& palette() const { return palette_; }
    Script& script() const;
    const ContentRoot& root() const { return root_; }
    const CommandMenu& menu() const { return menu_; }
    // Follows the image files of the map and the palette (live_images.h).
    LiveImages& liveImages() const { return *liveImages_; }

    // Runs the command of a menu item or accelerator (map_editor_ids);
    // unknown ids are ignored.
    void command(int id);

    // Load's steps after its file dialog: loads temf/<name> and the script
    // it names (the command line's MAP comes here too).
    void openMap(const char* name);

    // At start: offers the snapshots left by editors that no longer run
    // (DocumentRecovery::offer) and restores the one chosen; a map or
    // script that changed on disk after its edits began is restored without
    // its name. True when one was restored (it then has unsaved changes).
    bool offerRecovery();
    // The status bar's notice that unsaved work is not protected (empty: none).
    QString recoveryNotice() const;
    // The status bar's line naming the tool and the selection's size.
    QString toolStatus() const;

    // Called once the window has been closed for good (the main loop stops).
    std::function<void()> onClosed;

    // The settings file that keeps the tool windows' positions between runs
    // (empty: the user's settings of the toolset).
    void setSettingsFile(const QString& path) {
        settingsFile_ = path;
        restoreWorkspace();
    }
    // Moves the palette (beside) or the script editor (below) to where it
    // opens: its remembered position, else next to the main window; either
    // way wholly inside `available` (a screen's available geometry).
    void placeToolWindow(QWidget* window, bool beside, const QRect& available);
    // Opens the minimap again, where it was, when it was open as the last
    // run ended (the settings file set first).
    void restoreMinimap();

    // The maps of File, Recent Maps (absolute paths, newest first).
    const std::vector<std::string>& recentMaps() const { return recentMaps_.files(); }
    // View, Docked Windows: the palette and the script editor are docks.
    bool docked() const { return docked_; }
    QDockWidget* paletteDock() const { return paletteDock_; }
    QDockWidget* scriptEditorDock() const { return scriptDock_; }
    // A .temf dropped on the window: opened as Load opens it, after the
    // question about unsaved changes. False when it is no map of the root's
    // temf folder (said in a box) or the question was cancelled.
    bool openDroppedMap(const QString& path);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void newMap();
    void loadMap();
    void saveMap();
    void saveMapAs();
    void setUp();
    void saveAndCompileScript();
    void saveScriptAs();
    // Compiles and saves the script under name, unless its text holds what
    // a script file cannot.
    void saveScriptUnder(const std::string& name);
    void loadScript();
    void newScript();
    void toggleWindow(int menuId, QWidget* window);
    // main_window_workspace.cpp: recent maps, start folders, docks, drops.
    // The commands of those items (false: not one of them).
    bool workspaceCommand(int id);
    // The remembered choices (docked windows, recent maps) from settings().
    void restoreWorkspace();
    void showRecentMaps();
    void openRecentMap(int index);
    void rememberMap(const char* name);
    // Before a map's / a script's file dialog: the path buffer names the
    // folder last used for maps / scripts (else temf / tesf); after it the
    // folder chosen is remembered.
    char* mapDialogPath();
    char* scriptDialogPath();
    void mapFolderChosen();
    void scriptFolderChosen();
    void setDocked(bool docked);
    // Keeps the docks' layout (while docked) for the next run.
    void rememberDocks();
    // What shows a tool window: its dock while docked, else the window.
    QWidget* frameOf(QWidget* window) const;
    void toggleLayer(int menuId, int layer);
    void toggleMinimap();
    // Keeps whether the minimap is open, and where, for the next run.
    void rememberMinimap();
    // The document's title (MapDocument::windowTitle).
    void showTitle();
    void updateEditMenu();
    void showOnFirstUse(QWidget* window, bool beside);
    // Keeps where a shown tool window is for the next run.
    void rememberPlace(QWidget* window);
    std::unique_ptr<QSettings> settings() const;
    // Unsaved changes: ask, and save when asked to. False: leave things as they are.
    bool settleMapChanges();
    bool settleScriptChanges();
    void reportFailure(const QString& what, const char* name, const std::string& reason);
    // One box listing the images of the loaded map that could not be read.
    void reportUnreadableImages();
    // A warning when other running editors have the map open too.
    void reportShared(const std::string& name, const std::vector<RecoveryOwner>& others);
    // A question or file dialog was cancelled: the snapshot is written at
    // once while work is unsaved.
    void questionCancelled();
    void showRecoveryProblem(const QString& problem);
    // Copy: the selected cells onto the clipboard as text. False (with a
    // status message) without a selection.
    bool copyCells();
    // Paste: the clipboard's cells become the stamp; another program's text
    // is refused with the reason in the status bar.
    void pasteCells();
    void showToolStatus();
    static constexpr int kStatusMessageMs = 10000;

    TileMap& palette_;
    const ContentRoot& root_;
    MapDocument* document_ = nullptr;
    ToolManager* tools_ = nullptr;
    MapView* mapView_ = nullptr;
    PaletteDialog* paletteDialog_ = nullptr;
    ScriptEditorDialog* scriptEditor_ = nullptr;
    MinimapWindow* minimap_ = nullptr;
    CommandMenu menu_;
    QLabel* playerLine_ = nullptr; // the script editor's "Player Char #" line
    // What the Undo and Redo items show.
    struct EditItemShown {
        bool valid = false;
        bool enabled = false;
        QString step;
    };
    EditItemShown undoShown_;
    EditItemShown redoShown_;
    QLabel* recoveryNotice_ = nullptr;
    QLabel* toolStatus_ = nullptr;
    bool closed_ = false;
    bool palettePlaced_ = false;
    bool scriptEditorPlaced_ = false;
    // Shared by every map and script file dialog: the last path chosen
    // pre-fills the next dialog.
    char pathBuffer_[kPathSize] = {};
    char nameBuffer_[kPathSize] = {};
    QString settingsFile_;
    LiveImages* liveImages_ = nullptr;
    RecentFiles recentMaps_{"maps/recent", 8};
    char scriptPathBuffer_[kPathSize] = {};
    bool docked_ = false;
    QDockWidget* paletteDock_ = nullptr;
    QDockWidget* scriptDock_ = nullptr;
    // The tool windows' own window flags and sizes, given back on undocking.
    Qt::WindowFlags paletteFlags_;
    Qt::WindowFlags scriptEditorFlags_;
};
