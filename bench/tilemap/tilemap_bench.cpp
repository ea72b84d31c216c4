// Tile map speed: save, load, characterNumber, render and the palette folder
// load on a 255 x 255 map whose three layers are painted from 1,000 images.
//
// Run under a display (xvfb-run -a) so that textures are really created and
// quads really drawn; without one the GL calls do nothing and only the
// model's own work is measured.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "foundation/content_root.h"
#include "gl_context.h"
#include "tilemap/image_folders.h"
#include "tilemap/map_view_state.h"
#include "tilemap_gl/map_textures.h"
#include "test_support.h"
#include "tilemap/tile_map.h"
#include "foundation/utilities.h"
#include "foundation_gl/view_state.h"

namespace fs = std::filesystem;

namespace {

constexpr int kImages = 1000;
constexpr std::uint32_t kSize = 255;

std::vector<std::uint8_t> bitmap32(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return bitmapBytes(32, 32, [=](std::uint32_t, std::uint32_t) { return Rgb{r, g, b}; });
}

std::string imageName(int i) {
    return "teif\\bench\\tile" + std::to_string(i) + ".bmp";
}

// One start directory with the images, the maps and a palette folder for
// the whole run; a GL context when a display is there.
struct BenchWorld {
    fs::path root;
    ContentRoot content;
    std::unique_ptr<TestGlContext> gl;
    std::unique_ptr<TextureOwner> textures;

    BenchWorld() {
        root = fs::temp_directory_path() / ("tolm-tilemap-bench-" + std::to_string(::getpid()));
        fs::create_directories(root / "temf");
        content = ContentRoot(root.c_str());
        if (std::getenv("DISPLAY") != nullptr) {
            gl = std::make_unique<TestGlContext>(640, 480);
            if (!gl->valid())
                gl.reset();
            else
                textures = std::make_unique<TextureOwner>();
        }
        for (int i = 0; i < kImages; ++i)
            writeBytes((root / toNativePath(imageName(i).c_str())).string(),
                       bitmap32(std::uint8_t(i), std::uint8_t(i >> 8), 128));
        for (int column = 0; column < 32; ++column)
            for (int row = 0; row < 32; ++row)
                writeBytes((root / "teif" / "palette" /
                            (std::to_string(column) + "_" + std::to_string(row) + ".bmp"))
                               .string(),
                           bitmap32(std::uint8_t(column * 8), std::uint8_t(row * 8), 0));
    }
    ~BenchWorld() {
        std::error_code error;
        fs::remove_all(root, error);
    }
};

BenchWorld& world() {
    static BenchWorld instance;
    return instance;
}

// What the editor does after loading with its view's context current.
void uploadWhenDrawing(TileMap& map) {
    if (world().textures)
        uploadTextures(map, *world().textures, kMapEditorLoading);
}

// Every cell of every layer painted; each layer's list holds the 1,000 images,
// spread over the layer in a shuffled order so that names repeat far apart.
void paintFullMap(TileMap& map, std::uint32_t width, std::uint32_t height) {
    map.create(width, height);
    std::vector<Image*> images[kLayerCount];
    for (std::uint32_t layer = 0; layer < kLayerCount; ++layer)
        for (int i = 0; i < kImages; ++i) {
            map.selectBrushImage(world().content, imageName(i).c_str(), layer, kMapEditorLoading);
            images[layer].push_back(map.brushImage);
        }
    uploadWhenDrawing(map);
    std::mt19937 random(21);
    for (std::uint32_t layer = 0; layer < kLayerCount; ++layer) {
        map.currentLayer = layer;
        for (std::uint32_t column = 0; column < width; ++column)
            for (std::uint32_t row = 0; row < height; ++row) {
                map.brushImage = images[layer][random() % kImages];
                map.paintTile(static_cast<std::int32_t>(column), static_cast<std::int32_t>(row));
            }
    }
}

TileMap& fullMap() {
    world();
    static TileMap map;
    if (!map.loaded)
        paintFullMap(map, kSize, kSize);
    return map;
}

void BM_Save(benchmark::State& state) {
    TileMap& map = fullMap();
    for (auto _ : state)
        benchmark::DoNotOptimize(map.save(world().content, "bench.temf"));
    state.counters["bytes"] = double(fs::file_size(world().root / "temf" / "bench.temf"));
}
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond);

