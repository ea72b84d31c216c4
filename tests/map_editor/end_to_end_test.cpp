// The built map_editor as its own process in a copy of the demo content,
// driven with real X input (xdotool) under the test display: a new map, the
// palette, a pick, two painted cells, Ctrl+S through the Save As dialog,
// Escape. Then the written map is read back with the map library. Each step
// waits for its effect (a window, a title, pixels) instead of sleeping: X
// delivers the input in order, however far the editor runs behind it.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>

#include <filesystem>
#include <string>

#include "editor_process.h"
#include "foundation/image_files.h"
#include "script/script.h"
#include "test_support.h"
#include "tilemap/tile_map.h"
#include "wait_for.h"
#include "x_input.h"

namespace fs = std::filesystem;

namespace {

using namespace editor_process;
using namespace x_input;

// The map editor's own colour for the map's outer edge (the grey of
// map_lines.h).
const QColor kEdge(128, 128, 128);

// Where the map view shows the edge right of and below a map: the first
// edge pixel met scanning leftwards from the window's right side along row
// `along`, and upwards from its bottom along column `down` (-1 where none
// is met).
QPoint edgeSeen(const QImage& shown, int along, int down) {
    QPoint edge(-1, -1);
    for (int x = shown.width() - 1; x >= 0 && edge.x() < 0; --x)
        if (shown.pixelColor(x, along) == kEdge)
            edge.setX(x);
    for (int y = shown.height() - 1; y >= 0 && edge.y() < 0; --y)
        if (shown.pixelColor(down, y) == kEdge)
            edge.setY(y);
    return edge;
}

using MapEditorEndToEnd = EndToEndTest;

// A point inside the script editor's status line (at 7,241 of its 302 x 276
// dialog units, below the player line).
QPoint statusLinePoint(const std::string& scriptEditor) {
    QProcess process;
    process.start("xdotool",
                  {"getwindowgeometry", "--shell", QString::fromStdString(scriptEditor)});
    process.waitForFinished(30000);
    int width = 0;
    int height = 0;
    for (const QString& line :
         QString::fromLocal8Bit(process.readAllStandardOutput()).split('\n')) {
        if (line.startsWith("WIDTH="))
            width = line.mid(6).toInt();
        if (line.startsWith("HEIGHT="))
            height = line.mid(7).toInt();
    }
    return QPoint(width * 12 / 302, height * 250 / 276);
}

} // namespace

