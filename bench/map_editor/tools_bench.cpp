// The map view's many-cell tools on the largest map (255 x 255), through the
// map document as the editor runs them (tool manager, one edit, one undo
// step): a Fill of a whole empty layer, a Rectangle of 255 x 255, a paste of
// a 255 x 255 stamp of all three layers, and the undo of each. Each is to
// take at most 10 ms (median). The images are real files, loaded into an
// offscreen GL context as the editor loads them. Run under a display,
// Release build:
//   xvfb-run -a -s "-screen 0 1280x1024x24" build-release/bench/map_editor/tools_bench

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QUndoStack>

#include <filesystem>
#include <memory>

#include "foundation_gl/textures.h"
#include "gl_context.h"
#include "map_editor_lib/map_clip.h"
#include "map_editor_lib/map_document.h"
#include "map_editor_lib/tool_manager.h"
#include "script/script.h"
#include "test_support.h"
#include "tilemap/map_view_state.h"
#include "tilemap/tile_map.h"

namespace {

constexpr std::int32_t kSize = static_cast<std::int32_t>(kMaxMapSize);
constexpr char kRed[] = "teif\\tiles\\0_0.bmp";
constexpr char kGreen[] = "teif\\tiles\\1_0.bmp";

// A 255 x 255 map in a document with its tools, the brush one image.
struct Editor {
    Editor() {
        std::filesystem::create_directories(start.path() / "temf");
        writeSolidBitmap(start.file("teif/tiles/0_0.bmp"), 32, 32, {255, 0, 0});
        writeSolidBitmap(start.file("teif/tiles/1_0.bmp"), 32, 32, {0, 255, 0});
        document = std::make_unique<MapDocument>(map, script, start.root());
        document->setDisplay({&view, &textures, [this] { gl.makeCurrent(); }});
        tools = std::make_unique<ToolManager>(*document);
        document->newMap(kMaxMapSize, kMaxMapSize);
        tools->setLayer(1);
        tools->pickImage(kRed);
    }
    void click(std::int32_t column, std::int32_t row) {
        tools->press({{column, row}, true});
        tools->release({{column, row}, true});
    }
    void drag(TileIndex from, TileIndex to) {
        tools->press({from, true});
        tools->move({to, true});
        tools->release({to, true});
    }

    TestGlContext gl;
    TempStartDirectory start;
    TileMap map;
    Script script;
    MapViewState view;
    TextureOwner textures;
    std::unique_ptr<MapDocument> document;
    std::unique_ptr<ToolManager> tools;
};

bool wholeLayer(const Editor& editor, const char* name, std::uint32_t layer) {
    return std::string(editor.map.cell(layer, 0, 0)->name) == name &&
           std::string(editor.map.cell(layer, kSize - 1, kSize - 1)->name) == name;
}

// A 255 x 255 clip of all three layers, two images in a checkerboard.
MapClip fullClip() {
    MapClip clip;
    clip.columns = clip.rows = kSize;
    clip.names = {kRed, kGreen};
    for (auto& cells : clip.cells)
        for (std::int32_t i = 0; i < kSize * kSize; ++i)
            cells.push_back(1 + static_cast<std::uint32_t>(i % 2));
    return clip;
}

// One gesture measured (gesture) or its undo (undo), the other paused.
template <typename Gesture>
void gestureAndUndo(benchmark::State& state, Editor& editor, Gesture gesture, bool measureUndo,
                    const char* name, std::uint32_t layer) {
    for (auto _ : state) {
        if (measureUndo)
            state.PauseTiming();
        gesture();
        if (measureUndo)
            state.ResumeTiming();
        else
            state.PauseTiming();
        if (!wholeLayer(editor, name, layer)) {
            state.SkipWithError("the gesture did not change the whole layer");
            break;
        }
        editor.document->undo();
        if (!measureUndo)
            state.ResumeTiming();
    }
}

Editor& editor() {
    static Editor instance;
    return instance;
}

void BM_FillWholeLayer(benchmark::State& state) {
    Editor& e = editor();
    e.tools->setMode(BrushMode::Fill);
    gestureAndUndo(state, e, [&] { e.click(100, 100); }, state.range(0) != 0, kRed, 1);
}
BENCHMARK(BM_FillWholeLayer)->ArgName("undo")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Rectangle255(benchmark::State& state) {
    Editor& e = editor();
    e.tools->setMode(BrushMode::Rectangle);
    gestureAndUndo(state, e, [&] { e.drag({0, 0}, {kSize - 1, kSize - 1}); },
                   state.range(0) != 0, kRed, 1);
}
BENCHMARK(BM_Rectangle255)->ArgName("undo")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PasteStamp255(benchmark::State& state) {
    Editor& e = editor();
    if (e.tools->holdStamp(fullClip()).size() != 0) {
        state.SkipWithError("the stamp's images could not be read");
        return;
    }
    gestureAndUndo(state, e, [&] { e.click(0, 0); }, state.range(0) != 0, kRed, 2);
    e.tools->dropStamp();
}
BENCHMARK(BM_PasteStamp255)->ArgName("undo")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
