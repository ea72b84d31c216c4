// The editor's pass and mouse move: the cost must not grow with the map.
//
// Maps: 255 x 255 with all three layers painted from 1,000 distinct images
// (each layer's list holds all of them), and 20 x 15 painted the same way.
// Both live in the map view's context; passes alternate between them so the
// shared, noisy machine affects both alike, and the ratio is the median of
// the per-pair ratios.
//
// BM_Pass/<client>: the whole pass, both views, with the driver rasterising
// a 640 x 480 map view (Mesa's software rasteriser under Xvfb). BM_Pass/1:
// the same pass with both views 1 x 1 pixels: the model work of the pass
// (visiting the visible cells, stepping animations, issuing the quads) with
// next to no rasterising.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QListWidget>
#include <QOpenGLContext>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <GL/gl.h>

#include "foundation/content_root.h"
#include "map_editor_lib/editor.h"
#include "map_editor_lib/editor_io.h"
#include "foundation_gui/gl_view_window.h"
#include "map_editor_lib/main_window.h"
#include "map_editor_lib/map_clip.h"
#include "map_editor_lib/map_document.h"
#include "map_editor_lib/tool_manager.h"
#include "tilemap_gl/map_drawing.h"
#include "tilemap_gl/map_textures.h"
#include "map_editor_lib/map_view.h"
#include "map_editor_lib/palette_window.h"
#include "resources/map_editor_resources.h"
#include "script/script.h"
#include "test_support.h"
#include "foundation_gl/textures.h"
#include "tilemap/map_view_state.h"
#include "tilemap/tile_map.h"
#include "foundation/utilities.h"
#include "foundation_gl/view_state.h"
#include "foundation_gl/image_draw.h"

namespace fs = std::filesystem;

namespace {

constexpr int kImages = 1000;

std::string imageName(int i) {
    return "teif\\bench\\tile" + std::to_string(i) + ".bmp";
}

// The same colours with transparent (magenta) 4 x 4 corners: no cell hides
// the cells below it.
std::string corneredName(int i) {
    return "teif\\corner\\tile" + std::to_string(i) + ".bmp";
}

struct World {
    fs::path root;
    ContentRoot content;
    QApplication* application = nullptr;
    // The editor's own map, palette and script.
    TileMap edited;
    TileMap paletteMap;
    std::unique_ptr<Script> script = std::make_unique<Script>();
    MainWindow* window = nullptr;
    TileMap big;
    TileMap small;
    TileMap terrain; // 255 x 255 from 16 images, as terrain is painted
    TileMap cornered; // 255 x 255 from the 1,000 images with transparent corners
    MapViewState corneredView;
    // How each of the three is shown when a pass draws it in the map view.
    MapViewState bigView;
    MapViewState smallView;
    MapViewState terrainView;

    World() {
        static int argc = 1;
        static char name[] = "map_editor_bench";
        static char* argv[] = {name, nullptr};
        application = new QApplication(argc, argv);
        root = fs::temp_directory_path() / ("tolm-editor-bench-" + std::to_string(::getpid()));
        fs::create_directories(root / "temf");
        content = ContentRoot(root.c_str());
        for (int i = 0; i < kImages; ++i) {
            const Rgb colour{std::uint8_t(i), std::uint8_t(i >> 8), 128};
            writeSolidBitmap((root / toNativePath(imageName(i).c_str())).string(), 32, 32,
                             colour);
            writeBytes((root / toNativePath(corneredName(i).c_str())).string(),
                       bitmapBytes(32, 32, [colour](std::uint32_t x, std::uint32_t y) {
                           return (x < 4 || x >= 28) && (y < 4 || y >= 28) ? kMagenta : colour;
                       }));
        }
        for (int column = 0; column < 12; ++column)
            for (int row = 0; row < 10; ++row)
                writeSolidBitmap((root / "teif" / "palette" /
                                  (std::to_string(column) + "_" + std::to_string(row) + ".bmp"))
                                     .string(),
                                 32, 32, {std::uint8_t(column * 20), std::uint8_t(row * 20), 0});

        window = startEditor(edited, paletteMap, *script, content);
        window->mapView()->container()->setFixedSize(640, 480);
        window->command(map_editor_ids::kPalette);
        if (!QTest::qWaitForWindowExposed(window) ||
            !QTest::qWaitForWindowExposed(window->paletteDialog()))
            std::fprintf(stderr, "the editor's windows did not show\n");
        auto* list =
            window->paletteDialog()->controls().itemAs<QListWidget>(map_editor_ids::kFolderList);
        list->setCurrentRow(0);
        settle();

        window->mapView()->setUp();
        paint(big, bigView, 255, 255);
        paint(small, smallView, 20, 15);
        paint(terrain, terrainView, 255, 255, 16);
    }

