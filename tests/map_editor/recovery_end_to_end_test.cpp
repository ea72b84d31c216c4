// The built map_editor killed with SIGKILL after painting, and started again:
// it offers the recovery snapshot, Restore brings the painted cells back as
// unsaved changes, and Save writes them to the map file. Real X input
// (xdotool) on a display of its own; every step waits for its effect.

#include <gtest/gtest.h>

#include <QProcess>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "editor_process.h"
#include "foundation/image_files.h"
#include "map_editor_lib/recovery.h"
#include "test_support.h"
#include "tilemap/map_file.h"
#include "tilemap/tile_map.h"
#include "x_input.h"

namespace fs = std::filesystem;
using namespace editor_process;
using namespace x_input;

using MapEditorRecovery = EndToEndTest;

namespace {

// The snapshot files in recovery/.
std::vector<fs::path> snapshots(const fs::path& start) {
    std::vector<fs::path> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(start / "recovery", error))
        if (entry.path().extension() == ".snapshot")
            found.push_back(entry.path());
    return found;
}

constexpr char kPainted[] = "teif\\terrain\\4_0.teif";

// The columns of a map's top row that hold kPainted in layer 0.
std::set<std::uint32_t> columnsWithPainted(const std::vector<std::uint8_t>& file) {
    std::set<std::uint32_t> columns;
    MapFileDescription map;
    if (!parseMapFile(file, map))
        return columns;
    for (const MapFileRecord& record : map.records)
        if (record.layer == 0 && record.name == kPainted)
            for (const TilePos& cell : map.cellsOf(record))
                if (cell.y == 0)
                    columns.insert(cell.x);
    return columns;
}

// The columns of the top row a snapshot holds painted with kPainted that
// the demo map (original) does not.
std::set<std::uint32_t> paintedColumns(const fs::path& snapshot,
                                       const std::vector<std::uint8_t>& original) {
    RecoverySnapshot read;
    const Result decoded = decodeSnapshot(readBytes(snapshot.string()), read);
    EXPECT_TRUE(decoded) << snapshot << ": " << decoded.reason();
    std::set<std::uint32_t> columns = columnsWithPainted(read.mapFile);
    for (std::uint32_t column : columnsWithPainted(original))
        columns.erase(column);
    return columns;
}

} // namespace

TEST_F(MapEditorRecovery, PaintedCellsSurviveAKilledEditorThroughRestoreAndSave) {

    {
        Editor first(start.path());
        ASSERT_TRUE(first.process().waitForStarted(10000));
        const std::string main = waitForWindow("^Tolm Engine 2.1$");
        ASSERT_FALSE(main.empty()) << "the main window did not come up";
        focus(main);
        keys({"ctrl+n"});
        const std::string newMap = waitForWindow("^New TEMF$");
        ASSERT_FALSE(newMap.empty()) << "Ctrl+N opened no new-map dialog";
        focus(newMap);
        keys({"Return"}); // 32 x 32
        ASSERT_FALSE(waitForWindow("^Tolm  Editor 2.1$").empty()) << "no new map";

        ASSERT_NO_FATAL_FAILURE(pickTerrainTile(main));

        focus(main);
        click(main, 16, 60); // column 0, row 0
        click(main, 56, 60); // column 1, row 0
        ASSERT_FALSE(waitForWindow("^Tolm  Editor 2\\.1 \\*$").empty())
            << "the title did not mark the unsaved changes";
        ASSERT_TRUE(
            waitFor([&] { return snapshots(start.path()).size() == 1; }, "the recovery snapshot"));
        first.process().kill(); // SIGKILL: no chance to clean up
        ASSERT_TRUE(first.process().waitForFinished(10000));
        EXPECT_EQ(first.process().exitStatus(), QProcess::CrashExit);
    }
    ASSERT_EQ(snapshots(start.path()).size(), 1u);
    ASSERT_FALSE(fs::exists(start.path() / "temf" / "rescued.temf"));

    Editor second(start.path());
    ASSERT_TRUE(second.process().waitForStarted(10000));
    const std::string question = waitForWindow("^Recovery$");
    ASSERT_FALSE(question.empty()) << "no question about the snapshot";
    focus(question);
    keys({"Return"}); // Restore, the default
    const std::string main = waitForWindow("^Tolm  Editor 2\\.1 \\*$");
    ASSERT_FALSE(main.empty()) << "the restored map is not shown as unsaved";
    focus(main);
    keys({"ctrl+s"}); // untitled: Save As
    const std::string saveAs = waitForWindow("^Save As$");
    ASSERT_FALSE(saveAs.empty()) << "Ctrl+S opened no Save As dialog";
    focus(saveAs);
    xdotool({"type", "--delay", "30", "rescued.temf"});
    keys({"Return"});
    ASSERT_FALSE(waitForWindow("^Tolm Editor 2\\.1 -- rescued\\.temf$").empty())
        << "the title naming the saved map, without a change mark";
    ASSERT_TRUE(
        waitFor([&] { return snapshots(start.path()).empty(); }, "Save to remove the snapshot"));
    focus(main);
    keys({"Escape"});
    ASSERT_TRUE(waitFor([&] { return second.process().state() == QProcess::NotRunning; },
                        "the editor to end on Escape"));
    EXPECT_EQ(second.process().exitCode(), 0);

    TileMap map;
    ASSERT_TRUE(map.load(start.root(), "rescued.temf", kMapEditorLoading)) << "no map written";
    for (std::uint32_t column : {0u, 1u})
        EXPECT_STREQ(map.cell(0, column, 0)->name, "teif\\terrain\\0_0.bmp") << column;
    EXPECT_STREQ(map.cell(0, 2, 0)->name, kNullBrushName);
}

