// What the undo history adds to a stroke the person paints in the map
// editor: the real main window and map view, a 255 x 255 map, the 5x5 brush;
// a stroke is the left button pressed on a cell, dragged `dabs - 1` cells to
// the right (the brush on every cell of the way) and released, as mouse
// events sent to the view's window, each stroke with the next brush on
// another spot of the view. Every cell is painted as a click paints it: the
// "Player Char #" line written, the status lines and cursor rectangle
// following the pointer. The passes the events ask for are not drawn.
// Every stroke is what the editor makes of it: the tool paints through the
// map document's edit, which records the cells and pushes them onto the
// undo stack as one step (the stack at its limit deletes its oldest step);
// there is no stroke without its step. Compare builds by running each one's
// bench (alternating, median ratio) or by its pushStrokes instruction count.
// Run under a display, Release build:
//   xvfb-run -a -s "-screen 0 1280x1024x24" build-release/bench/map_editor/stroke_bench
// Instruction counts (load-independent), under callgrind, with a display:
//   bench/map_editor/stroke_instructions.sh build-release/bench/map_editor/stroke_bench

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "foundation/content_root.h"
#include "foundation/utilities.h"
#include "foundation_gui/gl_view_window.h"
#include "map_editor_lib/edit_history.h"
#include "map_editor_lib/editor.h"
#include "map_editor_lib/editor_io.h"
#include "map_editor_lib/main_window.h"
#include "map_editor_lib/map_document.h"
#include "map_editor_lib/map_view.h"
#include "map_editor_lib/tool_manager.h"
#include "script/script.h"
#include "tilemap/tile_map.h"

namespace fs = std::filesystem;

namespace {

constexpr int kImages = 64;

struct World {
    fs::path root;
    QApplication* application = nullptr;
    TileMap edited;
    TileMap paletteMap;
    std::unique_ptr<Script> script = std::make_unique<Script>();
    ContentRoot content;
    MainWindow* window = nullptr;
    MapView* view = nullptr;
    std::vector<Image*> brushes;
    std::mt19937 random{5};
    std::size_t next = 0;

    World() {
        static int argc = 1;
        static char name[] = "stroke_bench";
        static char* argv[] = {name, nullptr};
        application = new QApplication(argc, argv);
        root = fs::temp_directory_path() / ("tolm-stroke-bench-" + std::to_string(::getpid()));
        fs::create_directories(root / "temf");
        content = ContentRoot(root.c_str());
        window = startEditor(edited, paletteMap, *script, content);
        view = window->mapView();
        view->container()->setFixedSize(640, 480);
        if (!QTest::qWaitForWindowExposed(window))
            std::fprintf(stderr, "the editor's window did not show\n");
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents();
            QTest::qWait(5);
        }
        view->setUp();
        createMap(edited, view->viewState(), view->textures(), kMaxMapSize, kMaxMapSize);
        // Brushes made in memory (a name and a cell's size, no pixels): the
        // strokes draw nothing, and an instruction profiler cannot follow
        // the confined file opens that reading images takes.
        for (int i = 0; i < kImages; ++i) {
            Image image;
            copyName(image.name, kPathSize,
                     ("teif\\bench\\t" + std::to_string(i) + ".bmp").c_str());
            image.frameWidth = image.frameHeight = kTileSize;
            image.pixelWidth = image.pixelHeight = kTileSize;
            edited.layerImages[0].append(image);
            brushes.push_back(&edited.layerImages[0].tail->image);
        }
        window->tools().setLayer(0);
        window->tools().setMode(BrushMode::Brush5x5);
    }

    // One stroke inside the 20 x 15 cells the view shows at the top-left
    // corner of the map.
    void stroke(int dabs) {
        const int column = 2 + static_cast<int>(random() % std::uint32_t(16 - dabs));
        const int row = 2 + static_cast<int>(random() % 11u);
        window->tools().setImages({brushes[next++ % brushes.size()]});
        const int x = column * 32 + 16;
        const int y = row * 32 + 16;
        send(QEvent::MouseMove, x, y, Qt::NoButton, Qt::NoButton);
        send(QEvent::MouseButtonPress, x, y, Qt::LeftButton, Qt::LeftButton);
        for (int dab = 1; dab < dabs; ++dab)
            send(QEvent::MouseMove, x + dab * 32, y, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, x + (dabs - 1) * 32, y, Qt::LeftButton, Qt::NoButton);
    }

    // A mouse event handed to the view's window as the window system's
    // would be (the pass it asks for is not drawn here).
    void send(QEvent::Type type, int x, int y, Qt::MouseButton button, Qt::MouseButtons held) {
        const QPointF position(x, y);
        QMouseEvent event(type, position, view->window()->mapToGlobal(position), button, held,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(view->window(), &event);
    }
};

World& world() {
    static World instance;
    return instance;
}

[[gnu::noinline]] void pushStrokes(World& w, int strokes, int dabs) {
    for (int i = 0; i < strokes; ++i)
        w.stroke(dabs);
}

// Rounds of 20 strokes (thread CPU time per round). Argument: dabs per stroke.
void BM_EditorStroke(benchmark::State& state) {
    World& w = world();
    const int dabs = static_cast<int>(state.range(0));
    constexpr int kStrokes = 20;
    for (auto _ : state)
        pushStrokes(w, kStrokes, dabs);
}
BENCHMARK(BM_EditorStroke)->ArgNames({"dabs"})->Arg(1)->Arg(8)->MeasureProcessCPUTime()->Unit(
    benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    int result = 0;
    if (argc == 3 && std::string(argv[1]) == "--instructions") {
        // The same strokes of each kind once (the stack filled past its
        // limit first, as in a long session).
        const int dabs = std::max(1, std::atoi(argv[2]));
        World& w = world();
        constexpr int kStrokes = 200;
        for (int i = 0; i < kHistorySteps; ++i)
            w.stroke(1);
        pushStrokes(w, kStrokes, dabs);
        std::printf("%d strokes of %d dabs\n", kStrokes, dabs);
    } else {
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    World& w = world();
    w.window->document().setMapModified(false); // no prompt, no snapshot left behind
    w.window->close();
    teardownEditor(w.window);
    std::error_code error;
    fs::remove_all(w.root, error);
    return result;
}
