// Folder mode speed: Load Dir of a folder holding 1,024 bitmaps of 32 x 32
// (one per cell of the 32 x 32 grid), Save Dir of all of them, and one pass
// of the render loop's model work with the whole grid in view (drawing every
// cell, then the pane's values going into the selected image).
// Single-file mode: one pass of the real window (HandlerWindow::runPass) on
// a 256 x 256 .teif, the whole texture shown and then zoomed in.
//
// Under a display (xvfb-run -a) textures are really made and quads really
// drawn by the software rasteriser; without one (DISPLAY unset) the GL calls
// do nothing and only the programs' own work is measured.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QTest>
#include <QUndoStack>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "foundation/byte_io.h"
#include "foundation/content_root.h"
#include "image_handler_core/slice_grid.h"
#include "image_handler_gui/editor_pane.h"
#include "image_handler_gui/frame_model.h"
#include "image_handler_gui/single_file_program.h"
#include "resources/image_handler_menu.h"
#include "image_handler_folder/folder_rules.h"
#include "gl_context.h"
#include "tilemap/image_folders.h"
#include "tilemap/map_view_state.h"
#include "tilemap_gl/map_textures.h"
#include "test_support.h"
#include "tilemap/tile_map.h"
#include "foundation/utilities.h"

namespace fs = std::filesystem;

namespace {

struct BenchWorld {
    fs::path root;
    ContentRoot content;
    std::unique_ptr<TestGlContext> gl;
    std::unique_ptr<TextureOwner> textures;