// Two editors on the demo map, each painting its own cells: neither's
// snapshot is offered to, or removed by, the other; a save in one leaves the
// other's; after kill -9 of both, each snapshot holds its own editor's work,
// and one of them comes back (under the map's name only when the map on
// disk is the one its edits started from).
TEST_F(MapEditorRecovery, TwoEditorsOnOneMapEachKeepTheirOwnWork) {
    const QString title = "^Tolm Editor 2\\.1 -- demo\\.temf$";
    const QString changedTitle = "^Tolm Editor 2\\.1 -- demo\\.temf \\*$";
    const std::vector<std::uint8_t> original =
        readBytes((start.path() / "temf/demo.temf").string());

    Editor first(start.path(), {"demo.temf"});
    ASSERT_TRUE(first.process().waitForStarted(10000));
    const qint64 firstId = first.process().processId();
    const std::string firstMain = waitForWindow(title, firstId);
    ASSERT_FALSE(firstMain.empty()) << "the first editor did not open the map";
    ASSERT_NO_FATAL_FAILURE(pickTerrainTile(firstMain, 4, firstId));
    click(firstMain, 16, 60); // column 0
    ASSERT_FALSE(waitForWindow(changedTitle, firstId).empty()) << "no change in the first editor";
    ASSERT_TRUE(waitFor([&] { return snapshots(start.path()).size() == 1; }, "its snapshot"));
    const fs::path firstSnapshot = snapshots(start.path())[0];

    // The second: a warning that the map is open in the first, and no
    // question about the first one's live snapshot.
    Editor second(start.path(), {"demo.temf"});
    ASSERT_TRUE(second.process().waitForStarted(10000));
    const qint64 secondId = second.process().processId();
    const std::string warning = waitForWindow("^map_editor$", secondId);
    ASSERT_FALSE(warning.empty()) << "no warning that the map is open in another editor";
    EXPECT_TRUE(visibleWindow("^Recovery$").empty()) << "a live editor's snapshot was offered";
    focus(warning);
    keys({"Return"});
    const std::string secondMain = waitForWindow(title, secondId);
    ASSERT_FALSE(secondMain.empty()) << "the second editor did not open the map";
    xdotool({"windowmove", QString::fromStdString(secondMain), "440", "360"});
    ASSERT_NO_FATAL_FAILURE(pickTerrainTile(secondMain, 4, secondId));
    click(secondMain, 96, 60); // column 2
    ASSERT_FALSE(waitForWindow(changedTitle, secondId).empty()) << "no change in the second";
    ASSERT_TRUE(waitFor([&] { return snapshots(start.path()).size() == 2; }, "two snapshots"));
    EXPECT_EQ(paintedColumns(firstSnapshot, original), (std::set<std::uint32_t>{0}));

    // Ctrl+S in the first removes its own snapshot only.
    focus(firstMain);
    keys({"ctrl+s"});
    ASSERT_FALSE(waitForWindow(title, firstId).empty()) << "the first editor did not save";
    ASSERT_TRUE(waitFor([&] { return snapshots(start.path()).size() == 1; }, "one snapshot left"));
    const fs::path secondSnapshot = snapshots(start.path())[0];
    EXPECT_NE(secondSnapshot, firstSnapshot);
    EXPECT_EQ(paintedColumns(secondSnapshot, original), (std::set<std::uint32_t>{2}));
    EXPECT_FALSE(visibleWindowOf(secondId, changedTitle).empty());

    // More work in the first, then both killed: each snapshot keeps its own.
    click(firstMain, 56, 60); // column 1
    ASSERT_TRUE(waitFor([&] { return snapshots(start.path()).size() == 2; }, "the new snapshot"));
    for (Editor* editor : {&second, &first}) {
        editor->process().kill();
        ASSERT_TRUE(editor->process().waitForFinished(10000));
    }
    ASSERT_EQ(snapshots(start.path()).size(), 2u);
    EXPECT_EQ(paintedColumns(secondSnapshot, original), (std::set<std::uint32_t>{2}));
    EXPECT_EQ(paintedColumns(firstSnapshot, original), (std::set<std::uint32_t>{0, 1}));
    const std::vector<std::uint8_t> saved = readBytes((start.path() / "temf/demo.temf").string());
    EXPECT_NE(saved, original);

    // A third editor offers them; the first in name order is restored.
    Editor third(start.path());
    ASSERT_TRUE(third.process().waitForStarted(10000));
    const std::string question = waitForWindow("^Recovery$", third.process().processId());
    ASSERT_FALSE(question.empty()) << "no question about the snapshots";
    const bool firstComesFirst = firstSnapshot.filename() < secondSnapshot.filename();
    focus(question);
    keys({"Return"}); // Restore
    // The first editor's edits started from the map it saved: its name is
    // kept. The second's started from the map before that save: untitled.
    const QString restoredTitle =
        firstComesFirst ? changedTitle : QString("^Tolm  Editor 2\\.1 \\*$");
    ASSERT_FALSE(waitForWindow(restoredTitle, third.process().processId()).empty())
        << "restored with the wrong title";
    EXPECT_TRUE(fs::exists(firstComesFirst ? secondSnapshot : firstSnapshot)) << "left for later";
    EXPECT_EQ(readBytes((start.path() / "temf/demo.temf").string()), saved);
}
