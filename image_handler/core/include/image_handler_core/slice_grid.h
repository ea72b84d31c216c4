#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/image.h"

// Slice by Grid: the cells of a sprite sheet laid out on a regular grid, as
// frames. Plain functions over numbers and pixels; the dialog and the tests
// call them.
//
// The grid is given by its number of columns and rows, or by the size of a
// cell in texels; margin texels are left on every side of the image and
// spacing texels between two cells. Sizes that do not divide leave the
// texels that are left over at the right and bottom edges out of every
// cell: by count, a cell is (width - 2 margin - (columns - 1) spacing) /
// columns texels wide, rounded down; by size, as many whole cells as fit.

struct SliceGrid {
    enum class By { count, size };
    By by = By::count;
    std::uint32_t columns = 1;
    std::uint32_t rows = 1;
    std::uint32_t cellWidth = 32;
    std::uint32_t cellHeight = 32;
    std::uint32_t margin = 0;
    std::uint32_t spacing = 0;
    bool skipEmpty = false; // leave out cells wholly of the colour key
    bool operator==(const SliceGrid&) const = default;
};

// A cell in texels, x from the image's left edge and y from its top edge (as
// the sheet is read, row by row from the top).
struct SliceCell {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const SliceCell&) const = default;
};

// The grid's cells over an image width x height texels, in reading order
// (rows from the top, each from the left). No cells, with the reason, when
// the grid does not fit the image or asks for more than kMaxSliceCells.
struct SliceLayout {
    std::uint32_t columns = 0;
    std::uint32_t rows = 0;
    std::uint32_t cellWidth = 0;
    std::uint32_t cellHeight = 0;
    std::vector<SliceCell> cells;
    std::string reason;
};
constexpr std::uint32_t kMaxSliceCells = 512u * 512u;
SliceLayout sliceLayout(const SliceGrid& grid, std::uint32_t width, std::uint32_t height);

// True when every texel of the cell is the colour key (alpha 0 in decoded
// pixels: BGRA, rows bottom-up, width x height). False without pixels.
bool cellIsEmpty(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
                 const SliceCell& cell);

// The cell as a frame of texture space, each edge exactly the texel edge
// (k / width or k / height as one division gives it, as the corner boxes
// make it from whole texels).
Frame cellFrame(const SliceCell& cell, std::uint32_t width, std::uint32_t height);

// The frames of the grid over an image, in reading order, empty cells left
// out when the grid says so (pixels as cellIsEmpty takes them; with none,
// no cell counts as empty).
std::vector<Frame> sliceFrames(const SliceGrid& grid, const std::uint8_t* pixels,
                               std::uint32_t width, std::uint32_t height);
