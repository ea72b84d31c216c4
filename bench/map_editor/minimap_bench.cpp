// What the minimap adds to a stroke on the largest map: the real main window,
// map view and minimap, a 255 x 255 map with all three layers filled with
// 64 images read from bitmaps (their textures packed as the editor packs
// them), and strokes of 5 x 5 dabs (`dabs` of them, a cell apart) painted
// through the map document as one step each. BM_Stroke is the stroke alone;
// BM_StrokeAndMinimap the stroke and the minimap brought up to date after
// it, as its next paint does (the changed cells recomposed from their
// images' reduced colours). The difference is what a stroke costs more with
// the minimap open; BM_StrokeAndMinimapPaint adds the window's paint. Run under a display, Release
// build:
//   xvfb-run -a -s "-screen 0 1280x1024x24" build-release/bench/map_editor/minimap_bench

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QTest>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "foundation/content_root.h"
#include "map_editor_lib/editor.h"
#include "map_editor_lib/main_window.h"
#include "map_editor_lib/map_document.h"
#include "map_editor_lib/map_view.h"
#include "map_editor_lib/minimap_window.h"
#include "map_editor_lib/tool_manager.h"
#include "resources/map_editor_resources.h"
#include "script/script.h"
#include "test_support.h"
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
    std::vector<Image*> images[kLayerCount];
    std::mt19937 random{7};

    World() {
        static int argc = 1;
        static char name[] = "minimap_bench";
        static char* argv[] = {name, nullptr};
        application = new QApplication(argc, argv);
        root = fs::temp_directory_path() / ("tolm-minimap-bench-" + std::to_string(::getpid()));
        fs::create_directories(root / "temf");
        for (int i = 0; i < kImages; ++i)
            writeBytes((root / "teif" / "bench" /
                        (std::to_string(i % 8) + "_" + std::to_string(i / 8) + ".bmp"))
                           .string(),
                       bitmapBytes(32, 32, [i](std::uint32_t x, std::uint32_t y) {
                           // Some transparency on the upper layers' images.
                           if (i % 3 != 0 && (x + y) % 7 == 0)
                               return kMagenta;
                           return Rgb{std::uint8_t(i * 4 + x), std::uint8_t(y * 8),
                                      std::uint8_t(255 - i * 3)};
                       }));
        content = ContentRoot(root.c_str());
        window = startEditor(edited, paletteMap, *script, content);
        window->mapView()->container()->setFixedSize(640, 480);
        if (!QTest::qWaitForWindowExposed(window))
            std::fprintf(stderr, "the editor's window did not show\n");
        MapDocument& document = window->document();
        document.newMap(kMaxMapSize, kMaxMapSize);
        for (std::uint32_t layer = 0; layer < kLayerCount; ++layer)
            for (int i = 0; i < kImages; ++i) {
                const std::string image =
                    "teif\\bench\\" + std::to_string(i % 8) + "_" + std::to_string(i / 8) + ".bmp";
                images[layer].push_back(document.layerImage(image.c_str(), layer));
            }
        // Every cell of every layer painted.
        document.beginEdit("Paint");
        for (std::uint32_t layer = 0; layer < kLayerCount; ++layer)
            for (std::int32_t column = 0; column < std::int32_t(kMaxMapSize); ++column)
                for (std::int32_t row = 0; row < std::int32_t(kMaxMapSize); ++row)
                    document.paint(layer, column, row,
                                   images[layer][random() % images[layer].size()]);
        document.endEdit();
        window->command(map_editor_ids::kMinimap);
        if (!QTest::qWaitForWindowExposed(window->minimap()))
            std::fprintf(stderr, "the minimap did not show\n");
        window->minimap()->refresh();
    }

    // One stroke of dabs 5 x 5 dabs a cell apart, on a random layer and spot.
    void stroke(int dabs) {
        MapDocument& document = window->document();
        const std::uint32_t layer = random() % kLayerCount;
        Image* image = images[layer][random() % images[layer].size()];
        const auto column = std::int32_t(random() % (kMaxMapSize - 5 - dabs));
        const auto row = std::int32_t(random() % (kMaxMapSize - 5));
        document.beginEdit("Paint");
        for (int dab = 0; dab < dabs; ++dab)
            for (std::int32_t i = 0; i < 5; ++i)
                for (std::int32_t j = 0; j < 5; ++j)
                    document.paint(layer, column + dab + i, row + j, image);
        document.endEdit();
    }
};

World& world() {
    static World instance;
    return instance;
}

void BM_Stroke(benchmark::State& state) {
    World& w = world();
    const int dabs = static_cast<int>(state.range(0));
    for (auto _ : state)
        w.stroke(dabs);
}
BENCHMARK(BM_Stroke)->ArgNames({"dabs"})->Arg(1)->Arg(8)->Unit(benchmark::kMicrosecond);

void BM_StrokeAndMinimap(benchmark::State& state) {
    World& w = world();
    const int dabs = static_cast<int>(state.range(0));
    for (auto _ : state) {
        w.stroke(dabs);
        w.window->minimap()->refresh();
    }
}
BENCHMARK(BM_StrokeAndMinimap)->ArgNames({"dabs"})->Arg(1)->Arg(8)->Unit(benchmark::kMicrosecond);

// The same with the minimap's whole paint (the picture scaled into the
// window and the view's area outlined), as the window system has it done.
void BM_StrokeAndMinimapPaint(benchmark::State& state) {
    World& w = world();
    const int dabs = static_cast<int>(state.range(0));
    for (auto _ : state) {
        w.stroke(dabs);
        w.window->minimap()->repaint();
    }
}
BENCHMARK(BM_StrokeAndMinimapPaint)
    ->ArgNames({"dabs"})
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    World& w = world();
    w.window->document().setMapModified(false); // no prompt, no snapshot left behind
    w.window->close();
    teardownEditor(w.window);
    std::error_code error;
    fs::remove_all(w.root, error);
    return 0;
}
