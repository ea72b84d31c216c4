#include "editor.h"

#include <QApplication>
#include <QOpenGLContext>

#include "editor_io.h"
#include "gl_view_window.h"
#include "main_loop.h"
#include "main_window.h"
#include "main_window_messages.h"
#include "map_view.h"
#include "palette_window.h"
#include "script.h"
#include "tile_map.h"
#include "user_message.h"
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

namespace {

// True when the view's context is the current one (the set-up message made
// it current); nothing is drawn into another view's context.
bool isCurrent(const GlViewWindow* view) {
    return view != nullptr && view->context() != nullptr &&
           QOpenGLContext::currentContext() == view->context();
}

} // namespace

void editorPass(MainWindow& window) {
    editorPass(window, g_map, g_palette);
}

void editorPass(MainWindow& window, TileMap& map, TileMap& paletteMap) {
    g_clock.beginFrame();

    sendUserMessage(&window, main_window_messages::kSetUpMapView);
    if (MapView* view = window.mapView(); view != nullptr && isCurrent(view->window())) {
        const ViewRect& cursor = view->cursorRect();
        drawMapView(map, cursor.left, cursor.top, cursor.right, cursor.bottom);
        view->window()->swapBuffers();
    }

    sendUserMessage(&window, main_window_messages::kSetUpPaletteView);
    PaletteView* palette =
        window.paletteDialog() != nullptr ? window.paletteDialog()->view() : nullptr;
    if (palette != nullptr && isCurrent(palette->window())) {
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
    QApplication application(argc, argv);
    QApplication::setApplicationName("map_editor");
    QApplication::setQuitOnLastWindowClosed(false);
    readStartDirectory();

    MainWindow* window = startEditor();
    runBlockingLoop(g_running, [window] { editorPass(*window); });
    teardownEditor(window);
    return 0;
}
