#include "editor.h"

#include <QApplication>

#include "editor_io.h"
#include "gl_view_window.h"
#include "main_loop.h"
#include "main_window.h"
#include "map_view.h"
#include "message_boxes.h"
#include "palette_window.h"
#include "program_start.h"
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
        drawMapView(map, cursor.left, cursor.top, cursor.right, cursor.bottom,
                    MapViewLines{true, view->gridShown()});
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

namespace {

const ProgramCommandLine kCommandLine{
    "map_editor", "Edits the tile maps (.temf) and scripts of a content root.", "MAP",
    "A map to load as File, Load does: a file in the root's temf folder (a bare name is "
    "looked for there).",
    "temf"};

} // namespace

int runMapEditor(int argc, char** argv) {
    if (const auto answered = answerWithoutWindow(argc, argv, kCommandLine))
        return *answered;
    g_clock.init();
    QApplication application(argc, argv);
    QApplication::setApplicationName("map_editor");
    QApplication::setQuitOnLastWindowClosed(false);
    const ProgramStart start = startProgram(kCommandLine);
    if (start.exitNow)
        return start.exitCode;

    MainWindow* window = startEditor();
    if (!start.file.empty()) {
        const std::string name = nameInContentFolder(start.file, startDirectory, "temf");
        if (!name.empty())
            window->openMap(name.c_str());
        else
            showErrorMessage(window, QString("Could not load the map %1: it is not in the content "
                                             "root's temf folder (%2/temf).")
                                         .arg(QString::fromStdString(start.file.string()),
                                              QString::fromLocal8Bit(startDirectory)));
    }
    runBlockingLoop(g_running, [window] { editorPass(*window); });
    teardownEditor(window);
    return 0;
}
