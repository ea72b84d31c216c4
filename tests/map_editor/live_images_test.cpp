// The editor follows the image files its map and palette use: a file
// rewritten by another program (atomically or in place), deleted or brought
// back shows in every view, read back from the views' pixels, with the
// map's cells, names and history untouched.

#include <QAbstractButton>
#include <QUndoStack>

#include <algorithm>
#include <filesystem>

#include "editor_fixture.h"
#include "foundation/image_files.h"
#include "foundation/image_list.h"
#include "map_editor_lib/tool_manager.h"
#include "tilemap_gl/map_drawing.h"
#include "tilemap_gui/live_images.h"
#include "tilemap_gui/tile_view.h"

namespace {

namespace fs = std::filesystem;

// Replaced as careful programs save: written beside, then renamed over.
void replaceAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    writeBytes(path + ".new", bytes);
    fs::rename(path + ".new", path);
}

std::vector<std::uint8_t> solidBitmap(Rgb colour) {
    return bitmapBytes(32, 32, [colour](std::uint32_t, std::uint32_t) { return colour; });
}

// A .teif of a 32 x 32 picture of one colour with one frame over it.
std::vector<std::uint8_t> solidTeif(const TempStartDirectory& start, Rgb colour) {
    const std::string bitmap = start.file("teif/scratch.bmp");
    writeBytes(bitmap, solidBitmap(colour));
    Image image;
    EXPECT_TRUE(readImageBelow(start.root(), image, "teif\\scratch.bmp", kFolderImageHandlerLoading));
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(encodeImageFile(image, bytes));
    image.release();
    fs::remove(bitmap);
    return bytes;
}

class LiveImagesTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        if (HasFatalFailure())
            return;
        view->window()->setKeepLastFrame(true);
        // The starts and portals (all on cell 0, 0 of a new map) would lie
        // over the cells read back.
        window->command(map_editor_ids::kStartsAndPortals);
    }

    QColor mapPixel(int x, int y) {
        const double ratio = view->window()->devicePixelRatio();
        return view->window()->lastFrame().pixelColor(int(x * ratio), int(y * ratio));
    }
    // The palette's cell (column, row) at its centre.
    QColor palettePixel(int column, int row) {
        const QImage& frame = window->paletteDialog()->view()->window()->lastFrame();
        return frame.pixelColor((column * 32 + 16) * frame.width() / 384,
                                (row * 32 + 16) * frame.height() / 320);
    }
    // Passes until the map view shows colour at (x, y) (and the palette its
    // cell in it, when given).
    ::testing::AssertionResult shows(int x, int y, QColor colour, const std::string& what,
                                     int paletteColumn = -1, int paletteRow = -1) {
        return waitFor(
            [&] {
                editorPass(*window);
                return mapPixel(x, y) == colour &&
                       (paletteColumn < 0 || palettePixel(paletteColumn, paletteRow) == colour);
            },
            what);
    }
};

TEST_F(LiveImagesTest, FilesRewrittenFromOutsideShowInEveryViewWithCellsAndHistoryKept) {
    writeBytes(start.file("teif/tiles/2_0.teif"), solidTeif(start, {255, 255, 0}));
    ASSERT_NO_FATAL_FAILURE(newMap("4", "3"));
    ASSERT_NO_FATAL_FAILURE(openPalette());
    window->paletteDialog()->view()->window()->setKeepLastFrame(true);
    pick(0, 0); // red bitmap
    clickMap(16, 16);
    pick(2, 0); // yellow .teif
    clickMap(48, 16);
    ASSERT_TRUE(shows(16, 16, QColor(255, 0, 0), "the red tile", 0, 0));
    ASSERT_TRUE(shows(48, 16, QColor(255, 255, 0), "the yellow tile", 2, 0));
    const Image* red = editedMap.cell(0, 0, 0);
    const int steps = window->document().undoStack()->count();
    const int index = window->document().undoStack()->index();

    struct Case {
        const char* what;
        std::function<void()> write;
        int x;
        int column;
        QColor colour;
    };
    const Case cases[] = {
        {"a bitmap replaced by a rename", [&] { replaceAtomically(start.file("teif/tiles/0_0.bmp"), solidBitmap({0, 255, 255})); },
         16, 0, QColor(0, 255, 255)},
        {"a bitmap written in place", [&] { writeBytes(start.file("teif/tiles/0_0.bmp"), solidBitmap({128, 0, 128})); },
         16, 0, QColor(128, 0, 128)},
        {"a .teif replaced by a rename", [&] { replaceAtomically(start.file("teif/tiles/2_0.teif"), solidTeif(start, {0, 0, 128})); },
         48, 2, QColor(0, 0, 128)},
        {"a .teif written in place", [&] { writeBytes(start.file("teif/tiles/2_0.teif"), solidTeif(start, {255, 128, 0})); },
         48, 2, QColor(255, 128, 0)},
    };
    for (const Case& change : cases) {
        SCOPED_TRACE(change.what);
        change.write();
        EXPECT_TRUE(shows(change.x, 16, change.colour, std::string("the new pixels of ") + change.what,
                          change.column, 0));
    }
    // The cells, their images' records and names, the history: as they were.
    EXPECT_EQ(editedMap.cell(0, 0, 0), red);
    EXPECT_STREQ(editedMap.cell(0, 0, 0)->name, "teif\\tiles\\0_0.bmp");
    EXPECT_STREQ(editedMap.cell(0, 1, 0)->name, "teif\\tiles\\2_0.teif");
    EXPECT_EQ(editedMap.cell(0, 0, 0)->useCount, 1);
    EXPECT_EQ(window->document().undoStack()->count(), steps);
    EXPECT_EQ(window->document().undoStack()->index(), index);
    EXPECT_TRUE(window->document().mapModified()); // never saved: still changed, no more
    // Undo takes back the last stroke only.
    window->command(map_editor_ids::kUndo);
    EXPECT_EQ(editedMap.cell(0, 1, 0), &editedMap.nullBrush);
    EXPECT_EQ(editedMap.cell(0, 0, 0), red);
}

