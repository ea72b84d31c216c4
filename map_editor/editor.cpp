#include "map_editor_lib/editor.h"

#include <QApplication>

#include "foundation/utilities.h"
#include "foundation_gui/gl_view_window.h"
#include "foundation_gui/main_loop.h"
#include "foundation_gui/message_boxes.h"
#include "foundation_gui/program_start.h"
#include "map_editor_lib/editor_io.h"
#include "map_editor_lib/main_window.h"
#include "map_editor_lib/map_markers.h"
#include "map_editor_lib/map_view.h"
#include "map_editor_lib/palette_window.h"
#include "script/script.h"
#include "tilemap/tile_map.h"
#include "tilemap_gui/tile_view.h"
#include "tilemap_gui/live_images.h"
#include "foundation/utilities.h"

bool g_running = true;

MainWindow* startEditor(TileMap& map, TileMap& palette, Script& script, const ContentRoot& root) {
    g_running = true;
    auto* window = new MainWindow(map, palette, script, root);
    window->onClosed = [] { g_running = false; };
    window->show();
    return window;
}

void editorPass(MainWindow& window) {
    editorPass(window, window.map(), window.palette());
}

namespace {

// The map view draws the map's edge and, with the grid on, the cell lines;
// the palette neither.
MapViewLines linesOf(const MapView& view) { return {true, view.gridShown()}; }
MapViewLines linesOf(const PaletteView&) { return {}; }

// Over the map view's map: its starts and portals, when shown.
void drawOver(MapView& view, const TileMap& map) {
    drawMarkers(map, view.viewState(), view.markers());
}
void drawOver(PaletteView&, const TileMap&) {}

// One view's pass: set up, map and cursor, swap; the next animation frame
// becomes the view's deadline. With dueOnly, only a view that wants a pass
// is handled, and one not exposed is only marked as done (being shown again
// asks for a pass).
template <typename View>
void passOfView(View* view, TileMap& map, std::int64_t tick, bool dueOnly) {
    if (view == nullptr)
        return;
    GlViewWindow& window = *view->window();
    if (dueOnly && !window.passDue(tick))
        return;
    if (dueOnly && !window.isExposed()) {
        window.passDrawn();
        return;
    }
    // Each view is made current and set up directly; nothing is drawn into
    // another view's context.
    TileView& tiles = view->tileView();
    tiles.runPass([&] {
        const ViewRect& cursor = view->cursorRect();
        std::vector<PreviewCell> preview;
        std::vector<CellRect> marks;
        MapOverlay overlay;
        view->overlay(overlay, preview, marks);
        const std::int64_t next =
            drawMapView(map, view->viewState(), tiles.drawing(), tiles.textures(), cursor.left,
                        cursor.top, cursor.right, cursor.bottom, tick, linesOf(*view), &overlay);
        drawOver(*view, map);
        return next;
    });
}

PaletteView* paletteViewOf(MainWindow& window) {
    return window.paletteDialog() != nullptr ? window.paletteDialog()->view() : nullptr;
}

void editorTurn(MainWindow& window, TileMap& map, TileMap& paletteMap, bool dueOnly) {
    window.liveImages().follow(); // images loaded since: their files watched too
    const std::int64_t tick = g_clock.read();
    passOfView(window.mapView(), map, tick, dueOnly);
    passOfView(paletteViewOf(window), paletteMap, tick, dueOnly);
}

} // namespace

void editorPass(MainWindow& window, TileMap& map, TileMap& paletteMap) {
    editorTurn(window, map, paletteMap, false);
}

void editorDuePass(MainWindow& window) {
    editorTurn(window, window.map(), window.palette(), true);
}

std::vector<GlViewWindow*> editorViews(MainWindow& window) {
    std::vector<GlViewWindow*> views;
    if (window.mapView() != nullptr)
        views.push_back(window.mapView()->window());
    if (PaletteView* palette = paletteViewOf(window))
        views.push_back(palette->window());
    return views;
}

void teardownEditor(MainWindow* window) {
    if (window == nullptr)
        return;
    if (window->mapView() != nullptr)
        window->mapView()->window()->makeCurrent();
    if (window->mapView() != nullptr)
        unloadMap(window->map(), window->mapView()->textures());
    else
        window->map().unload();
    PaletteView* palette =
        window->paletteDialog() != nullptr ? window->paletteDialog()->view() : nullptr;
    if (palette != nullptr)
        palette->window()->makeCurrent();
    if (palette != nullptr)
        unloadMap(window->palette(), palette->textures());
    else
        window->palette().unload();
    window->script().reset();
    delete window;
}

namespace {

const ProgramCommandLine kCommandLine{
    "map_editor", "Edits the tile maps (.temf) and scripts of a content root.", "MAP",
    "A map to load as File, Load does: a file in the root's temf folder (a bare name is "
    "looked for there).",
    "temf"};

} // namespace

int runMapEditor(int argc, char** argv, TileMap& map, TileMap& palette, Script& script) {
    ProgramArguments arguments;
    if (const auto answered = answerWithoutWindow(argc, argv, kCommandLine, &arguments))
        return *answered;
    g_clock.init();
    QApplication application(argc, argv);
    QApplication::setApplicationName("map_editor");
    QApplication::setQuitOnLastWindowClosed(false);
    const ProgramStart start = startProgram(kCommandLine, arguments);
    if (start.exitNow)
        return start.exitCode;

    MainWindow* window = startEditor(map, palette, script, start.root);
    window->restoreMinimap();
    // Restored work is what the person asked for: the map named on the
    // command line is then not opened over it.
    const bool restored = window->offerRecovery();
    if (!restored && !start.file.empty()) {
        const std::string name = nameInContentFolder(start.file, start.root.directory(), "temf");
        if (!name.empty())
            window->openMap(name.c_str());
        else
            showErrorMessage(window, QString("Could not load the map %1: it is not in the content "
                                             "root's temf folder (%2/temf).")
                                         .arg(QString::fromStdString(start.file.string()),
                                              QString::fromLocal8Bit(start.root.directory())));
    }
    PassScheduler scheduler([window] { return editorViews(*window); });
    scheduler.run(g_running, [window] { editorDuePass(*window); });
    teardownEditor(window);
    return 0;
}