    BenchWorld() {
        root =
            fs::temp_directory_path() / ("tolm-image-handler-bench-" + std::to_string(::getpid()));
        content = ContentRoot(root.c_str());
        if (std::getenv("DISPLAY") != nullptr) {
            gl = std::make_unique<TestGlContext>(640, 480);
            if (!gl->valid())
                gl.reset();
            else
                textures = std::make_unique<TextureOwner>();
        }
        for (int column = 0; column < 32; ++column)
            for (int row = 0; row < 32; ++row)
                writeBytes((root / "teif" / "bench" /
                            (std::to_string(column) + "_" + std::to_string(row) + ".bmp"))
                               .string(),
                           bitmapBytes(32, 32, [=](std::uint32_t x, std::uint32_t y) {
                               return Rgb{std::uint8_t(column * 8), std::uint8_t(row * 8),
                                          std::uint8_t(x ^ y)};
                           }));
    }
    ~BenchWorld() {
        textures.reset();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

// User and system CPU seconds of the process so far.
std::pair<double, double> cpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return {seconds(usage.ru_utime), seconds(usage.ru_stime)};
}

BenchWorld& world() {
    static BenchWorld instance;
    return instance;
}

// Load Dir as the program does it: decode every image, then (with a
// context) make the textures, the images packed into shared ones.
void loadDir(TileMap& grid) {
    loadPaletteFolder(world().content, grid, "bench", kFolderImageHandlerLoading);
    if (world().textures)
        uploadPackedTextures(grid, *world().textures, kFolderImageHandlerLoading);
    grid.brushImage = &grid.nullBrush;
}

void BM_LoadDir(benchmark::State& state) {
    world();
    TileMap grid;
    for (auto _ : state)
        loadDir(grid);
    state.counters["images"] = grid.layerImages[0].count;
    state.counters["gl"] = world().gl ? 1 : 0;
}
BENCHMARK(BM_LoadDir)->Unit(benchmark::kMillisecond);

void BM_SaveDir(benchmark::State& state) {
    world();
    TileMap grid;
    loadDir(grid);
    std::size_t written = 0;
    saveFolder(world().content, grid);
    const bool fresh = state.range(0) == 1;
    const bool changed = state.range(0) == 0;
    std::int32_t round = 0;
    double user = 0.0, system = 0.0;
    for (auto _ : state) {
        if (changed) {
            // Every image differs from its file: all 1,024 are replaced.
            state.PauseTiming();
            ++round;
            for (ImageNode* node = grid.layerImages[0].head; node != nullptr;
                 node = node->next == grid.layerImages[0].head ? nullptr : node->next)
                node->image.id = round;
            state.ResumeTiming();
        }
        if (fresh) {
            // The first Save Dir of a folder of bitmaps: every .teif is new.
            state.PauseTiming();
            for (const auto& entry : fs::directory_iterator(world().root / "teif" / "bench"))
                if (entry.path().extension() == ".teif")
                    fs::remove(entry.path());
            state.ResumeTiming();
        }
        const auto before = cpuSeconds();
        benchmark::DoNotOptimize(saveFolder(world().content, grid, &written));
        const auto after = cpuSeconds();
        user += after.first - before.first;
        system += after.second - before.second;
    }
    state.counters["files"] = double(written);
    // Split of the CPU time: our code (user) and the kernel's file work (system).
    state.counters["user_ms"] = benchmark::Counter(user * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["sys_ms"] = benchmark::Counter(system * 1e3, benchmark::Counter::kAvgIterations);
}
// 0: every image changed, each file is replaced; 1: every file is new (the
// first Save Dir of a folder of bitmaps); 2: nothing changed since the last save.
BENCHMARK(BM_SaveDir)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_RenderPass(benchmark::State& state) {
    world();
    ensureGuiApplication();
    TileMap grid;
    loadDir(grid);
    // The whole 1024 x 1024 world in view: all 32 x 32 cells are drawn.
    MapViewState view;
    view.clientWidth = 640;
    view.clientHeight = 480;
    view.viewWidth = view.viewHeight = 1024;
    EditorPane pane(EditorPane::Mode::folder);
    grid.brushImage = grid.cell(0, 5, 5);
    pane.showImage(*grid.brushImage);
    const bool batched = state.range(0) == 1;
    MapBatch batch;
    for (auto _ : state) {
        if (world().gl)
            world().gl->clear();
        if (batched)
            batch.draw(grid, view, g_clock.read());
        else
            drawMapQuadByQuad(grid, view, g_clock.read());
        benchmark::DoNotOptimize(pane.commitEditor(*grid.brushImage));
        if (world().gl)
            world().gl->rgba(0, 0); // waits until the frame is drawn
    }
    state.counters["gl"] = world().gl ? 1 : 0;
}
// 0: one immediate-mode quad a cell (as drawn before batching); 1: the
// batches the program draws (vertex arrays; the images share a texture, so
// one draw call for the grid).
BENCHMARK(BM_RenderPass)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A pass of image_handler's window: set-up, the open image, the outline, the
// swap. Arg 0: the whole texture (as after Load Image); 1: zoomed in 4x
// about the middle, where the pixel grid is drawn too. Under callgrind,
// --toggle-collect='HandlerWindow::runPass()' counts the passes alone.
void BM_SingleFilePass(benchmark::State& state) {
    world();
    ensureGuiApplication();
    const std::string path = (world().root / "bench.teif").string();
    {
        ByteWriter w;
        for (std::uint32_t v : {0u, 0u})
            w.writeU32LE(v);
        w.writeU8(32);
        w.writeU8(32);
        w.writeU32LE(256);
        w.writeU32LE(256);
        w.writeU8(24);
        for (int i = 0; i < 4; ++i)
            w.writeI32LE(0);
        w.writeU32LE(8);
        for (int i = 0; i < 8; ++i)
            for (double v : {i / 8.0, 0.0, (i + 1) / 8.0, 1.0})
                w.writeF64LE(v);
        for (std::uint32_t p = 0; p < 256u * 256u; ++p)
            for (std::uint8_t b : {std::uint8_t(p), std::uint8_t(p >> 8), std::uint8_t(90),
                                   std::uint8_t(255)})
                w.writeU8(b);
        writeBytes(path, w.bytes());
    }
    HandlerWindow window(EditorPane::Mode::singleFile, image_handler_resources::kSingleFileMenu);
    SingleFileProgram program(window, world().content);
    window.show();
    for (int i = 0; i < 200 && !window.view().isExposed(); ++i)
        QTest::qWait(10);
    program.loadImageFile(path);
    if (state.range(0) == 1)
        for (int i = 0; i < 2; ++i)
            window.dispatch(image_handler_resources::kCommandZoomIn);
    for (auto _ : state)
        window.runPass();
    state.counters["exposed"] = window.view().isExposed() ? 1 : 0;
    window.view().makeCurrent();
    program.shutDown();
}
BENCHMARK(BM_SingleFilePass)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);


// A 512 x 512 .teif (the largest image the handler holds) with no frames,
// its pixels of one colour with blue b.
std::vector<std::uint8_t> sheetBytes(std::uint8_t blue) {
    ByteWriter w;
    for (std::uint32_t v : {0u, 0u})
        w.writeU32LE(v);
    w.writeU8(64);
    w.writeU8(64);
    w.writeU32LE(512);
    w.writeU32LE(512);
    w.writeU8(24);
    for (int i = 0; i < 4; ++i)
        w.writeI32LE(0);
    w.writeU32LE(0);
    for (std::uint32_t p = 0; p < 512u * 512u; ++p)
        for (std::uint8_t b : {blue, std::uint8_t(p), std::uint8_t(p >> 8), std::uint8_t(255)})
            w.writeU8(b);
    return w.bytes();
}

// Slice by Grid of a 512 x 512 sheet into 8 x 8 = 64 frames, as the dialog's
// OK does it: the cells' frames, then one step that adds them to the frame
// list (the pane's table rebuilt). Undone between iterations, untimed.
void BM_SliceSheet(benchmark::State& state) {
    world();
    ensureGuiApplication();
    const std::string path = (world().root / "sheet.teif").string();
    writeBytes(path, sheetBytes(7));
    HandlerWindow window(EditorPane::Mode::singleFile, image_handler_resources::kSingleFileMenu);
    SingleFileProgram program(window, world().content);
    window.show();
    program.loadImageFile(path);
    SliceGrid grid;
    grid.columns = 8;
    grid.rows = 8;
    grid.skipEmpty = state.range(0) == 1;
    const Image& image = program.image();
    for (auto _ : state) {
        const std::vector<Frame> frames =
            sliceFrames(grid, image.pixels, image.pixelWidth, image.pixelHeight);
        window.pane().frameModel().insertFrames(0, frames, "Slice by Grid");
        state.PauseTiming();
        window.undoStack().undo();
        state.ResumeTiming();
    }
    window.view().makeCurrent();
    program.shutDown();
}
BENCHMARK(BM_SliceSheet)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Reload of the open 512 x 512 image changed by another program (a new file
// renamed over it, nothing unsaved): from the rename to the pass that shows
// the new pixels (the file watch's quiet time of FileWatch::kSettleMs
// included). Needs a display.
void BM_ReloadChangedFile(benchmark::State& state) {
    world();
    ensureGuiApplication();
    const std::string path = (world().root / "reload.teif").string();
    writeBytes(path, sheetBytes(0));
    HandlerWindow window(EditorPane::Mode::singleFile, image_handler_resources::kSingleFileMenu);
    SingleFileProgram program(window, world().content);
    window.show();
    for (int i = 0; i < 200 && !window.view().isExposed(); ++i)
        QTest::qWait(10);
    program.loadImageFile(path);
    std::uint8_t blue = 0;
    for (auto _ : state) {
        blue = std::uint8_t(blue + 1);
        writeBytes(path + ".new", sheetBytes(blue));
        const auto start = std::chrono::steady_clock::now();
        fs::rename(path + ".new", path);
        while (program.image().pixels == nullptr || program.image().pixels[0] != blue)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        window.runPass();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    window.view().makeCurrent();
    program.shutDown();
}
BENCHMARK(BM_ReloadChangedFile)
    ->UseManualTime()
    ->Iterations(20)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
