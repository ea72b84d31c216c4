#pragma once

#include <QMainWindow>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/utilities.h"
#include "foundation_gui/command_menu.h"
#include "foundation_recovery/recovery_store.h"

class MapView;
class QLabel;
class QSettings;
class PaletteDialog;
class Script;
class ScriptEditorDialog;
class TileMap;
class QUndoStack;
class RecoveryKeeper;
struct RecoverySnapshot;
struct RestorePlan;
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

    // Recovery snapshots (recovery.h, recovery_keeper.h): while the map or
    // the script has unsaved changes, one is written a few seconds after the
    // last edit (not while a stroke is painted), on a worker thread, and at
    // once after a cancelled question; it is removed once nothing unsaved
    // remains (saved, or given up and replaced) and by a clean quit. A
    // snapshot that cannot be written is shown in the status bar.
    // At start: asks about each snapshot left by an editor that no longer
    // runs (Restore, Discard, Later; a damaged one Delete or Keep). A map or
    // script that changed on disk after its edits began is restored without
    // its name. True when one was restored (it then has unsaved changes).
    bool offerRecovery();
    RecoveryKeeper* recovery() const { return recovery_; }
    // The status bar's notice that unsaved work is not protected (empty: none).
    QString recoveryNotice() const;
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
    // Compiles and saves the script under name, unless its text holds what
    // a script file cannot.
    void saveScriptUnder(const std::string& name);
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
    // A question or file dialog was cancelled: the snapshot is written at
    // once while work is unsaved.
    void questionCancelled();
    void connectRecovery();
    void restoreSnapshot(const RestorePlan& plan);
    // The map now open (a bare name in temf, or empty): announced to other
    // editors; a warning when another running editor has it open too.
    void mapOpened(const std::string& name);
    // The current brush image's name, to carry over to a new or loaded map.
    std::string brushImageName() const;
    void keepBrush(const std::string& imageName);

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
    RecoveryKeeper* recovery_ = nullptr;
    QLabel* recoveryNotice_ = nullptr;
    // What the map file and the script source held when the edits began
    // (loaded or last saved); none while they have no name.
    std::optional<RecoveryBase> mapBase_;
    std::optional<RecoveryBase> scriptBase_;
    bool closed_ = false;
    bool palettePlaced_ = false;
    bool scriptEditorPlaced_ = false;
    // Shared by every map and script file dialog: the last path chosen
    // pre-fills the next dialog.
    char pathBuffer_[kPathSize] = {};
    char nameBuffer_[kPathSize] = {};
    QString settingsFile_;
};