    void settle() {
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents();
            QTest::qWait(5);
        }
    }

    // Every cell of every layer on one of the first `images` of the 1,000
    // images, shuffled.
    void paint(TileMap& map, MapViewState& view, std::uint32_t width, std::uint32_t height,
               int images = kImages, std::string (*name)(int) = imageName) {
        TextureOwner& textures = window->mapView()->textures();
        view.viewWidth = 640;
        view.viewHeight = 480;
        view.clientWidth = 640;
        view.clientHeight = 480;
        createMap(map, view, textures, width, height);
        std::vector<Image*> chosen[kLayerCount];
        for (std::uint32_t layer = 0; layer < kLayerCount; ++layer)
            for (int i = 0; i < images; ++i) {
                selectBrush(content, map, textures, name(i).c_str(), layer);
                chosen[layer].push_back(map.brushImage);
            }
        std::mt19937 random(21);
        for (std::uint32_t layer = 0; layer < kLayerCount; ++layer) {
            map.currentLayer = layer;
            for (std::uint32_t column = 0; column < width; ++column)
                for (std::uint32_t row = 0; row < height; ++row) {
                    map.brushImage = chosen[layer][random() % std::uint32_t(images)];
                    map.paintTile(static_cast<std::int32_t>(column),
                                  static_cast<std::int32_t>(row));
                }
        }
        // The camera in the middle of the map (the lower-left corner for the small one).
        view.cameraX = width * 32 > 640 ? (width * 32 - 640) / 2 : 0;
        view.cameraY = height * 32 > 480 ? (height * 32 - 480) / 2 : 0;
    }

    // The map view's state; a pass over another map shows it as that map's
    // view state says.
    MapViewState& mapState() { return window->mapView()->viewState(); }
    MapViewState& paletteState() { return window->paletteDialog()->view()->viewState(); }

    void setClientSize(int width, int height) {
        window->mapView()->container()->setFixedSize(width, height);
        window->paletteDialog()->view()->container()->setGeometry(5, 125, width == 1 ? 1 : 490,
                                                                  height == 1 ? 1 : 400);
        settle();
    }
};

