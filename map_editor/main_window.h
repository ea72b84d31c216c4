#pragma once

#include <QMainWindow>
#include <QString>

#include <functional>
#include <memory>

#include "command_menu.h"
#include "utilities.h"

class MapView;
class QSettings;
class PaletteDialog;
class Script;
class ScriptEditorDialog;
class TileMap;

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
    MainWindow(TileMap& map, TileMap& palette, Script& script);
    ~MainWindow() override;

    MapView* mapView() const { return mapView_; }
    PaletteDialog* paletteDialog() const { return paletteDialog_; }
    ScriptEditorDialog* scriptEditor() const { return scriptEditor_; }
    const CommandMenu& menu() const { return menu_; }

    // Runs the command of a menu item or accelerator; ids outside 40001 to
    // 40035 are ignored.
    void command(int id);

    // Load's steps after its file dialog: loads temf/<name> and the script
    // it names (the command line's MAP comes here too).
    void openMap(const char* name);

    // The map was changed since it was created, loaded or saved.
    bool mapModified() const { return mapModified_; }
    void setMapModified(bool modified) { mapModified_ = modified; }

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

    TileMap& map_;
    TileMap& palette_;
    Script& script_;
    MapView* mapView_ = nullptr;
    PaletteDialog* paletteDialog_ = nullptr;
    ScriptEditorDialog* scriptEditor_ = nullptr;
    CommandMenu menu_;
    bool mapModified_ = false;
    bool closed_ = false;
    bool palettePlaced_ = false;
    bool scriptEditorPlaced_ = false;
    // Shared by every map and script file dialog: the last path chosen
    // pre-fills the next dialog.
    char pathBuffer_[kPathSize] = {};
    char nameBuffer_[kPathSize] = {};
    QString settingsFile_;
};
