#include "image_handler_folder/folder_rules.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "foundation/image_files.h"
#include "test_support.h"
#include "tilemap/image_folders.h"
#include "tilemap/map_view_state.h"

namespace {

// A folder grid as folder mode sets it up after loading (no GL needed).
class FolderGridTest : public ::testing::Test {
protected:
    FolderGridTest() {
        view.viewWidth = kFolderViewWidth;
        view.viewHeight = kFolderViewHeight;
        view.clientWidth = 640;
        view.clientHeight = 480;
    }
    bool load(const char* folder) {
        std::filesystem::create_directories(dir.file(std::string("teif/") + folder));
        const bool loaded =
            bool(loadPaletteFolder(dir.root(), grid, folder, kFolderImageHandlerLoading));
        if (loaded)
            showTopLeft(view, grid);
        return loaded;
    }

    TempStartDirectory dir;
    TileMap grid;
    MapViewState view;
};

TEST_F(FolderGridTest, OutlinesFollowTheCameraAndTheClientScale) {
    ASSERT_TRUE(load("empty")); // extents and camera as after any load
    EXPECT_EQ(view.cameraY, 544u);
    struct Case {
        std::uint32_t clientWidth, clientHeight;
        std::int32_t x, y;
        Outline hover;
    };
    const Case cases[] = {
        {640, 480, 10, 10, {0, 448, 32, 480}},
        {640, 480, 33, 479, {32, 0, 64, 32}},
        {640, 480, 639, 250, {608, 224, 640, 256}},
        // Twice the pixels: the same cells under twice the coordinates.
        {1280, 960, 66, 958, {32, 0, 64, 32}},
    };
    for (const Case& c : cases) {
        view.clientWidth = c.clientWidth;
        view.clientHeight = c.clientHeight;
        EXPECT_EQ(hoverOutline(view, c.x, c.y), c.hover) << c.x << "," << c.y;
    }
    // Row 0 is the top row of the world; with the camera at the top it lies in
    // the view's top cell row.
    EXPECT_EQ(cellOutline(grid, view, 3, 2), (Outline{96, 384, 128, 416}));
    EXPECT_EQ(cellOutline(grid, view, 0, 0), (Outline{0, 448, 32, 480}));
}

TEST_F(FolderGridTest, RightDragKeepsTheCameraInsideTheWorldAndTheSelectionOnItsCell) {
    ASSERT_TRUE(load("empty"));
    Outline selection = cellOutline(grid, view, 1, 1);
    // Dragging up and to the left shows more of the right and of the bottom.
    scrollByDrag(view, grid, selection, 300, 300, 200, 200);
    EXPECT_EQ(view.cameraX, 100u);
    EXPECT_EQ(view.cameraY, 444u);
    EXPECT_EQ(selection, cellOutline(grid, view, 1, 1));

    // Moves that meet the clamp move the outline by the camera's change.
    for (int i = 0; i < 20; ++i)
        scrollByDrag(view, grid, selection, 300, 300, 0, 0);
    EXPECT_EQ(view.cameraX, 384u);
    EXPECT_EQ(view.cameraY, 0u);
    EXPECT_EQ(selection, cellOutline(grid, view, 1, 1));
    for (int i = 0; i < 20; ++i)
        scrollByDrag(view, grid, selection, 0, 0, 300, 300);
    EXPECT_EQ(view.cameraX, 0u);
    EXPECT_EQ(view.cameraY, 544u);
    EXPECT_EQ(selection, cellOutline(grid, view, 1, 1));
    // At the clamp the outline does not move.
    const Outline before = selection;
    scrollByDrag(view, grid, selection, 0, 0, 300, 300);
    EXPECT_EQ(selection, before);
}

TEST_F(FolderGridTest, ArrowKeysGoToTheCellBesideAndTheCameraShowsIt) {
    ASSERT_TRUE(load("empty"));
    struct Case {
        CellPosition from;
        ArrowKey key;
        CellPosition to;
    };
    const Case cases[] = {
        {{5, 5}, ArrowKey::left, {4, 5}}, {{5, 5}, ArrowKey::right, {6, 5}},
        {{5, 5}, ArrowKey::up, {5, 4}},   {{5, 5}, ArrowKey::down, {5, 6}},
        {{0, 3}, ArrowKey::left, {0, 3}}, {{31, 3}, ArrowKey::right, {31, 3}},
        {{3, 0}, ArrowKey::up, {3, 0}},   {{3, 31}, ArrowKey::down, {3, 31}},
    };
    for (const Case& c : cases) {
        const CellPosition to = cellBeside(grid, c.from, c.key);
        EXPECT_EQ(to.column, c.to.column) << c.from.column << "," << c.from.row;
        EXPECT_EQ(to.row, c.to.row) << c.from.column << "," << c.from.row;
    }
    // The camera at the top left shows columns 0 to 19 and rows 0 to 14.
    keepCellInView(view, grid, 19, 14);
    EXPECT_EQ(view.cameraX, 0u);
    EXPECT_EQ(view.cameraY, 544u);
    // One column and one row further: the camera moves by one cell each way.
    keepCellInView(view, grid, 20, 15);
    EXPECT_EQ(view.cameraX, 32u);
    EXPECT_EQ(view.cameraY, 512u);
    EXPECT_EQ(cellOutline(grid, view, 20, 15), (Outline{608, 0, 640, 32}));
    // The far corner, and back: within the world as a drag keeps it.
    keepCellInView(view, grid, 31, 31);
    EXPECT_EQ(view.cameraX, 384u);
    EXPECT_EQ(view.cameraY, 0u);
    keepCellInView(view, grid, 0, 0);
    EXPECT_EQ(view.cameraX, 0u);
    EXPECT_EQ(view.cameraY, 544u);
    keepCellInView(view, grid, 40, 0); // no such cell: nothing moves
    EXPECT_EQ(view.cameraX, 0u);
}

TEST(SaveDirTarget, BitmapsGoToTheTeifBesideThem) {
    EXPECT_EQ(saveDirTarget("teif\\a\\0_0.bmp"), "teif\\a\\0_0.teif");
    EXPECT_EQ(saveDirTarget("teif\\a\\0_0.teif"), "teif\\a\\0_0.teif");
    EXPECT_EQ(saveDirTarget("teif\\my.bmp\\3_1.teif"), "teif\\my.bmp\\3_1.teif");
    // And the other way: the bitmap a .teif may have been made from.
    EXPECT_EQ(bitmapBeside("teif\\a\\0_0.teif"), "teif\\a\\0_0.bmp");
    EXPECT_EQ(bitmapBeside("teif\\my.teif\\3_1.teif"), "teif\\my.teif\\3_1.bmp");
    EXPECT_EQ(bitmapBeside("teif\\a\\0_0.bmp"), "");
    EXPECT_EQ(bitmapBeside(".teif"), "");
}

TEST_F(FolderGridTest, SaveDirWritesCellImagesOnlyAndKeepsBitmaps) {
    writeSolidBitmap(dir.file("teif/f/0_0.bmp"), 32, 32, {10, 20, 30});
    writeSolidBitmap(dir.file("teif/f/1_0.bmp"), 8, 8, {40, 50, 60});
    writeSolidBitmap(dir.file("teif/f/40_2.bmp"), 8, 8, {1, 2, 3}); // on no cell
    ASSERT_TRUE(load("f"));
    const auto bitmap = readBytes(dir.file("teif/f/0_0.bmp"));
    grid.cell(0, 0, 0)->id = 7;
    grid.cell(0, 1, 0)->params[2] = -5;

    std::size_t written = 0;
    EXPECT_TRUE(saveFolder(dir.root(), grid, &written).empty());
    EXPECT_EQ(written, 2u);
    EXPECT_EQ(readBytes(dir.file("teif/f/0_0.bmp")), bitmap);
    EXPECT_FALSE(std::filesystem::exists(dir.file("teif/f/40_2.teif")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("Null Brush")));

    Image back;
    ASSERT_TRUE(
        readImageFile(back, dir.file("teif/f/0_0.teif").c_str(), kFolderImageHandlerLoading));
    EXPECT_EQ(back.id, 7);
    back.release();
    ASSERT_TRUE(
        readImageFile(back, dir.file("teif/f/1_0.teif").c_str(), kFolderImageHandlerLoading));
    EXPECT_EQ(back.params[2], -5);
    EXPECT_EQ(back.pixelWidth, 8u);
    back.release();

    // Saving again leaves files that already hold the same bytes alone (the
    // same inode); a changed image is replaced.
    auto inode = [&](const char* name) {
        struct stat info {};
        ::stat(dir.file(name).c_str(), &info);
        return info.st_ino;
    };
    const auto first = inode("teif/f/0_0.teif");
    const auto second = inode("teif/f/1_0.teif");
    grid.cell(0, 1, 0)->id = 8;
    EXPECT_TRUE(saveFolder(dir.root(), grid, &written).empty());
    EXPECT_EQ(written, 2u);
    EXPECT_EQ(inode("teif/f/0_0.teif"), first);
    EXPECT_NE(inode("teif/f/1_0.teif"), second);
}

TEST_F(FolderGridTest, FailedWriteNamesTheFileAndKeepsThePreviousOne) {
    writeSolidBitmap(dir.file("teif/f/0_0.bmp"), 8, 8, {10, 20, 30});
    writeSolidBitmap(dir.file("teif/f/1_0.bmp"), 8, 8, {10, 20, 30});
    ASSERT_TRUE(load("f"));
    // A directory in the way of 0_0.teif: that write fails, the other works.
    std::filesystem::create_directories(dir.file("teif/f/0_0.teif/keep"));
    std::size_t written = 0;
    const auto failures = saveFolder(dir.root(), grid, &written);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].name, "teif\\f\\0_0.teif");
    EXPECT_FALSE(failures[0].reason.empty());
    EXPECT_EQ(written, 1u);
    EXPECT_TRUE(std::filesystem::exists(dir.file("teif/f/0_0.teif/keep")));
}

