#pragma once

#include <vector>

class ContentRoot;
class GlViewWindow;
class MainWindow;
class Script;
class TileMap;

// The main loop's running flag.
extern bool g_running;

// Creates the main window over the edited map, the palette and the script
// document (the window creates the map view, the palette dialog and the
// script editor, and reads tokens.txt) and shows it. Its files are found
// below root, which must outlive the window. g_running is set, and cleared
// when the window closes.
MainWindow* startEditor(TileMap& map, TileMap& palette, Script& script, const ContentRoot& root);

// One pass: the clock tick for this pass's animation, then the map view
// (context current through the main window, map, cursor rectangle, swap),
// then the palette view the same way. Each view's next animation frame
// becomes its pass deadline (GlViewWindow::requestPassAt).
void editorPass(MainWindow& window);
// The same pass drawing other maps (editorPass passes the window's own).
void editorPass(MainWindow& window, TileMap& map, TileMap& palette);
// The main loop's pass: the same, for the views that want a pass
// (GlViewWindow::passDue) and are exposed; a view that wants one while not
// exposed is marked done.
void editorDuePass(MainWindow& window);
// The views the main loop schedules: the map view's and the palette view's
// windows.
std::vector<GlViewWindow*> editorViews(MainWindow& window);

// After the loop: the window's map and palette unloaded (their textures
// deleted with the owning view's context current), its script reset, the
// windows destroyed. Nothing when window is null.
void teardownEditor(MainWindow* window);

// The whole program over its map, palette and script: start-up (which makes
// the content root), the loop, teardown. Returns the exit code.
int runMapEditor(int argc, char** argv, TileMap& map, TileMap& palette, Script& script);
