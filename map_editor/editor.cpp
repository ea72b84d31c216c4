#include "editor.h"

#include <QApplication>

#include "editor_io.h"
#include "gl_view_window.h"
#include "main_loop.h"
#include "main_window.h"
#include "map_view.h"
#include "palette_window.h"
#include "script.h"
#include "tile_map.h"
#include "utilities.h"

Script g_script;
bool g_running = true;

MainWindow* startEditor() {
    g_running = true;
    auto* window = new MainWindow(g_map, g_palette, g_script);
    window->onClosed = [] { g_running = false; };
    window->show();
    return window;
}

void editorPass(MainWindow& window) {
    editorPass(window, g_map, g_palette);
}

void editorPass(MainWindow& window, TileMap& map, TileMap& paletteMap) {
    g_clock.beginFrame();

    // Each view is made current and set up directly; nothing is drawn into
    // another view's context.
    if (MapView* view = window.mapView(); view != nullptr && view->setUp()) {
        const ViewRect& cursor = view->cursorRect();
        drawMapView(map, cursor.left, cursor.top, cursor.right, cursor.bottom);
        view->window()->swapBuffers();
    }

    PaletteView* palette =
        window.paletteDialog() != nullptr ? window.paletteDialog()->view() : nullptr;
    if (palette != nullptr && palette->setUp()) {
        const ViewRect& cursor = palette->cursorRect();
        drawMapView(paletteMap, cursor.left, cursor.top, cursor.right, cursor.bottom);
        palette->window()->swapBuffers();
    }
}

void teardownEditor(MainWindow* window) {
    if (window != nullptr && window->mapView() != nullptr)
        window->mapView()->window()->makeCurrent();
    if (window != nullptr && window->mapView() != nullptr)
        unloadMap(g_map, window->mapView()->textures());
    else
        g_map.unload();
    PaletteView* palette = window != nullptr && window->paletteDialog() != nullptr
                               ? window->paletteDialog()->view()
                               : nullptr;
    if (palette != nullptr)
        palette->window()->makeCurrent();
    if (palette != nullptr)
        unloadMap(g_palette, palette->textures());
    else
        g_palette.unload();
    g_script.reset();
    delete window;
}

int runMapEditor(int argc, char** argv) {
    g_clock.init();
    setDebugLogOpening(LogOpening::append);
    QApplication application(argc, argv);
    QApplication::setApplicationName("map_editor");
    QApplication::setQuitOnLastWindowClosed(false);
    readStartDirectory();

    MainWindow* window = startEditor();
    runBlockingLoop(g_running, [window] { editorPass(*window); });
    teardownEditor(window);
    return 0;
}
