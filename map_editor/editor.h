#pragma once

#include <vector>

class GlViewWindow;
class MainWindow;
class Script;
class TileMap;

// The map editor's program-wide objects besides g_map and g_palette: the
// script document and the main loop's running flag.
extern Script g_script;
extern bool g_running;

// Creates the main window (which creates the map view, the palette dialog
// and the script editor, and reads tokens.txt) and shows it. startDirectory
// must be set. g_running is set, and cleared when the window closes.
MainWindow* startEditor();

// One pass: the clock tick for this pass's animation, then the map view
// (context current through the main window, map, cursor rectangle, swap),
// then the palette view the same way. Each view's next animation frame
// becomes its pass deadline (GlViewWindow::requestPassAt).
void editorPass(MainWindow& window);
// The same pass drawing map and palette (editorPass passes g_map and g_palette).
void editorPass(MainWindow& window, TileMap& map, TileMap& palette);
// The main loop's pass: the same, for the views that want a pass
// (GlViewWindow::passDue) and are exposed; a view that wants one while not
// exposed is marked done.
void editorDuePass(MainWindow& window);
// The views the main loop schedules: the map view's and the palette view's
// windows.
std::vector<GlViewWindow*> editorViews(MainWindow& window);

// After the loop: both maps unloaded (their textures deleted with the
// owning view's context current), the script reset, the windows destroyed.
void teardownEditor(MainWindow* window);

// The whole program: start-up, the loop, teardown. Returns the exit code.
int runMapEditor(int argc, char** argv);
