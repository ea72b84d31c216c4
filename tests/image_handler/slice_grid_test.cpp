// Slice by Grid: the cells of a grid over a sheet, and the exact frames.
#include "image_handler_core/slice_grid.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

SliceGrid byCount(std::uint32_t columns, std::uint32_t rows, std::uint32_t margin = 0,
                  std::uint32_t spacing = 0) {
    SliceGrid grid;
    grid.columns = columns;
    grid.rows = rows;
    grid.margin = margin;
    grid.spacing = spacing;
    return grid;
}

// Sets `by` to size, so the grid is cut into as many whole cells of the given width and height as
// fit the image.
SliceGrid bySize(std::uint32_t width, std::uint32_t height, std::uint32_t margin = 0,
                 std::uint32_t spacing = 0) {
    SliceGrid grid;
    grid.by = SliceGrid::By::size;
    grid.cellWidth = width;
    grid.cellHeight = height;
    grid.margin = margin;
    grid.spacing = spacing;
    return grid;
}

// Each case gives a grid and an image size, then the layout it should give. An empty reason means
// the grid is accepted; a refused grid gives zero columns, rows and sizes, no cells, and the
// reason text.
TEST(SliceGrid, CellsInReadingOrderForEveryKindOfGrid) {
    // Worked case "margin and spacing": the width is 54, less a margin of 2 on both sides and 2
    // spacings of 1, which leaves 48, so 3 columns of 16 each. Across, the cells start at x 2, 19
    // and 36. The height is 40 - 4 - 1 = 35 over 2 rows, which gives 17 with the odd texel
    // dropped, so the rows start at y 2 and 20. Cells are x, y from the top, width and height.
    const struct {
        const char* name;
        SliceGrid grid;
        std::uint32_t width, height;
        std::uint32_t columns, rows, cellWidth, cellHeight;
        std::vector<SliceCell> firstCells; // the first cells, in order
        SliceCell last;
        const char* reason;
    } cases[] = {
        {"4 x 4 of 64",
         byCount(4, 4),
         64,
         64,
         4,
         4,
         16,
         16,
         {{0, 0, 16, 16}, {16, 0, 16, 16}, {32, 0, 16, 16}, {48, 0, 16, 16}, {0, 16, 16, 16}},
         {48, 48, 16, 16},
         ""},
        {"by size, the same",
         bySize(16, 16),
         64,
         64,
         4,
         4,
         16,
         16,
         {{0, 0, 16, 16}},
         {48, 48, 16, 16},
         ""},
        {"one row of 2",
         byCount(2, 1),
         64,
         32,
         2,
         1,
         32,
         32,
         {{0, 0, 32, 32}, {32, 0, 32, 32}},
         {32, 0, 32, 32},
         ""},
        {"margin and spacing",
         byCount(3, 2, 2, 1),
         54,
         40,
         3,
         2,
         16,
         17,
         {{2, 2, 16, 17}, {19, 2, 16, 17}, {36, 2, 16, 17}, {2, 20, 16, 17}},
         {36, 20, 16, 17},
         ""},
        {"by size with margin and spacing",
         bySize(16, 17, 2, 1),
         54,
         40,
         3,
         2,
         16,
         17,
         {{2, 2, 16, 17}},
         {36, 20, 16, 17},
         ""},
        // 100 / 3 = 33 rest 1; 10 / 3 = 3 rest 1: the rest is left out.
        {"sizes that do not divide, by count",
         byCount(3, 3),
         100,
         10,
         3,
         3,
         33,
         3,
         {{0, 0, 33, 3}, {33, 0, 33, 3}},
         {66, 6, 33, 3},
         ""},
        // Three whole cells of 30 fit 100; the last 10 texels are no cell.
        {"sizes that do not divide, by size",
         bySize(30, 30),
         100,
         64,
         3,
         2,
         30,
         30,
         {{0, 0, 30, 30}},
         {60, 30, 30, 30},
         ""},
        {"a cell the whole image",
         byCount(1, 1),
         7,
         5,
         1,
         1,
         7,
         5,
         {{0, 0, 7, 5}},
         {0, 0, 7, 5},
         ""},
        {"more columns than texels",
         byCount(65, 1),
         64,
         64,
         0,
         0,
         0,
         0,
         {},
         {},
         "the columns do not fit the image's width of 64 texels"},
        {"margins eat the image",
         byCount(1, 1, 32),
         64,
         64,
         0,
         0,
         0,
         0,
         {},
         {},
         "the columns do not fit the image's width of 64 texels"},
        {"no rows", byCount(2, 0), 64, 64, 0, 0, 0, 0, {}, {}, "at least one of the rows"},
        {"cells larger than the image",
         bySize(16, 80),
         64,
         64,
         0,
         0,
         0,
         0,
         {},
         {},
         "no cell fits the image's height of 64 texels"},
        {"cell width 0",
         bySize(0, 8),
         64,
         64,
         0,
         0,
         0,
         0,
         {},
         {},
         "a cell width of at least one texel"},
        {"no image", byCount(1, 1), 0, 0, 0, 0, 0, 0, {}, {}, "no image is open"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SliceLayout layout = sliceLayout(c.grid, c.width, c.height);
        EXPECT_EQ(layout.reason, c.reason);
        EXPECT_EQ(layout.columns, c.columns);
        EXPECT_EQ(layout.rows, c.rows);
        EXPECT_EQ(layout.cellWidth, c.cellWidth);
        EXPECT_EQ(layout.cellHeight, c.cellHeight);
        // This is an assert and not an expect, so that the indexing below never runs past the
        // cells. Refused cases require zero cells.
        ASSERT_EQ(layout.cells.size(), std::size_t(c.columns) * c.rows);
        for (std::size_t i = 0; i < c.firstCells.size(); ++i)
            EXPECT_EQ(layout.cells[i], c.firstCells[i]) << "cell " << i;
        // Refused cases have no last cell to compare.
        if (!layout.cells.empty()) {
            EXPECT_EQ(layout.cells.back(), c.last);
        }
    }
}

// Frames are fractions of the sheet with y going up. A cell's top edge in texels from the top
// becomes 1 - y / height, so the first cell's top is 1.0.
TEST(SliceGrid, FramesLieExactlyOnTexelEdges) {
    // A 512 x 512 sheet (the largest the handler holds) in 8 x 8: frame i
    // spans texels 64 (i % 8) to 64 (i % 8 + 1) across and rows 64 (i / 8)
    // to 64 (i / 8 + 1) from the top.
    const std::vector<Frame> frames = sliceFrames(byCount(8, 8), nullptr, 512, 512);
    ASSERT_EQ(frames.size(), 64u);
    EXPECT_EQ(frames[0].left, 0.0);
    EXPECT_EQ(frames[0].right, 0.125);
    EXPECT_EQ(frames[0].top, 1.0);
    EXPECT_EQ(frames[0].bottom, 0.875);
    EXPECT_EQ(frames[9].left, 0.125);
    EXPECT_EQ(frames[9].top, 0.875);
    EXPECT_EQ(frames[63].right, 1.0);
    EXPECT_EQ(frames[63].bottom, 0.0);
    // Edges exact only in binary, and thirds: each the one division's result,
    // the same number a corner box makes of whole texels.
    const std::vector<Frame> thin = sliceFrames(bySize(1, 1, 1, 1), nullptr, 128, 3);
    ASSERT_EQ(thin.size(), 63u);
    EXPECT_EQ(thin[0].left, 1.0 / 128);
    EXPECT_EQ(thin[0].right, 2.0 / 128);
    EXPECT_EQ(thin[0].top, 2.0 / 3);
    EXPECT_EQ(thin[0].bottom, 1.0 / 3);
    EXPECT_EQ(thin[1].left, 3.0 / 128);
}

// The test tells apart cells that are wholly keyed and cells that are only partly keyed, both for
// single cells and for the frames kept.
TEST(SliceGrid, SkipEmptyLeavesOutCellsWhollyOfTheColourKey) {
    // 4 x 2 texels, bottom-up BGRA: the top row is keyed out except texel
    // (3, 0); the bottom row is opaque except texel (0, 1).
    std::vector<std::uint8_t> pixels(4 * 2 * 4, 255);
    // Marks a texel as keyed by zeroing its alpha byte. Rows are stored bottom-up, so texel row
    // yFromTop lives at stored row 2 - 1 - yFromTop, and the byte sits 4 per texel and 4 texels
    // per row into the buffer.
    const auto key = [&](std::uint32_t x, std::uint32_t yFromTop) {
        pixels[((2 - 1 - yFromTop) * 4 + x) * 4 + 3] = 0;
    };
    for (std::uint32_t x = 0; x < 3; ++x)
        key(x, 0);
    key(0, 1);
    SliceGrid grid = bySize(1, 1);
    // Texels (0, 0), (1, 0), (2, 0) and (0, 1) are keyed. The 1 x 2 box over column 0 is empty,
    // but the 2 x 2 box also holds (1, 1), which is opaque.
    EXPECT_TRUE(cellIsEmpty(pixels.data(), 4, 2, {0, 0, 1, 1}));
    EXPECT_FALSE(cellIsEmpty(pixels.data(), 4, 2, {3, 0, 1, 1}));
    EXPECT_TRUE(cellIsEmpty(pixels.data(), 4, 2, {0, 0, 3, 1}));
    EXPECT_TRUE(cellIsEmpty(pixels.data(), 4, 2, {0, 0, 1, 2}));
    EXPECT_FALSE(cellIsEmpty(pixels.data(), 4, 2, {0, 0, 2, 2}));
    // With no pixels, no cell counts as empty.
    EXPECT_FALSE(cellIsEmpty(nullptr, 4, 2, {0, 0, 1, 1}));
    // With skipEmpty off, all 4 x 2 cells become frames, keyed or not.
    EXPECT_EQ(sliceFrames(grid, pixels.data(), 4, 2).size(), 8u);
    grid.skipEmpty = true;
    // Only (3, 0), (1, 1), (2, 1) and (3, 1) are kept, still in reading order. The second kept
    // frame, (1, 1), therefore starts at 0.25 across and its top is 0.5.
    const std::vector<Frame> kept = sliceFrames(grid, pixels.data(), 4, 2);
    ASSERT_EQ(kept.size(), 4u);
    EXPECT_EQ(kept[0].left, 0.75); // (3, 0), then the bottom row from x 1
    EXPECT_EQ(kept[0].top, 1.0);
    EXPECT_EQ(kept[1].left, 0.25);
    EXPECT_EQ(kept[1].top, 0.5);
    EXPECT_EQ(kept[3].left, 0.75);
}

} // namespace