TEST_F(MapEditorEndToEnd, PaintsWithAPickedTileAndSavesThroughTheSaveAsDialog) {
    Editor running(start.path());
    QProcess& editor = running.process();
    ASSERT_TRUE(editor.waitForStarted(30000));

    const std::string main = waitForWindow("^Tolm Engine 2.1$");
    ASSERT_FALSE(main.empty()) << "the main window did not come up";
    focus(main);
    keys({"ctrl+n"});
    const std::string newMap = waitForWindow("^New TEMF$");
    ASSERT_FALSE(newMap.empty()) << "Ctrl+N opened no new-map dialog";
    focus(newMap);
    keys({"Return"}); // 32 x 32, the teif folder exists
    ASSERT_TRUE(waitFor([] { return !visibleWindow("^Tolm  Editor 2.1$").empty(); },
                        "the title of a new map"));

    ASSERT_NO_FATAL_FAILURE(pickTerrainTile(main));

    focus(main);
    const QRect cells(0, 44, 72, 32); // columns 0 and 1 of row 0, under the menu
    const QImage unpainted = pixels(main, cells);
    click(main, 16, 60); // column 0, row 0 of the new map
    click(main, 56, 60); // column 1, row 0
    ASSERT_TRUE(waitForChange(main, cells, unpainted, "the painted cells to show the tile"));

    keys({"ctrl+s"}); // no file name yet: the Save As dialog
    const std::string saveAs = waitForWindow("^Save As$");
    ASSERT_FALSE(saveAs.empty()) << "Ctrl+S opened no Save As dialog";
    focus(saveAs);
    xdotool({"type", "--delay", "30", "e2e.temf"});
    keys({"Return"});
    ASSERT_TRUE(waitFor([] { return !visibleWindow("^Tolm Editor 2.1 -- e2e.temf$").empty(); },
                        "the title naming the saved map"));
    focus(main);
    keys({"Escape"});
    ASSERT_TRUE(waitFor([&] { return editor.state() == QProcess::NotRunning; },
                        "the editor to end on Escape after saving"));
    EXPECT_EQ(editor.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(editor.exitCode(), 0);

    TileMap map;
    ASSERT_TRUE(map.load(start.root(), "e2e.temf", kMapEditorLoading)) << "no map written";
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

TEST_F(MapEditorEndToEnd, ZoomedOutToAWholeLargeMapOneClickPaintsItsFarCorner) {
    {
        // A new 255 x 255 map: black to its edges.
        TileMap large;
        large.create(255, 255);
        ASSERT_TRUE(large.save(start.root(), "large.temf"));
    }

    Editor running(start.path(), {"large.temf"});
    QProcess& editor = running.process();
    ASSERT_TRUE(editor.waitForStarted(10000));

    const std::string main = waitForWindow("^Tolm Editor 2.1 -- large.temf$");
    ASSERT_FALSE(main.empty()) << "the main window did not come up with the map";
    ASSERT_NO_FATAL_FAILURE(pickTerrainTile(main));
    focus(main);
    keys({"F1"}); // the palette away again: it would cover part of the map view
    ASSERT_TRUE(waitFor([] { return visibleWindow("^Pallete$").empty(); }, "the palette to hide"));

    // Zoomed all the way out (more presses than levels do no harm), then
    // View, Whole Map: the whole map shows, centred, its edge right of it
    // and below it inside the window; found from the window's middle row
    // and column.
    focus(main);
    keys({"ctrl+minus", "ctrl+minus", "ctrl+minus", "ctrl+minus", "ctrl+minus", "ctrl+minus",
          "ctrl+9"});
    const QRect window(QPoint(0, 0), pixels(main, QRect(0, 0, -1, -1)).size());
    ASSERT_FALSE(window.isEmpty());
    const int along = window.height() / 2; // a row of the map
    const int down = window.width() / 2;   // a column of the map
    QPoint edge(-1, -1);
    ASSERT_TRUE(waitFor(
        [&] {
            const QImage shown = pixels(main, window);
            edge = edgeSeen(shown, along, down);
            // Once both are there, the column left of the right edge must
            // meet the same bottom edge.
            return edge.x() > down && edge.y() > along &&
                   edgeSeen(shown, edge.y() - 5, edge.x() - 5).y() == edge.y();
        },
        "the whole map to show, its edge right of it and below it"));
    EXPECT_LT(edge.x(), window.width() - 1);
    EXPECT_LT(edge.y(), window.height() - 1);

    // One click on the map's last pixel: the far corner's cell.
    const QRect corner(edge.x() - 8, edge.y() - 8, 8, 8);
    const QImage unpainted = pixels(main, corner);
    click(main, edge.x() - 1, edge.y() - 1);
    ASSERT_TRUE(waitForChange(main, corner, unpainted, "the far corner to show the tile"));

    // Saved to its file (Escape would ask about unsaved changes otherwise).
    keys({"ctrl+s", "Escape"});
    ASSERT_TRUE(waitFor([&] { return editor.state() == QProcess::NotRunning; },
                        "the editor to save and end on Escape"));

    TileMap map;
    ASSERT_TRUE(map.load(start.root(), "large.temf", kMapEditorLoading)) << "no map written";
    ASSERT_EQ(map.width, 255u);
    ASSERT_EQ(map.height, 255u);
    int painted = 0;
    for (std::uint32_t column = 0; column < 255; ++column)
        for (std::uint32_t row = 0; row < 255; ++row)
            if (std::string(map.cell(0, column, row)->name) != kNullBrushName) {
                ++painted;
                EXPECT_EQ(column * 1000 + row, 254u * 1000 + 254u)
                    << "painted: column " << column << ", row " << row;
            }
    EXPECT_EQ(painted, 1);
    EXPECT_STREQ(map.cell(0, 254, 254)->name, "teif\\terrain\\0_0.bmp");
}

TEST_F(MapEditorEndToEnd, AScriptsFaultIsFoundByItsLineFixedAndSaved) {
    Editor running(start.path());
    QProcess& editor = running.process();
    ASSERT_TRUE(editor.waitForStarted(30000));
    const std::string main = waitForWindow("^Tolm Engine 2.1$");
    ASSERT_FALSE(main.empty()) << "the main window did not come up";
    focus(main);
    keys({"F2"});
    const std::string scriptEditor = waitForWindow("^Untitled - Script Editor$");
    ASSERT_FALSE(scriptEditor.empty()) << "F2 showed no script editor";
    focus(scriptEditor);
    // A designer's script, typed; the new lines indent themselves after the
    // block words. Line 7 holds a misspelt command.
    keys({"ctrl+a", "Delete"});
    const char* lines[] = {"# The bridge guard.",
                           "OnLoad",
                           "PlayMusic \"village.midi\"",
                           "EndBlock",
                           "OnUpdate",
                           "IfPlayerAt 27, 15",
                           "Teleprt 26, 15",
                           "SayAs 3, \"Halt!\"",
                           "EndIf",
                           "EndBlock"};
    for (const char* line : lines) {
        xdotool({"type", "--delay", "20", line});
        keys({"Return"});
    }
    ASSERT_TRUE(waitFor([] { return !visibleWindow("^Untitled - Script Editor \\*$").empty(); },
                        "the title to show the unsaved text"));
    keys({"F5"});
    // The cursor went to line 7: the fixed command typed over that line.
    keys({"shift+End"});
    xdotool({"type", "--delay", "20", "Teleport 26, 15"});
    // The status line, selected and copied, names the line.
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    const QPoint status = statusLinePoint(scriptEditor);
    click(scriptEditor, status.x(), status.y());
    keys({"ctrl+a", "ctrl+c"});
    ASSERT_TRUE(waitFor([&] { return clipboard->text().endsWith("(line 7)"); },
                        "the copied status to end in (line 7)"))
        << clipboard->text().toStdString();
    EXPECT_TRUE(clipboard->text().startsWith("Compilation fault. Could not compile Teleprt26,15"))
        << clipboard->text().toStdString();

    keys({"ctrl+d"}); // no name yet: the save dialog
    const std::string saveAs = waitForWindow("^Save As$");
    ASSERT_FALSE(saveAs.empty()) << "Ctrl+D opened no save dialog";
    focus(saveAs);
    xdotool({"type", "--delay", "30", "bridge.tesf"});
    keys({"Return"});
    ASSERT_TRUE(waitFor([] { return !visibleWindow("^bridge.tesf - Script Editor$").empty(); },
                        "the script editor's title naming the saved script"));
    ASSERT_TRUE(fs::exists(start.path() / "tesf" / "bridge.tesf"));
    const std::vector<std::uint8_t> text = readBytes(start.file("tesf/bridge.txt"));
    const QStringList saved =
        QString::fromLatin1(reinterpret_cast<const char*>(text.data()), qsizetype(text.size()))
            .split("\r\n");
    ASSERT_GE(saved.size(), 10) << text.size();
    EXPECT_EQ(saved[6].toStdString(), "Teleport 26, 15");
    EXPECT_EQ(saved[7].trimmed().toStdString(), "SayAs 3, \"Halt!\"");
    Script script;
    ASSERT_TRUE(script.load(start.root(), "bridge.tesf"));
    EXPECT_EQ(script.firstBlock.count, 3) << "OnLoad, PlayMusic, EndBlock";
    EXPECT_EQ(script.secondBlock.count, 6);
}
