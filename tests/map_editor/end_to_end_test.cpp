// The built map_editor as its own process in a copy of the demo content,
// driven with real X input (xdotool) under the test display: a new map, the
// palette, a pick, two painted cells, Ctrl+S through the Save As dialog,
// Escape. Then the written map is read back with the map library.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "image_files.h"
#include "test_support.h"
#include "tile_map.h"

namespace fs = std::filesystem;

namespace {

// Runs xdotool with arguments; its standard output, trimmed.
std::string xdotool(const QStringList& arguments, int timeoutMs = 10000) {
    QProcess process;
    process.start("xdotool", arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return QString::fromLocal8Bit(process.readAllStandardOutput())
        .trimmed()
        .section('\n', 0, 0)
        .toStdString();
}

// The id of the first window whose name matches pattern, waiting for it to appear.
std::string waitForWindow(const QString& pattern) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string id = xdotool({"search", "--onlyvisible", "--name", pattern});
        if (!id.empty())
            return id;
        QThread::msleep(100);
    }
    return {};
}

void focus(const std::string& window) {
    xdotool({"windowfocus", "--sync", QString::fromStdString(window)});
}

void click(const std::string& window, int x, int y) {
    xdotool({"mousemove", "--window", QString::fromStdString(window), QString::number(x),
             QString::number(y), "click", "1"});
    QThread::msleep(150);
}

void keys(const QStringList& names) {
    QStringList arguments{"key", "--delay", "50"};
    arguments += names;
    xdotool(arguments);
    QThread::msleep(200);
}

} // namespace

TEST(MapEditorEndToEnd, PaintsWithAPickedTileAndSavesThroughTheSaveAsDialog) {
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    int argc = 1;
    char name[] = "end_to_end_test";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);

    TempStartDirectory start;
    fs::copy(TOLM_DEMO_DIR, start.path(),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    fs::remove(start.path() / "debug.txt");

    QProcess editor;
    editor.setWorkingDirectory(QString::fromStdString(start.path().string()));
    editor.setProcessChannelMode(QProcess::ForwardedChannels);
    editor.start(TOLM_MAP_EDITOR, {});
    ASSERT_TRUE(editor.waitForStarted(10000));
    const auto stop = [&editor] {
        if (editor.state() != QProcess::NotRunning) {
            editor.kill();
            editor.waitForFinished(5000);
        }
    };

    const std::string main = waitForWindow("^Tolm Engine 2.1$");
    ASSERT_FALSE(main.empty()) << "the main window did not come up";
    focus(main);
    keys({"ctrl+n"});
    const std::string newMap = waitForWindow("^New TEMF$");
    ASSERT_FALSE(newMap.empty()) << "Ctrl+N opened no new-map dialog";
    focus(newMap);
    keys({"Return"}); // 32 x 32, the teif folder exists

    focus(main);
    keys({"F1"});
    const std::string palette = waitForWindow("^Pallete$");
    ASSERT_FALSE(palette.empty()) << "F1 showed no palette";
    focus(palette);
    click(palette, 30, 20);  // the first folder of the list ...
    keys({"End"});           // ... and down to the last, terrain
    click(palette, 15, 135); // the palette view's top-left cell: terrain 0_0

    focus(main);
    click(main, 16, 60); // column 0, row 0 of the new map
    click(main, 56, 60); // column 1, row 0

    keys({"ctrl+s"}); // no file name yet: the Save As dialog
    const std::string saveAs = waitForWindow("^Save As$");
    ASSERT_FALSE(saveAs.empty()) << "Ctrl+S opened no Save As dialog";
    focus(saveAs);
    xdotool({"type", "--delay", "30", "e2e.temf"});
    keys({"Return"});
    QThread::msleep(500);
    focus(main);
    keys({"Escape"});
    const bool ended = editor.waitForFinished(15000);
    stop();
    ASSERT_TRUE(ended) << "the editor did not end on Escape after saving";
    EXPECT_EQ(editor.exitCode(), 0);

    TileMap map;
    ASSERT_TRUE(map.load("e2e.temf", kMapEditorLoading)) << "no map written";
    EXPECT_EQ(map.width, 32u);
    EXPECT_EQ(map.height, 32u);
    for (std::uint32_t column : {0u, 1u}) {
        const Image* image = map.cell(0, column, 0);
        ASSERT_NE(image, nullptr);
        EXPECT_STREQ(image->name, "teif\\terrain\\0_0.bmp") << "column " << column;
    }
    EXPECT_STREQ(map.cell(0, 2, 0)->name, kNullBrushName);
    EXPECT_STREQ(map.cell(0, 0, 1)->name, kNullBrushName);
}
