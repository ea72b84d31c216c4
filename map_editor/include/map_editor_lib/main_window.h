#pragma once

#include <QElapsedTimer>
#include <QMainWindow>
#include <QString>

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "foundation_gui/command_menu.h"
#include "foundation/utilities.h"

class MapView;
class QLabel;
class QSettings;
class PaletteDialog;
class Script;
class ScriptEditorDialog;
class TileMap;
class QThreadPool;
class QTimer;
class QUndoStack;
struct RecoverySnapshot;
class ContentRoot;

// The editor's main window ("Tolm Engine 2.1"): the hub that owns the map
// view (its client area), the palette dialog and the script editor, carries
// the menu and the accelerators, runs every command and relays the numbered
// messages between the main loop, the palette and the map view.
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
    // The map, the palette and the script the window was made with.
    TileMap& map() const { return map_; }
    TileMap& palette() const { return palette_; }
    Script& script() const { return script_; }
    const ContentRoot& root() const { return root_; }
    const CommandMenu& menu() const { return menu_; }

    // Runs the command of a menu item or accelerator; ids outside 40001 to
    // 40037 are ignored.
    void command(int id);

    // Load's steps after its file dialog: loads temf/<name> and the script
    // it names (the command line's MAP comes here too).
    void openMap(const char* name);

    // The map was changed since it was created, loaded or saved: its history
    // is away from the step last saved (undoing back to it means no changes).
    bool mapModified() const;
    // false: the map's present state counts as saved; true: as changed
    // whatever the history says.
    void setMapModified(bool modified);
    // The map's history of strokes and Set Up changes (Edit, Undo / Redo).
    QUndoStack* undoStack() const { return undoStack_; }

    // Recovery snapshots (recovery.h): while the map or the script has
    // unsaved changes, one is written a few seconds after the last edit (not
    // while a stroke is painted), on a worker thread; saving, discarding and
    // a clean quit remove it.
    // At start: asks about each snapshot in recovery/ in turn (Restore,
    // Discard, Later); a damaged one is reported and left alone. True when
    // one was restored (its map then has unsaved changes).
    bool offerRecovery();
    // Milliseconds from the last edit to the snapshot (3000 unless set).
    void setSnapshotDelay(int milliseconds);
    // Blocks until every snapshot handed to the worker is written or removed.
    void waitForSnapshots();

    // Called once the window has been closed for good (the main loop stops).
    std::function<void()> onClosed;

    // The settings file that keeps the tool windows' positions between runs
    // (empty: the user's settings of the toolset).
    void setSettingsFile(const QString& path) { settingsFile_ = path; }
    // Moves the palette (beside) or the script editor (below) to where it
    // opens: its remembered position, else next to the main window; either
    // way wholly inside `available` (a screen's available geometry).
    void placeToolWindow(QWidget* window, bool beside, const QRect& available);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void newMap();
    void loadMap();
    void saveMap();
    void saveMapAs();
    void saveAndCompileScript();
    void saveScriptAs();
    void loadScript();
    void newScript();
    void toggleWindow(int menuId, QWidget* window);
    void toggleLayer(int menuId, int layer);
    void setFileTitle(const char* name);
    // The title: base, then " *" while the map has unsaved changes.
    void setTitle(const QString& base);
    void showTitle();
    void updateEditMenu();
    void showOnFirstUse(QWidget* window, bool beside);
    // Keeps where a shown tool window is for the next run.
    void rememberPlace(QWidget* window);
    std::unique_ptr<QSettings> settings() const;
    // Unsaved changes: ask, and save when asked to. False: leave things as they are.
    bool settleMapChanges();
    bool settleScriptChanges();
    bool scriptModified() const;
    void reportFailure(const QString& what, const char* name, const std::string& reason);
    // One box listing the images of the loaded map that could not be read.
    void reportUnreadableImages();
    // Restarts the snapshot's countdown, or removes the snapshot when there
    // is nothing unsaved.
    void scheduleSnapshot();
    void writeSnapshotNow();
    void dropSnapshot();
    void restoreSnapshot(const RecoverySnapshot& snapshot, const std::string& fileName);

    TileMap& map_;
    TileMap& palette_;
    Script& script_;
    const ContentRoot& root_;
    MapView* mapView_ = nullptr;
    PaletteDialog* paletteDialog_ = nullptr;
    ScriptEditorDialog* scriptEditor_ = nullptr;
    CommandMenu menu_;
    QUndoStack* undoStack_ = nullptr;
    QString titleBase_;
    QLabel* playerLine_ = nullptr;  // the script editor's "Player Char #" line
    QString lineBeforeStroke_; // the player line as a stroke starts
    // What the Undo and Redo items show.
    struct EditItemShown {
        bool valid = false;
        bool enabled = false;
        QString step;
    };
    EditItemShown undoShown_;
    EditItemShown redoShown_;
    QTimer* snapshotTimer_ = nullptr;
    int snapshotDelay_ = 3000;   // milliseconds from the last edit to the snapshot
    QElapsedTimer lastEdit_;     // since the last edit that asked for a snapshot
    std::unique_ptr<QThreadPool> snapshotWriter_; // one thread: writes and removals in order
    std::string snapshotName_;                    // the snapshot this run wrote last
    std::set<std::string> keptSnapshots_;         // snapshots left for later: never overwritten
    bool closed_ = false;
    bool palettePlaced_ = false;
    bool scriptEditorPlaced_ = false;
    // Shared by every map and script file dialog: the last path chosen
    // pre-fills the next dialog.
    char pathBuffer_[kPathSize] = {};
    char nameBuffer_[kPathSize] = {};
    QString settingsFile_;
};
