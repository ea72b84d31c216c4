/*
 * Divides an image into a grid of cells with a margin around the grid and spacing between cells,
 * sized either by a set number of columns and rows or by a set cell size. Each cell then becomes a
 * frame of texture fractions. sliceLayout does the measuring through alongSide, once per axis.
 * sliceFrames lists the resulting cells and, when skipEmpty is set, drops those whose pixels all
 * have a zero fourth byte.
 */
#include "image_handler_core/slice_grid.h"

#include <algorithm>
#include <string>

namespace {

// Cells along one side of `length` texels: their count and size, or a
// reason (name: "columns" or "rows", side: "width" or "height").
bool alongSide(const SliceGrid& grid, std::uint32_t length, std::uint32_t count, std::uint32_t size,
               const char* name, const char* side, std::uint32_t& cells, std::uint32_t& cellSize,
               std::string& reason) {
    // By count: 100 texels with margin 2, spacing 4 and 3 columns leave 96 inside and 88 free, so
    // each cell is 29 texels and one texel is left over. By size: 30-texel cells fit (96 + 4) /
    // (30 + 4) = 2 times.
    const std::int64_t inside = std::int64_t(length) - 2 * std::int64_t(grid.margin);
    if (grid.by == SliceGrid::By::count) {
        if (count == 0) {
            reason = std::string("at least one of the ") + name;
            return false;
        }
        const std::int64_t free = inside - std::int64_t(count - 1) * grid.spacing;
        // Each cell needs at least one texel.
        if (free < std::int64_t(count)) {
            reason = std::string("the ") + name + " do not fit the image's " + side + " of " +
                     std::to_string(length) + " texels";
            return false;
        }
        cells = count;
        cellSize = std::uint32_t(free / count);
        return true;
    }
    if (size == 0) {
        reason = std::string("a cell ") + side + " of at least one texel";
        return false;
    }
    const std::int64_t fitting =
        inside < std::int64_t(size) ? 0
                                    : (inside + grid.spacing) / (std::int64_t(size) + grid.spacing);
    if (fitting == 0) {
        reason = std::string("no cell fits the image's ") + side + " of " + std::to_string(length) +
                 " texels";
        return false;
    }
    cells = std::uint32_t(fitting);
    cellSize = size;
    return true;
}

} // namespace

SliceLayout sliceLayout(const SliceGrid& grid, std::uint32_t width, std::uint32_t height) {
    SliceLayout layout;
    if (width == 0 || height == 0) {
        layout.reason = "no image is open";
        return layout;
    }
    if (!alongSide(grid, width, grid.columns, grid.cellWidth, "columns", "width", layout.columns,
                   layout.cellWidth, layout.reason) ||
        !alongSide(grid, height, grid.rows, grid.cellHeight, "rows", "height", layout.rows,
                   layout.cellHeight, layout.reason)) {
        // A failure on either axis leaves no partial sizes behind, only the reason.
        layout.columns = layout.rows = layout.cellWidth = layout.cellHeight = 0;
        return layout;
    }
    // Multiplied as 64-bit so two large counts cannot wrap before the comparison. Too many cells
    // keeps the counts and sizes but lists no cells.
    if (std::uint64_t(layout.columns) * layout.rows > kMaxSliceCells) {
        layout.reason = "more than " + std::to_string(kMaxSliceCells) + " cells";
        return layout;
    }
    layout.cells.reserve(std::size_t(layout.columns) * layout.rows);
    // Cells go row by row from the top left. Here y counts down from the image's top, which
    // matches the bottom-up row lookup in cellIsEmpty.
    for (std::uint32_t row = 0; row < layout.rows; ++row)
        for (std::uint32_t column = 0; column < layout.columns; ++column)
            layout.cells.push_back({grid.margin + column * (layout.cellWidth + grid.spacing),
                                    grid.margin + row * (layout.cellHeight + grid.spacing),
                                    layout.cellWidth, layout.cellHeight});
    return layout;
}

bool cellIsEmpty(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
                 const SliceCell& cell) {
    // With no pixels, or with a cell starting outside the image, the cell counts as not empty, so
    // sliceFrames keeps it. A cell running past the edges is checked only inside the image.
    if (pixels == nullptr || cell.x >= width || cell.y >= height)
        return false;
    const std::uint32_t right = cell.x + std::min(cell.width, width - cell.x);
    const std::uint32_t bottom = cell.y + std::min(cell.height, height - cell.y);
    for (std::uint32_t y = cell.y; y < bottom; ++y) {
        // Rows are stored from the bottom up.
        const std::uint8_t* row = pixels + std::size_t(height - 1 - y) * width * 4;
        for (std::uint32_t x = cell.x; x < right; ++x)
            if (row[std::size_t(x) * 4 + 3] != 0)
                return false;
    }
    return true;
}

Frame cellFrame(const SliceCell& cell, std::uint32_t width, std::uint32_t height) {
    Frame frame;
    // Flips y into fractions measured from the bottom: in a 64-texel-high image, a cell at y 0 and
    // 16 high spans top 1.0 to bottom 0.75.
    frame.left = double(cell.x) / width;
    frame.right = double(cell.x + cell.width) / width;
    frame.top = double(height - cell.y) / height;
    frame.bottom = double(height - cell.y - cell.height) / height;
    return frame;
}

std::vector<Frame> sliceFrames(const SliceGrid& grid, const std::uint8_t* pixels,
                               std::uint32_t width, std::uint32_t height) {
    std::vector<Frame> frames;
    for (const SliceCell& cell : sliceLayout(grid, width, height).cells)
        if (!grid.skipEmpty || !cellIsEmpty(pixels, width, height, cell))
            frames.push_back(cellFrame(cell, width, height));
    return frames;
}
