/*
 * Checks how a palette is filled from an image folder under teif/: each file lands on the layer-0
 * cell its name gives, as parsed by paletteCellFromFileName, on a 32 by 32 grid whose extents then
 * drive the camera placement done by showTopLeft. The fixture pairs a temporary start directory
 * with a palette map and a 384 by 320 view. Each call is handed a temporary ProgramLog, so its
 * notices reach debug.txt before the next statement reads the log. Folder listing and adding a
 * single file to an image list are covered too.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tilemap/image_folders.h"
#include "tilemap/tile_map.h"
#include "tilemap/map_view_state.h"
#include "tilemap_test_helpers.h"

namespace {

class ImageFoldersTest : public ::testing::Test {
protected:
    ImageFoldersTest() {
        view.viewWidth = 384;
        view.viewHeight = 320;
    }
    // The names of the images shown in layer 0, cell by cell where not empty.
    int shownCells() const {
        // Counts over the whole kPaletteSize square, whatever the palette's own width and height,
        // and looks at layer 0 only.
        int count = 0;
        for (std::uint32_t column = 0; column < kPaletteSize; ++column)
            for (std::uint32_t row = 0; row < kPaletteSize; ++row)
                count += palette.cell(0, column, row) != &palette.nullBrush;
        return count;
    }
    std::string shown(std::uint32_t column, std::uint32_t row) const {
        return palette.cell(0, column, row)->name;
    }

    TempStartDirectory dir;
    TileMap palette;
    MapViewState view;
};

} // namespace

TEST(PaletteCell, FileNamesGiveColumnAndRow) {
    struct Case {
        const char* name;
        std::uint32_t column, row;
    };
    // The table fixes the parsing rules: a number, one separator of any non-digit, then a number.
    // A doubled separator ends parsing (3__4 gives row 0), a leading non-digit leaves column 0,
    // leading zeros are read as decimal, and a row past 32 bits saturates at UINT32_MAX.
    const Case cases[] = {
        {"3_7.bmp", 3, 7},
        {"12x0.teif", 12, 0},
        {"4.bmp", 4, 0},
        {"grass.bmp", 0, 0},
        {"3__4.bmp", 3, 0},
        {"x5.bmp", 0, 5},
        {"31-31.teif", 31, 31},
        {"0005_0031.bmp", 5, 31},
        {"123456_2.bmp", 123456, 2},
        {"7_99999999999999.bmp", 7, UINT32_MAX},
        {".bmp", 0, 0},
        {"7", 7, 0},
        {"2_3.old.bmp", 2, 3},
        {"", 0, 0},
    };
    for (const Case& c : cases) {
        const CellPosition cell = paletteCellFromFileName(c.name);
        EXPECT_EQ(cell.column, c.column) << c.name;
        EXPECT_EQ(cell.row, c.row) << c.name;
    }
}

TEST_F(ImageFoldersTest, FolderFilesLandOnTheCellsTheirNamesGive) {
    // Four of these load, per the list count below: the uppercase .BMP and the .bak file are
    // passed over.
    for (const char* name :
         {"0_0.bmp", "1_0.teif", "31_31.bmp", "32_0.bmp", "5_5.BMP", "6_6.bmp.bak"})
        image(dir, std::string("teif\\f\\") + name);
    writeText(dir.file("teif/f/notes.txt"), "not an image");

    ASSERT_TRUE(
        loadPaletteFolder(dir.root(), palette, "f", kMapEditorLoading, ProgramLog(dir.root())));
    EXPECT_TRUE(palette.loaded);
    EXPECT_EQ(palette.width, 32u);
    EXPECT_EQ(palette.height, 32u);
    EXPECT_EQ(shown(0, 0), "teif\\f\\0_0.bmp");
    EXPECT_EQ(shown(1, 0), "teif\\f\\1_0.teif");
    EXPECT_EQ(shown(31, 31), "teif\\f\\31_31.bmp");
    EXPECT_EQ(shownCells(), 3);
    EXPECT_EQ(palette.layerImages[0].count, 4); // 32_0.bmp is loaded but shown nowhere
    EXPECT_EQ(palette.layerImages[1].count, 0);
    EXPECT_EQ(palette.cell(1, 0, 0), &palette.nullBrush);
    // 32 cells of 32 pixels each way, whether or not they are filled.
    EXPECT_EQ(palette.worldWidth, 1024u);
    EXPECT_EQ(palette.worldHeight, 1024u);
    showTopLeft(view, palette);
    EXPECT_EQ(view.cameraX, 0u);
    // The camera's y is the world height less the view height: 1024 - 320 = 704.
    EXPECT_EQ(view.cameraY, 1024u - 320u);
    EXPECT_EQ(dir.log(), ""); // skipped files are not reported
}

TEST_F(ImageFoldersTest, TheLaterFileInNameOrderWinsTheCell) {
    // Files are read in name order and a later file overwrites the cell. Here 0_0.bmp sorts before
    // grass.bmp, which also parses to (0, 0), and '-' sorts before '_', so 5_5.bmp beats 5-5.teif.
    // All four stay in the list.
    image(dir, "teif\\f\\grass.bmp", {0, 255, 0});
    image(dir, "teif\\f\\0_0.bmp", {255, 0, 0});
    image(dir, "teif\\f\\5-5.teif");
    image(dir, "teif\\f\\5_5.bmp");
    ASSERT_TRUE(
        loadPaletteFolder(dir.root(), palette, "f", kMapEditorLoading, ProgramLog(dir.root())));
    EXPECT_EQ(shown(0, 0), "teif\\f\\grass.bmp");
    EXPECT_EQ(shown(5, 5), "teif\\f\\5_5.bmp");
    EXPECT_EQ(palette.layerImages[0].count, 4);
}

TEST_F(ImageFoldersTest, UnreadableEntriesAreReportedAndKeepTheirCell) {
    image(dir, "teif\\f\\0_0.bmp");
    // The directory sorts after 0_0.bmp and parses to the same cell (0, 0), so a failed entry must
    // leave the cell's earlier image in place. The log lines below are matched exactly, CRLF
    // endings included.
    std::filesystem::create_directories(
        dir.file("teif/f/0_0x.bmp"));                // a directory named like an image
    writeText(dir.file("teif/f/1_1.teif"), "short"); // a damaged image
    ASSERT_TRUE(
        loadPaletteFolder(dir.root(), palette, "f", kMapEditorLoading, ProgramLog(dir.root())));
    EXPECT_EQ(shown(0, 0), "teif\\f\\0_0.bmp");
    EXPECT_EQ(palette.cell(0, 1, 1), &palette.nullBrush);
    EXPECT_EQ(palette.layerImages[0].count, 1);
    const std::string log = dir.log();
    EXPECT_NE(log.find("Couldt not add to pallete teif\\f\\0_0x.bmp\r\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("Couldt not add to pallete teif\\f\\1_1.teif\r\n"), std::string::npos)
        << log;
}

TEST_F(ImageFoldersTest, EmptyMissingAndUnsafeFolders) {
    // A marker value, so the loop can tell that each failed load leaves the extents untouched.
    palette.worldWidth = 7;
    for (const char* folder : {"missing", "..", "f\\..\\..", "", "/tmp"}) {
        dir.clearLog();
        EXPECT_FALSE(loadPaletteFolder(dir.root(), palette, folder, kMapEditorLoading,
                                       ProgramLog(dir.root())))
            << folder;
        EXPECT_TRUE(palette.loaded) << folder;
        EXPECT_EQ(shownCells(), 0);
        EXPECT_EQ(palette.worldWidth, 7u); // the extents keep their values
        // Empty, escaping and absolute names all produce the same not-found line, built from the
        // folder exactly as given.
        EXPECT_EQ(dir.log(), "Could not Find Root File in :" + std::string(dir.root().directory()) +
                                 "\\teif\\" + folder + "\\*.*\r\n");
    }

    std::filesystem::create_directories(dir.file("teif/empty"));
    ASSERT_TRUE(
        loadPaletteFolder(dir.root(), palette, "empty", kMapEditorLoading, ProgramLog(dir.root())));
    EXPECT_EQ(shownCells(), 0);
    EXPECT_EQ(palette.cell(2, 31, 31), &palette.nullBrush);
    // An empty folder still gives the full 32 by 32 extents, so the camera lands at 704 just as it
    // does for a filled one.
    showTopLeft(view, palette);
    EXPECT_EQ(view.cameraX, 0u);
    EXPECT_EQ(view.cameraY, 704u);
}

TEST_F(ImageFoldersTest, AnotherFolderReplacesTheFirst) {
    image(dir, "teif\\one\\0_0.bmp");
    image(dir, "teif\\one\\1_1.bmp");
    image(dir, "teif\\two\\2_2.bmp");
    ASSERT_TRUE(
        loadPaletteFolder(dir.root(), palette, "one", kMapEditorLoading, ProgramLog(dir.root())));
    ASSERT_TRUE(
        loadPaletteFolder(dir.root(), palette, "two", kMapEditorLoading, ProgramLog(dir.root())));
    // Only the second folder's image remains; the first folder's list is dropped.
    EXPECT_EQ(palette.layerImages[0].count, 1);
    EXPECT_EQ(shownCells(), 1);
    EXPECT_EQ(shown(2, 2), "teif\\two\\2_2.bmp");
}

TEST_F(ImageFoldersTest, ListImageFoldersGivesSortedFolderNames) {
    std::vector<std::string> folders = {"stale"};
    // With no teif folder the listing fails and still empties the vector, so stale names never
    // survive.
    EXPECT_FALSE(listImageFolders(dir.root(), folders, ProgramLog(dir.root())));
    EXPECT_TRUE(folders.empty());
    EXPECT_EQ(dir.log(), "Could not set up the pallete's folder selection :" +
                             std::string(dir.root().directory()) + "\\teif\\*.*\r\n");

    for (const char* folder : {"water", "Caves", "forest", "a.b"})
        std::filesystem::create_directories(dir.file(std::string("teif/") + folder));
    writeText(dir.file("teif/readme.txt"), "a file, not a folder");
    ASSERT_TRUE(listImageFolders(dir.root(), folders, ProgramLog(dir.root())));
    // Plain byte order puts uppercase before lowercase; a dotted name still counts as a folder,
    // and readme.txt is left out.
    EXPECT_EQ(folders, (std::vector<std::string>{"Caves", "a.b", "forest", "water"}));
}

TEST_F(ImageFoldersTest, AddImageFileAppendsUnderTheRelativeName) {
    ImageList list;
    const std::string name = image(dir, "teif\\f\\3_7.bmp");
    ASSERT_TRUE(
        addImageFile(dir.root(), list, name.c_str(), kMapEditorLoading, ProgramLog(dir.root())));
    EXPECT_EQ(list.count, 1);
    EXPECT_EQ(list.current, list.tail);
    EXPECT_STREQ(list.tail->image.name, "teif\\f\\3_7.bmp");
    EXPECT_EQ(list.tail->image.pixelWidth, 32u);

    // Refused, list unchanged: missing, escaping, unknown extension, too long.
    const std::string tooLong =
        "teif\\" + std::string(260 - std::strlen(dir.root().directory()), 'x') + ".bmp";
    for (const std::string& refused : {std::string("teif\\f\\none.bmp"), std::string("..\\3_7.bmp"),
                                       std::string("teif\\f\\3_7.png"), tooLong})
        EXPECT_FALSE(addImageFile(dir.root(), list, refused.c_str(), kMapEditorLoading,
                                  ProgramLog(dir.root())))
            << refused;
    EXPECT_EQ(list.count, 1);
}
