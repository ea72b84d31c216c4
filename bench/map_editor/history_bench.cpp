// The map editor's history and recovery on the largest map (255 x 255):
// undo and redo of a stroke over every cell of one layer; what recording a
// stroke adds to painting a 5x5 block (plain and recorded blocks alternate,
// the median ratio is reported); and the part of a recovery snapshot taken
// on the main thread (the map's bytes) against the worker's part (encoding
// and writing).
//   build-release/bench/map_editor/history_bench

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QUndoStack>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "map_editor_lib/edit_history.h"
#include "map_editor_lib/recovery.h"
#include "test_support.h"
#include "tilemap/tile_map.h"
#include "foundation/utilities.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kSize = kMaxMapSize;
constexpr int kImages = 64;

struct World {
    TempStartDirectory start;
    std::vector<std::string> names;
    World() {
        for (int i = 0; i < kImages; ++i) {
            names.push_back("teif\\bench\\t" + std::to_string(i) + ".bmp");
            writeSolidBitmap(start.file("teif/bench/t" + std::to_string(i) + ".bmp"), 32, 32,
                             {static_cast<std::uint8_t>(i * 4), 0, 0});
        }
    }
    // Brushes of every layer's list.
    std::vector<Image*> load(TileMap& map) {
        std::vector<Image*> brushes;
        for (std::uint32_t layer = 0; layer < kLayerCount; ++layer)
            for (const std::string& name : names)
                if (map.selectBrushImage(start.root(), name.c_str(), layer, kMapEditorLoading))
                    brushes.push_back(map.brushImage);
        return brushes;
    }
};

World& world() {
    static World instance;
    return instance;
}

void paintLayer(TileMap& map) {
    for (std::uint32_t column = 0; column < kSize; ++column)
        for (std::uint32_t row = 0; row < kSize; ++row)
            map.paintTile(static_cast<int>(column), static_cast<int>(row));
}

// Undo (or redo) of a stroke that changed every cell of layer 1.
void fullLayer(benchmark::State& state, bool undo) {
    TileMap map;
    map.create(kSize, kSize);
    const std::vector<Image*> brushes = world().load(map);
    map.currentLayer = 1;
    map.brushImage = brushes[kImages + 1];
    map.startRecording();
    paintLayer(map);
    const CellChanges stroke = map.finishRecording();
    if (stroke.size() != std::size_t(kSize) * kSize)
        state.SkipWithError("the stroke did not change every cell");
    for (auto _ : state) {
        if (!undo) {
            state.PauseTiming();
            map.undoChanges(stroke);
            state.ResumeTiming();
            map.redoChanges(stroke);
        } else {
            map.undoChanges(stroke);
            state.PauseTiming();
            map.redoChanges(stroke);
            state.ResumeTiming();
        }
    }
    state.counters["cells"] = static_cast<double>(stroke.size());
    state.counters["record_bytes"] = static_cast<double>(stroke.bytes());
}

void BM_UndoFullLayerStroke(benchmark::State& state) {
    fullLayer(state, true);
}
BENCHMARK(BM_UndoFullLayerStroke)->Unit(benchmark::kMillisecond);

void BM_RedoFullLayerStroke(benchmark::State& state) {
    fullLayer(state, false);
}
BENCHMARK(BM_RedoFullLayerStroke)->Unit(benchmark::kMillisecond);

// Each round paints the same number of 5x5 blocks plainly and as recorded
// strokes pushed on the editor's undo stack, in alternating order, each block
// with another brush so that every cell changes. Reports the median of
// recorded time / plain time.
void paint5x5(benchmark::State& state, bool pushed) {
    TileMap map;
    map.create(kSize, kSize);
    const std::vector<Image*> brushes = world().load(map);
    map.currentLayer = 0;
    QUndoStack stack;
    stack.setUndoLimit(kHistorySteps);
    std::mt19937 random(7);
    std::size_t next = 0;
    const auto block = [&](bool recorded) {
        const int column = static_cast<int>(random() % (kSize - 4));
        const int row = static_cast<int>(random() % (kSize - 4));
        map.brushImage = brushes[next++ % brushes.size()];
        if (recorded)
            map.startRecording();
        std::int32_t players = 0;
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 5; ++j)
                players += map.paintTile(column + i, row + j).value_or(0);
        benchmark::DoNotOptimize(players);
        if (recorded && pushed)
            stack.push(new StrokeCommand(map, map.finishRecording(), {}, {}, {}));
        else if (recorded)
            benchmark::DoNotOptimize(map.finishRecording());
    };
    constexpr int kBlocks = 50;
    std::vector<double> ratios;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        double seconds[2] = {};
        const bool recordedFirst = ratios.size() % 2 == 1;
        for (int pass = 0; pass < 2; ++pass) {
            const bool recorded = (pass == 0) == recordedFirst;
            const auto begin = Clock::now();
            for (int i = 0; i < kBlocks; ++i)
                block(recorded);
            seconds[recorded ? 1 : 0] = std::chrono::duration<double>(Clock::now() - begin).count();
        }
        ratios.push_back(seconds[1] / seconds[0]);
    }
    std::sort(ratios.begin(), ratios.end());
    state.counters["median_recorded_over_plain"] = ratios[ratios.size() / 2];
}

// The tile map's recording alone.
void BM_Paint5x5RecordedAgainstPlain(benchmark::State& state) {
    paint5x5(state, false);
}
BENCHMARK(BM_Paint5x5RecordedAgainstPlain)->Unit(benchmark::kMillisecond);

// Recording and the step pushed on the undo stack (at its limit of steps,
// the oldest step is deleted with every push).
void BM_Paint5x5RecordedAndPushedAgainstPlain(benchmark::State& state) {
    paint5x5(state, true);
}
BENCHMARK(BM_Paint5x5RecordedAndPushedAgainstPlain)->Unit(benchmark::kMillisecond);

// The largest map, all three layers painted from every image.
TileMap& largestMap() {
    static TileMap map;
    if (!map.loaded) {
        map.create(kSize, kSize);
        const std::vector<Image*> brushes = world().load(map);
        std::mt19937 random(11);
        for (std::uint32_t layer = 0; layer < kLayerCount; ++layer) {
            map.currentLayer = layer;
            for (std::uint32_t column = 0; column < kSize; ++column)
                for (std::uint32_t row = 0; row < kSize; ++row) {
                    map.brushImage = brushes[random() % brushes.size()];
                    map.paintTile(static_cast<int>(column), static_cast<int>(row));
                }
        }
    }
    return map;
}

// What the main thread does for a snapshot: the map's bytes.
void BM_SnapshotMainThreadPart(benchmark::State& state) {
    TileMap& map = largestMap();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::vector<std::uint8_t> file = map.fileBytes();
        bytes = file.size();
        benchmark::DoNotOptimize(file.data());
    }
    state.counters["map_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SnapshotMainThreadPart)->Unit(benchmark::kMillisecond);

// The worker's part: encoding and the atomic write.
void BM_SnapshotWorkerPart(benchmark::State& state) {
    RecoverySnapshot snapshot;
    snapshot.hasMap = true;
    snapshot.mapName = "largest.temf";
    snapshot.mapFile = largestMap().fileBytes();
    snapshot.scriptText = std::string(20000, 'x');
    for (auto _ : state) {
        const Result written =
            writeSnapshot(world().start.root(), "largest.temf.snapshot", encodeSnapshot(snapshot));
        if (!written)
            state.SkipWithError(written.reason().c_str());
    }
}
BENCHMARK(BM_SnapshotWorkerPart)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