World& world() {
    static World instance;
    return instance;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// Alternating passes over the big and the small map; the reported time is the
// big map's pass.
void BM_Pass(benchmark::State& state) {
    World& w = world();
    const int size = static_cast<int>(state.range(0));
    w.setClientSize(size == 1 ? 1 : 640, size == 1 ? 1 : 480);
    using clock = std::chrono::steady_clock;
    std::vector<double> big;
    std::vector<double> small;
    std::vector<double> ratios;
    for (auto _ : state) {
        w.mapState() = w.bigView;
        const auto t0 = clock::now();
        editorPass(*w.window, w.big, w.paletteMap);
        const auto t1 = clock::now();
        w.mapState() = w.smallView;
        const auto t2 = clock::now();
        editorPass(*w.window, w.small, w.paletteMap);
        const auto t3 = clock::now();
        const double b = std::chrono::duration<double, std::micro>(t1 - t0).count();
        const double s = std::chrono::duration<double, std::micro>(t3 - t2).count();
        big.push_back(b);
        small.push_back(s);
        ratios.push_back(b / s);
        state.SetIterationTime((b + s) / 2e6);
    }
    state.counters["big_us"] = median(big);
    state.counters["small_us"] = median(small);
    state.counters["ratio"] = median(ratios);
    w.setClientSize(640, 480);
}
BENCHMARK(BM_Pass)->Arg(640)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// Both views' pass on a 255 x 255 map drawn quad by quad (one immediate-mode
// quad a cell, as before batching) and in batches, alternating; the ratio is
// the median of batched / quad by quad per pair. Arguments: the view's
// extent in multiples of 640 x 480 units (1: zoom 1; 8: the whole map, as
// zoom 1/8 shows it) and the number of distinct images on the map (16:
// terrain; 1,000: a draw call for nearly every cell either way).
void BM_ViewPass(benchmark::State& state) {
    World& w = world();
    w.setClientSize(640, 480);
    const std::uint32_t scale = static_cast<std::uint32_t>(state.range(0));
    TileMap& map = state.range(1) == 16 ? w.terrain : w.big;
    MapViewState shown = state.range(1) == 16 ? w.terrainView : w.bigView;
    shown.viewWidth = 640 * scale;
    shown.viewHeight = 480 * scale;
    if (scale > 1)
        shown.cameraX = shown.cameraY = 0;
    MapBatch mapBatch;
    MapBatch paletteBatch;
    const auto pass = [&](bool batched) {
        const std::int64_t tick = g_clock.read();
        const auto draw = [&](TileMap& m, const MapViewState& v, MapBatch& batch) {
            return batched ? batch.draw(m, v, tick) : drawMapQuadByQuad(m, v, tick);
        };
        MapView* view = w.window->mapView();
        view->setUp();
        setUpViewState(view->clientWidth(), view->clientHeight(),
                       {640.0 * scale, 480.0 * scale});
        drawViewPass([&] { draw(map, shown, mapBatch); },
                     [&] {
                         glColor4f(1, 1, 1, 1);
                         drawOutline(64, 64, 96, 96);
                     });
        view->window()->swapBuffers();
        PaletteView* palette = w.window->paletteDialog()->view();
        palette->setUp();
        drawViewPass([&] { draw(w.paletteMap, w.paletteState(), paletteBatch); },
                     [&] {
                         glColor4f(1, 1, 1, 1);
                         drawOutline(0, 0, 32, 32);
                     });
        palette->window()->swapBuffers();
        glFinish();
    };
    using clock = std::chrono::steady_clock;
    std::vector<double> quads;
    std::vector<double> batches;
    std::vector<double> ratios;
    for (auto _ : state) {
        const auto t0 = clock::now();
        pass(false);
        const auto t1 = clock::now();
        pass(true);
        const auto t2 = clock::now();
        const double q = std::chrono::duration<double, std::micro>(t1 - t0).count();
        const double b = std::chrono::duration<double, std::micro>(t2 - t1).count();
        quads.push_back(q);
        batches.push_back(b);
        ratios.push_back(b / q);
        state.SetIterationTime((q + b) / 2e6);
    }
    state.counters["quads_us"] = median(quads);
    state.counters["batched_us"] = median(batches);
    state.counters["ratio"] = median(ratios);
}
BENCHMARK(BM_ViewPass)
    ->Args({1, 16})
    ->Args({8, 16})
    ->Args({1, 1000})
    ->Args({8, 1000})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(2.0);

// The model work of a pass without the driver: the same cell visits,
// animation steps and quads of both views with no GL context current (the
// GL calls go nowhere), big and small map alternating.
void BM_ModelWork(benchmark::State& state) {
    World& w = world();
    if (QOpenGLContext* current = QOpenGLContext::currentContext())
        current->doneCurrent();
    using clock = std::chrono::steady_clock;
    std::vector<double> big;
    std::vector<double> small;
    std::vector<double> ratios;
    const auto pass = [&w](TileMap& map, const MapViewState& view) {
        const std::int64_t tick = g_clock.read();
        renderMap(map, view, tick);
        renderMap(w.paletteMap, w.paletteState(), tick);
    };
    for (auto _ : state) {
        const auto t0 = clock::now();
        pass(w.big, w.bigView);
        const auto t1 = clock::now();
        pass(w.small, w.smallView);
        const auto t2 = clock::now();
        const double b = std::chrono::duration<double, std::micro>(t1 - t0).count();
        const double s = std::chrono::duration<double, std::micro>(t2 - t1).count();
        big.push_back(b);
        small.push_back(s);
        ratios.push_back(b / s);
        state.SetIterationTime((b + s) / 2e6);
    }
    state.counters["big_us"] = median(big);
    state.counters["small_us"] = median(small);
    state.counters["ratio"] = median(ratios);
}
BENCHMARK(BM_ModelWork)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The driver's fixed cost of a pass: two context switches, two clears and two
// swaps, with nothing to draw (both views 1 x 1).
void BM_EmptyPass(benchmark::State& state) {
    World& w = world();
    w.setClientSize(1, 1);
    TileMap empty;
    TileMap emptyPalette;
    for (auto _ : state)
        editorPass(*w.window, empty, emptyPalette);
    w.setClientSize(640, 480);
}
BENCHMARK(BM_EmptyPass)->Unit(benchmark::kMicrosecond);

// The editor's pass (both views, the map view 640 x 480) on a 255 x 255 map
// with all three layers painted from the 1,000 images (second argument 0:
// opaque, the edited map; 1: with transparent corners, so that every layer
// shows), at each zoom level from -5 (1/32: the whole map in view) to 2
// (4x), the camera zoomed about the middle of the view from the middle of
// the map. The first pass at
// a level (first_us: with a zoomed-out view's first overview at that size,
// when the levels run in order) is left out; the figures are the median
// and the longest pass, each the first after a zoom.
// Passes alternate with a pass at zoom 1 (level 0), whose median is
// reported beside it, so a busy machine weighs on both alike.
void BM_ZoomPass(benchmark::State& state) {
    World& w = world();
    w.setClientSize(640, 480);
    MapView* view = w.window->mapView();
    static bool painted = false;
    if (!painted) {
        view->setUp();
        w.paint(w.edited, w.mapState(), 255, 255);
        painted = true;
    }
    // The cornered map: painted once, shown through the view's state.
    const bool cornered = state.range(1) == 1;
    if (cornered && w.cornered.width == 0) {
        view->setUp();
        w.paint(w.cornered, w.corneredView, 255, 255, kImages, corneredName);
    }
    const int level = static_cast<int>(state.range(0));
    const auto showAt = [&](int zoom) {
        view->setZoomLevel(0);
        w.mapState().cameraX = (255 * 32 - 640) / 2;
        w.mapState().cameraY = (255 * 32 - 480) / 2;
        view->setZoomLevel(zoom);
    };
    using clock = std::chrono::steady_clock;
    const auto timedPass = [&] {
        const auto t0 = clock::now();
        editorPass(*w.window, cornered ? w.cornered : w.edited, w.paletteMap);
        return std::chrono::duration<double, std::micro>(clock::now() - t0).count();
    };
    // A map just painted: its very first pass does work of its own, beyond
    // the zoom. The editor shows a map at zoom 1 before it is zoomed out.
    static std::map<bool, bool> shownAtOne;
    if (!shownAtOne[cornered]) {
        shownAtOne[cornered] = true;
        showAt(0);
        timedPass();
    }
    showAt(level);
    // The benchmark runs this function several times: the very first pass
    // at the level is the one kept.
    static std::map<std::pair<int, bool>, double> firsts;
    const double pass = timedPass();
    const double first = firsts.try_emplace({level, cornered}, pass).first->second;
    std::vector<double> passes;
    std::vector<double> zoomOne;
    for (auto _ : state) {
        showAt(0);
        zoomOne.push_back(timedPass());
        showAt(level);
        passes.push_back(timedPass());
        state.SetIterationTime(passes.back() / 1e6);
    }
    state.counters["pass_us"] = median(passes);
    state.counters["zoom1_us"] = median(zoomOne);
    state.counters["first_us"] = first;
    state.counters["max_us"] = *std::max_element(passes.begin(), passes.end());
    view->setZoomLevel(0);
}
BENCHMARK(BM_ZoomPass)
    ->ArgsProduct({benchmark::CreateDenseRange(-5, 2, 1), {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(1.0);

// The map view's overview alone, the first pass at each overview size (1/32
// to 1/4: texels a cell 1 to 8) with nothing composed yet, as after the
// view first zooms out that far: a fresh overview drawing the 255 x 255
// map (second argument 0: opaque; 1: transparent corners) with the camera
// in the middle, until the driver is done. The images are uploaded (and
// reduced) beforehand, as the editor's loading does.
void BM_OverviewFirstPass(benchmark::State& state) {
    World& w = world();
    w.setClientSize(640, 480);
    MapView* view = w.window->mapView();
    const bool cornered = state.range(1) == 1;
    view->setUp();
    static bool painted = false;
    if (!painted) {
        w.paint(w.edited, w.mapState(), 255, 255);
        painted = true;
    }
    if (cornered && w.cornered.width == 0)
        w.paint(w.cornered, w.corneredView, 255, 255, kImages, corneredName);
    TileMap& map = cornered ? w.cornered : w.edited;
    MapViewState shown = cornered ? w.corneredView : w.mapState();
    const int level = static_cast<int>(state.range(0));
    shown.clientWidth = 640;
    shown.clientHeight = 480;
    shown.viewWidth = 640u << -level;
    shown.viewHeight = 480u << -level;
    shown.cameraX = (255 * 32 - std::min(255u * 32, shown.viewWidth)) / 2;
    shown.cameraY = (255 * 32 - std::min(255u * 32, shown.viewHeight)) / 2;
    TextureOwner& textures = view->textures();
    using clock = std::chrono::steady_clock;
    std::vector<double> passes;
    for (auto _ : state) {
        view->setUp();
        setUpViewState(640, 480, {double(shown.viewWidth), double(shown.viewHeight)});
        textures.deleteRetired();
        glFinish();
        MapOverview overview;
        const auto t0 = clock::now();
        overview.draw(map, shown, g_clock.read(), textures);
        glFinish();
        passes.push_back(std::chrono::duration<double, std::micro>(clock::now() - t0).count());
        state.SetIterationTime(passes.back() / 1e6);
    }
    state.counters["first_us"] = median(passes);
}
BENCHMARK(BM_OverviewFirstPass)
    ->ArgsProduct({{-5, -4, -3, -2}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.5);

// What a tool's preview adds to a pass of the map view: a paste's stamp of
// all three layers (sixteen images) under the pointer, drawn translucent
// over a 255 x 255 map: 4 x 3 cells (a house) or 20 x 15 (the whole view's
// worth, three times over); passes with the pointer over the view and passes
// with it gone alternate, and the median of the differences is reported
// (preview_us).
void BM_PreviewPass(benchmark::State& state) {
    World& w = world();
    MainWindow& window = *w.window;
    window.document().newMap(255, 255);
    MapClip clip;
    clip.columns = static_cast<std::int32_t>(state.range(0));
    clip.rows = clip.columns * 3 / 4;
    for (int i = 0; i < 16; ++i)
        clip.names.push_back(imageName(i));
    for (auto& cells : clip.cells)
        for (int i = 0; i < clip.columns * clip.rows; ++i)
            cells.push_back(1 + static_cast<std::uint32_t>(i % 16));
    if (!window.tools().holdStamp(clip).empty()) {
        state.SkipWithError("the stamp's images could not be read");
        return;
    }
    using clock = std::chrono::steady_clock;
    std::vector<double> differences;
    for (auto _ : state) {
        window.mapView()->mouseMove(10, 10);
        const auto t0 = clock::now();
        editorPass(window, window.map(), w.paletteMap);
        const auto t1 = clock::now();
        window.mapView()->mouseLeave();
        const auto t2 = clock::now();
        editorPass(window, window.map(), w.paletteMap);
        const auto t3 = clock::now();
        const double with = std::chrono::duration<double, std::micro>(t1 - t0).count();
        const double without = std::chrono::duration<double, std::micro>(t3 - t2).count();
        differences.push_back(with - without);
        state.SetIterationTime(with / 1e6);
    }
    state.counters["preview_us"] = median(differences);
    window.tools().dropStamp();
}
BENCHMARK(BM_PreviewPass)->Arg(4)->Arg(20)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// What the other tools' previews add to a pass, measured as BM_PreviewPass
// does: /0 the 5 x 5 brush's footprint (25 translucent cells), /1 the
// Rectangle dragged over the whole view (20 x 15 cells of one image).
void BM_ToolPreviewPass(benchmark::State& state) {
    World& w = world();
    MainWindow& window = *w.window;
    window.document().newMap(255, 255);
    ToolManager& tools = window.tools();
    if (!tools.pickImage(imageName(0).c_str())) {
        state.SkipWithError("the brush's image could not be read");
        return;
    }
    const bool rectangle = state.range(0) == 1;
    tools.setMode(rectangle ? BrushMode::Rectangle : BrushMode::Brush5x5);
    MapView& view = *window.mapView();
    using clock = std::chrono::steady_clock;
    std::vector<double> differences;
    for (auto _ : state) {
        if (rectangle) {
            view.mouseMove(5, 5);
            view.leftButtonDown(5, 5);
            view.mouseMove(635, 475);
        } else {
            view.mouseMove(320, 240);
        }
        const auto t0 = clock::now();
        editorPass(window, window.map(), w.paletteMap);
        const auto t1 = clock::now();
        view.mouseLeave(); // the drag cancelled, nothing painted
        const auto t2 = clock::now();
        editorPass(window, window.map(), w.paletteMap);
        const auto t3 = clock::now();
        const double with = std::chrono::duration<double, std::micro>(t1 - t0).count();
        const double without = std::chrono::duration<double, std::micro>(t3 - t2).count();
        differences.push_back(with - without);
        state.SetIterationTime(with / 1e6);
    }
    state.counters["preview_us"] = median(differences);
    tools.setMode(BrushMode::Brush1x1);
}
BENCHMARK(BM_ToolPreviewPass)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// A mouse move over the big map: camera, status lines, characterNumber and
// the cursor rectangle. The worst case numbers a cell late in the map.
void BM_MouseMove(benchmark::State& state) {
    World& w = world();
    MapView* view = w.window->mapView();
    // The view works on the edited map: paint it like the big map.
    static bool painted = false;
    if (!painted) {
        view->setUp();
        w.paint(w.edited, w.mapState(), 255, 255);
        painted = true;
    }
    w.mapState().cameraX = 255 * 32 - 640;
    w.mapState().cameraY = 0; // the bottom-right corner: the last cells in column order
    std::int32_t x = 600;
    for (auto _ : state) {
        view->mouseMove(x, 470);
        x = x == 600 ? 630 : 600;
    }
}
BENCHMARK(BM_MouseMove)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code error;
    fs::remove_all(world().root, error);
    return 0;
}
