// The built map_editor killed with SIGKILL after painting, and started again:
// it offers the recovery snapshot, Restore brings the painted cells back as
// unsaved changes, and Save writes them to the map file. Real X input
// (xdotool) on a display of its own; every step waits for its effect.

#include <gtest/gtest.h>

#include <QProcess>

#include <filesystem>
#include <string>

#include "editor_process.h"
#include "foundation/image_files.h"
#include "test_support.h"
#include "tilemap/tile_map.h"
#include "x_input.h"

namespace fs = std::filesystem;
using namespace editor_process;
using namespace x_input;

using MapEditorRecovery = EndToEndTest;

TEST_F(MapEditorRecovery, PaintedCellsSurviveAKilledEditorThroughRestoreAndSave) {
    const fs::path snapshot = start.path() / "recovery" / "untitled.snapshot";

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
        ASSERT_TRUE(waitFor([&] { return fs::exists(snapshot); }, "the recovery snapshot"));
        first.process().kill(); // SIGKILL: no chance to clean up
        ASSERT_TRUE(first.process().waitForFinished(10000));
        EXPECT_EQ(first.process().exitStatus(), QProcess::CrashExit);
    }
    ASSERT_TRUE(fs::exists(snapshot));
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
    ASSERT_TRUE(waitFor([&] { return !fs::exists(snapshot); }, "Save to remove the snapshot"));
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
