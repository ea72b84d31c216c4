// The built map_editor on the demo map while another program rewrites one of
// the map's bitmaps: the new picture shows by itself, painting and saving go
// on as usual, and neither file is changed by the other.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QProcess>

#include <cstring>
#include <filesystem>
#include <string>

#include "editor_process.h"
#include "foundation/image_files.h"
#include "test_support.h"
#include "tilemap/tile_map.h"
#include "wait_for.h"
#include "x_input.h"

namespace fs = std::filesystem;

namespace {

using namespace editor_process;
using namespace x_input;
using MapEditorLiveImages = EndToEndTest;

// Whether the area shows colour anywhere.
bool showsColour(const QImage& shown, const QColor& colour) {
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (shown.pixelColor(x, y) == colour)
                return true;
    return false;
}

} // namespace

TEST_F(MapEditorLiveImages, ABitmapRewrittenOutsideShowsAndPaintingAndSavingGoOn) {
    // A bitmap of the demo map in a top-left cell that no upper layer covers,
    // and a cell of the top row to paint with terrain 1_0.
    std::string used;
    std::uint32_t paintColumn = 0;
    const std::uint32_t paintRow = 0;
    {
        TileMap demo;
        ASSERT_TRUE(demo.load(start.root(), "demo.temf", kMapEditorLoading));
        const auto uncovered = [&](std::uint32_t column, std::uint32_t row) {
            return !std::strcmp(demo.cell(1, column, row)->name, kNullBrushName) &&
                   !std::strcmp(demo.cell(2, column, row)->name, kNullBrushName);
        };
        for (std::uint32_t row = 0; row < 3 && used.empty(); ++row)
            for (std::uint32_t column = 0; column < 3 && used.empty(); ++column) {
                const std::string name = demo.cell(0, column, row)->name;
                if (uncovered(column, row) && name.size() > 4 &&
                    name.substr(name.size() - 4) == ".bmp")
                    used = name;
            }
        // Column 0 or 1 of the top row (clicked where the first end-to-end
        // test clicks them), whichever terrain 1_0 does not fill yet.
        paintColumn = std::strcmp(demo.cell(0, 0, 0)->name, "teif\\terrain\\1_0.bmp") ? 0 : 1;
        ASSERT_STRNE(demo.cell(0, paintColumn, 0)->name, "teif\\terrain\\1_0.bmp");
    }
    ASSERT_FALSE(used.empty()) << "no uncovered bitmap in the demo map's top-left cells";
    std::string relative = used;
    for (char& c : relative)
        if (c == '\\')
            c = '/';
    const std::string bitmap = start.file(relative);

    Editor running(start.path(), {"demo.temf"});
    QProcess& editor = running.process();
    ASSERT_TRUE(editor.waitForStarted(30000));
    const std::string main = waitForWindow("^Tolm Editor 2.1 -- demo.temf$");
    ASSERT_FALSE(main.empty()) << "the main window did not come up with the demo map";
    const QRect corner(0, 0, 4 * 32, 4 * 32 + 60); // the top-left cells, under the menu

    // Rewritten from outside as careful programs save: beside, then renamed.
    const QColor fresh(12, 200, 34);
    const std::vector<std::uint8_t> rewritten =
        bitmapBytes(32, 32, [](std::uint32_t, std::uint32_t) { return Rgb{12, 200, 34}; });
    // The map drawn: its images are followed from then on.
    ASSERT_TRUE(waitFor(
        [&] {
            const QImage shown = pixels(main, corner);
            for (int y = 60; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x)
                    if (shown.pixelColor(x, y) != QColor(0, 0, 0))
                        return true;
            return false;
        },
        "the map to be drawn"));
    EXPECT_FALSE(showsColour(pixels(main, corner), fresh)) << "the colour is there already";
    writeBytes(bitmap + ".new", rewritten);
    fs::rename(bitmap + ".new", bitmap);
    ASSERT_TRUE(waitFor([&] { return showsColour(pixels(main, corner), fresh); },
                        "the rewritten bitmap's colour on screen"));

    // Paint a cell with terrain 1_0, save.
    ASSERT_NO_FATAL_FAILURE(pickTerrainTile(main, 1));
    focus(main);
    const QRect target(0, 44, 72, 32); // columns 0 and 1 of the top row
    const QImage before = pixels(main, target);
    click(main, paintColumn == 0 ? 16 : 56, 60);
    ASSERT_TRUE(waitForChange(main, target, before, "the painted cell"));
    keys({"ctrl+s", "Escape"});
    ASSERT_TRUE(waitFor([&] { return editor.state() == QProcess::NotRunning; },
                        "the editor to save and end"));
    EXPECT_EQ(editor.exitCode(), 0);

    TileMap saved;
    ASSERT_TRUE(saved.load(start.root(), "demo.temf", kMapEditorLoading));
    EXPECT_STREQ(saved.cell(0, paintColumn, paintRow)->name, "teif\\terrain\\1_0.bmp");
    EXPECT_EQ(readBytes(bitmap), rewritten);
}