void BM_Load(benchmark::State& state) {
    fullMap().save(world().content, "load.temf");
    TileMap map;
    const bool replacing = state.range(0) != 0;
    for (auto _ : state) {
        if (!replacing) {
            state.PauseTiming();
            map.unload();
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(map.load(world().content, "load.temf", kMapEditorLoading));
        uploadWhenDrawing(map);
    }
    state.counters["images"] =
        map.layerImages[0].count + map.layerImages[1].count + map.layerImages[2].count;
    state.counters["gl"] = world().gl ? 1 : 0;
}
// Argument 1: the load replaces a loaded map of the same size (its 3,000
// textures deleted first), as a second load in the editor does.
BENCHMARK(BM_Load)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_CharacterNumberLastCell(benchmark::State& state) {
    TileMap& map = fullMap();
    for (auto _ : state)
        benchmark::DoNotOptimize(map.characterNumber(kSize - 1, kSize - 1));
}
BENCHMARK(BM_CharacterNumberLastCell)->Unit(benchmark::kMicrosecond);

// The last cell holds an image that appears nowhere before it: every cell of
// the layer is a name to collect.
void BM_CharacterNumberLastCellNewImage(benchmark::State& state) {
    TileMap& map = fullMap();
    Image* before = map.cell(1, kSize - 1, kSize - 1);
    map.currentLayer = 1;
    map.selectBrushImage(world().content, imageName(kImages - 1).c_str(), 0,
                         kMapEditorLoading); // layer 0's copy: a new image in layer 1
    map.paintTile(kSize - 1, kSize - 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(map.characterNumber(kSize - 1, kSize - 1));
    map.brushImage = before;
    map.paintTile(kSize - 1, kSize - 1);
}
BENCHMARK(BM_CharacterNumberLastCellNewImage)->Unit(benchmark::kMicrosecond);

void BM_Render(benchmark::State& state) {
    world();
    TileMap map;
    const auto width = static_cast<std::uint32_t>(state.range(0));
    const auto height = static_cast<std::uint32_t>(state.range(1));
    paintFullMap(map, width, height);
    // The middle of the map, on the grid (20 x 15 cells per layer), or off
    // it by a few units (21 x 16) when the third argument is 1.
    const std::uint32_t offset = state.range(2) != 0 ? 5 : 0;
    MapViewState view;
    view.viewWidth = kMapViewWidth;
    view.viewHeight = kMapViewHeight;
    view.cameraX = ((map.worldWidth - view.viewWidth) / 2 & ~31u) + offset;
    view.cameraY = ((map.worldHeight - view.viewHeight) / 2 & ~31u) + offset;
    for (auto _ : state) {
        if (world().gl)
            world().gl->clear();
        renderMap(map, view, g_clock.read());
        if (world().gl)
            world().gl->rgba(0, 0); // waits until the frame is drawn
    }
    state.counters["gl"] = world().gl ? 1 : 0;
}
BENCHMARK(BM_Render)
    ->Args({20, 15, 0})
    ->Args({255, 255, 0})
    ->Args({255, 255, 1})
    ->Unit(benchmark::kMicrosecond);

void BM_LoadPaletteFolder(benchmark::State& state) {
    world();
    TileMap palette;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            loadPaletteFolder(world().content, palette, "palette", kMapEditorLoading));
        uploadWhenDrawing(palette);
    }
    state.counters["images"] = palette.layerImages[0].count;
}
BENCHMARK(BM_LoadPaletteFolder)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