TEST_F(FolderGridTest, SaveDirRefusesFifosAndReadOnlyFilesWithTheReason) {
    writeSolidBitmap(dir.file("teif/f/0_0.bmp"), 8, 8, {10, 20, 30});
    writeSolidBitmap(dir.file("teif/f/1_0.bmp"), 8, 8, {10, 20, 30});
    ASSERT_TRUE(load("f"));
    ASSERT_EQ(::mkfifo(dir.file("teif/f/0_0.teif").c_str(), 0600), 0);
    writeText(dir.file("teif/f/1_0.teif"), "previous");
    ::chmod(dir.file("teif/f/1_0.teif").c_str(), 0444);
    std::size_t written = 0;
    const auto failures = saveFolder(dir.root(), grid, &written);
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0].name, "teif\\f\\0_0.teif");
    EXPECT_EQ(failures[0].reason, "not a regular file (only regular files are saved to)");
    EXPECT_EQ(failures[1].name, "teif\\f\\1_0.teif");
    EXPECT_EQ(failures[1].reason, "is read-only (no one may write it): not replaced");
    EXPECT_EQ(written, 0u);
    struct stat info {};
    ASSERT_EQ(::stat(dir.file("teif/f/0_0.teif").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(readBytes(dir.file("teif/f/1_0.teif")),
              (std::vector<std::uint8_t>{'p', 'r', 'e', 'v', 'i', 'o', 'u', 's'}));
}

} // namespace