TEST_F(LiveImagesTest, ADeletedFileShowsAsMissingAndReturnsAndAHalfWrittenOneWaits) {
    ASSERT_NO_FATAL_FAILURE(newMap("4", "3"));
    ASSERT_NO_FATAL_FAILURE(openPalette());
    pick(1, 0); // green
    clickMap(16, 16);
    ASSERT_TRUE(shows(16, 16, QColor(0, 255, 0), "the green tile"));
    const std::string file = start.file("teif/tiles/1_0.bmp");
    const std::vector<std::uint8_t> green = readBytes(file);

    fs::remove(file);
    // The missing-image marker: magenta, crossed in black.
    ASSERT_TRUE(shows(20, 16, QColor(255, 0, 255), "the missing-image marker"));
    EXPECT_TRUE(editedMap.isUnreadable(editedMap.cell(0, 0, 0)));
    EXPECT_EQ(editedMap.cell(0, 0, 0)->useCount, 1);

    writeBytes(file, solidBitmap({0, 0, 128}));
    ASSERT_TRUE(shows(20, 16, QColor(0, 0, 128), "the file back"));
    EXPECT_FALSE(editedMap.isUnreadable(editedMap.cell(0, 0, 0)));

    // Half written: the picture stays until the file is whole.
    writeBytes(file, std::vector<std::uint8_t>(green.begin(), green.begin() + 200));
    window->liveImages().watch().check();
    editorPass(*window);
    EXPECT_EQ(mapPixel(20, 16), QColor(0, 0, 128));
    EXPECT_FALSE(editedMap.isUnreadable(editedMap.cell(0, 0, 0)));
    writeBytes(file, green);
    EXPECT_TRUE(shows(20, 16, QColor(0, 255, 0), "the whole file"));
}

TEST_F(LiveImagesTest, TheZoomedOutOverviewShowsTheNewPixels) {
    ASSERT_NO_FATAL_FAILURE(newMap("40", "40"));
    ASSERT_NO_FATAL_FAILURE(openPalette());
    pick(0, 0); // red
    clickMap(16, 16);
    for (int i = 0; i < 10 && !view->tileView().drawing().drewOverview(); ++i) {
        view->zoomBy(-1);
        editorPass(*window);
    }
    ASSERT_TRUE(view->tileView().drawing().drewOverview());
    // The top-left cell's pixels, wherever the zoom put them: the first red one.
    const auto firstOf = [&](QColor colour) {
        const QImage& frame = view->window()->lastFrame();
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x)
                if (frame.pixelColor(x, y) == colour)
                    return QPoint(x, y);
        return QPoint(-1, -1);
    };
    const QPoint cell = firstOf(QColor(255, 0, 0));
    ASSERT_NE(cell, QPoint(-1, -1));
    replaceAtomically(start.file("teif/tiles/0_0.bmp"), solidBitmap({0, 255, 255}));
    EXPECT_TRUE(waitFor(
        [&] {
            editorPass(*window);
            return view->window()->lastFrame().pixelColor(cell) == QColor(0, 255, 255);
        },
        "the overview to show the new colour"));
}

TEST_F(LiveImagesTest, WatchesTheFilesOfTheMapAndThePaletteOnly) {
    ASSERT_NO_FATAL_FAILURE(newMap("4", "3"));
    editorPass(*window);
    EXPECT_TRUE(window->liveImages().watched().empty());
    ASSERT_NO_FATAL_FAILURE(openPalette());
    editorPass(*window);
    std::vector<std::string> watched = window->liveImages().watched();
    std::sort(watched.begin(), watched.end());
    EXPECT_EQ(watched, (std::vector<std::string>{start.file("teif/tiles/0_0.bmp"),
                                                 start.file("teif/tiles/0_1.bmp"),
                                                 start.file("teif/tiles/1_0.bmp")}));
}

} // namespace
