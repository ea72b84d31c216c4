// The map editor's history and recovery on the largest map (255 x 255):
// undo and redo of a stroke over every cell of one layer; what recording a
// stroke, and pushing it onto the undo stack, adds to painting with the 5x5
// brush (a single block and a drag of eight dabs; plain and recorded strokes
// alternate, the median ratio is reported); and the part of a recovery snapshot taken
// on the main thread (the map's bytes) against the worker's part (encoding
// and writing).
//   build-release/bench/map_editor/history_bench

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QUndoStack>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "alternating.h"
#include "foundation/utilities.h"
#include "map_editor_lib/edit_history.h"
#include "map_editor_lib/recovery.h"
#include "test_support.h"
#include "tilemap/tile_map.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kSize = kMaxMapSize;
constexpr int kImages = 64;

struct World {
    TempStartDirectory start;
    // Brushes of every layer's list, made in memory (a name and a cell's
    // size, no pixels): nothing here draws, and the bench also runs under an
    // instruction profiler that cannot follow the confined file opens.
    std::vector<Image*> load(TileMap& map) {
        std::vector<Image*> brushes;
        for (std::uint32_t layer = 0; layer < kLayerCount; ++layer)
            for (int i = 0; i < kImages; ++i) {
                Image image;
                copyName(image.name, kPathSize,
                         ("teif\\bench\\t" + std::to_string(i) + ".bmp").c_str());
                image.frameWidth = image.frameHeight = kTileSize;
                image.pixelWidth = image.pixelHeight = kTileSize;
                map.layerImages[layer].append(image);
                brushes.push_back(&map.layerImages[layer].tail->image);
            }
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

// Painting with the 5x5 brush on the largest map, as strokes: button down,
// `dabs` dabs each one cell right of the last (a drag paints the brush on
// every cell of its line), button up. Each stroke takes the next brush, so
// its first dab changes all 25 cells and every further dab five.
//   Kept::nothing  recording off: the cells painted, nothing else
//   Kept::record   the map records the stroke's cells
//   Kept::step     ... and the stroke is pushed onto the undo stack as the
//                  editor does it (the stack at its limit of steps deletes
//                  its oldest step with every push)
enum class Kept { nothing, record, step };

struct Painter {
    TileMap map;
    std::vector<Image*> brushes;
    QUndoStack stack;
    std::mt19937 random{7};
    std::size_t next = 0;
    QString line; // the player line the steps put back
    std::int64_t players = 0;

    Painter() {
        map.create(kSize, kSize);
        brushes = world().load(map);
        map.currentLayer = 0;
        stack.setUndoLimit(kHistorySteps);
    }

    void stroke(int dabs, Kept kept) {
        const int column = static_cast<int>(random() % (kSize - 4 - dabs));
        const int row = static_cast<int>(random() % (kSize - 4));
        map.brushImage = brushes[next++ % brushes.size()];
        const QString before = line;
        if (kept != Kept::nothing)
            map.startRecording();
        std::int32_t count = 0;
        for (int dab = 0; dab < dabs; ++dab)
            for (int i = 0; i < 5; ++i)
                for (int j = 0; j < 5; ++j)
                    count = map.paintTile(column + dab + i, row + j).value_or(count);
        players += count;
        if (kept == Kept::nothing)
            return;
        CellChanges changes = map.finishRecording();
        if (kept == Kept::record) {
            benchmark::DoNotOptimize(changes);
            return;
        }
        if (!changes.empty())
            stack.push(new StrokeCommand(map, std::move(changes), before, line,
                                         [this](const QString& shown) { line = shown; }));
    }
};

// Separate functions, so that an instruction profile (callgrind) gives each
// kind's cost as its inclusive count.
[[gnu::noinline]] void paintStrokes(Painter& painter, int strokes, int dabs) {
    for (int i = 0; i < strokes; ++i)
        painter.stroke(dabs, Kept::nothing);
}
[[gnu::noinline]] void recordStrokes(Painter& painter, int strokes, int dabs) {
    for (int i = 0; i < strokes; ++i)
        painter.stroke(dabs, Kept::record);
}
[[gnu::noinline]] void pushStrokes(Painter& painter, int strokes, int dabs) {
    for (int i = 0; i < strokes; ++i)
        painter.stroke(dabs, Kept::step);
}

// Rounds of the same number of strokes with recording off and on
// (alternating.h). Arguments: dabs per stroke, what is kept (1: the record,
// 2: the step).
void BM_StrokeRecordingOverPlain(benchmark::State& state) {
    const int dabs = static_cast<int>(state.range(0));
    const Kept kept = state.range(1) == 1 ? Kept::record : Kept::step;
    Painter plain;
    Painter recorded;
    constexpr int kStrokes = 40;
    alternating::reportMedianRatio(
        state, [&] { paintStrokes(plain, kStrokes, dabs); },
        [&] {
            if (kept == Kept::record)
                recordStrokes(recorded, kStrokes, dabs);
            else
                pushStrokes(recorded, kStrokes, dabs);
        });
}
BENCHMARK(BM_StrokeRecordingOverPlain)
    ->ArgNames({"dabs", "kept"})
    ->Args({1, 1})
    ->Args({1, 2})
    ->Args({8, 1})
    ->Args({8, 2})
    ->Unit(benchmark::kMillisecond);

// For an instruction profile: the same strokes of each kind, once, outside
// the benchmark library (history_bench --instructions DABS, run by
// bench/map_editor/stroke_instructions.sh).
void countInstructions(int dabs) {
    Painter plain;
    Painter recorded;
    Painter pushed;
    constexpr int kStrokes = 400; // past the stack's limit of steps
    paintStrokes(plain, kStrokes, dabs);
    recordStrokes(recorded, kStrokes, dabs);
    pushStrokes(pushed, kStrokes, dabs);
    std::printf("%d strokes of %d dabs: steps kept %d\n", kStrokes, dabs, pushed.stack.count());
}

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
    RecoveryStore store(world().start.root(), kMapEditorProgram, maxSnapshotBytes());
    for (auto _ : state) {
        const Result written = store.write(encodeSnapshot(snapshot));
        if (!written)
            state.SkipWithError(written.reason().c_str());
    }
}
BENCHMARK(BM_SnapshotWorkerPart)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--instructions") {
        countInstructions(std::max(1, std::atoi(argv[2])));
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
