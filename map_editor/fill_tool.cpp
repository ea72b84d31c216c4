/*
 * Finds, breadth-first, the 4-connected cells of one layer that hold the same image as the start
 * cell. The Fill tool paints that region on press, and its preview shows the region with the
 * brush's image.
 */
#include "map_editor_lib/fill_tool.h"

#include "tilemap/tile_map.h"

std::vector<TileIndex> fillRegion(const TileMap& map, std::uint32_t layer, TileIndex start) {
    std::vector<TileIndex> region;
    // An unloaded map, a negative start or a null start cell gives an empty region.
    if (!map.loaded || start.column < 0 || start.row < 0)
        return region;
    const auto at = [&](std::int32_t column, std::int32_t row) {
        return map.cell(layer, static_cast<std::uint32_t>(column), static_cast<std::uint32_t>(row));
    };
    const Image* target = at(start.column, start.row);
    if (target == nullptr)
        return region;
    const auto width = static_cast<std::int32_t>(map.width);
    const auto height = static_cast<std::int32_t>(map.height);
    // seen holds one byte per cell and is indexed column-major, column * height + row.
    std::vector<std::uint8_t> seen(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    const auto visit = [&](std::int32_t column, std::int32_t row) {
        if (column < 0 || row < 0 || column >= width || row >= height)
            return;
        std::uint8_t& mark = seen[static_cast<std::size_t>(column) * height + row];
        // A cell is marked when it is first reached, before its neighbours are visited, so no cell
        // enters the region twice. Cells off the map or holding another image are skipped.
        if (mark != 0 || at(column, row) != target)
            return;
        mark = 1;
        region.push_back({column, row});
    };
    visit(start.column, start.row);
    // The region itself is the queue: each cell's neighbours are looked at
    // once, in the order the cells were reached.
    for (std::size_t next = 0; next < region.size(); ++next) {
        const TileIndex cell = region[next];
        visit(cell.column - 1, cell.row);
        visit(cell.column + 1, cell.row);
        visit(cell.column, cell.row - 1);
        visit(cell.column, cell.row + 1);
    }
    return region;
}

bool FillTool::press(ToolContext& context, const ToolPoint& point) {
    const std::vector<TileIndex> region = fillRegion(context.map(), context.layer(), point.cell);
    context.paintCells(region);
    return false;
}

void FillTool::preview(const ToolContext& context, const ToolPoint& point,
                       std::vector<PreviewCell>& cells) const {
    const std::vector<Image*>& images = context.brushImages();
    if (images.empty())
        return;
    // With several brush images the preview cells carry a null image, so every region cell is
    // shown.
    const Image* image = images.size() == 1 ? images.front() : nullptr;
    const std::vector<TileIndex> region = fillRegion(context.map(), context.layer(), point.cell);
    // A single image that the start cell already holds means the fill changes nothing, so no
    // preview is added.
    if (region.empty() || (image != nullptr &&
                           context.map().cell(context.layer(),
                                              static_cast<std::uint32_t>(point.cell.column),
                                              static_cast<std::uint32_t>(point.cell.row)) == image))
        return; // nothing would change
    cells.reserve(cells.size() + region.size());
    for (const TileIndex& cell : region)
        cells.push_back({context.layer(), cell, image});
}
