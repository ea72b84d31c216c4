/*
 * Turns a dragged cell rectangle into the map cells it covers, paints those cells when the drag
 * ends, and builds the preview: a square at the cursor before a drag, and the changed cells of the
 * rectangle during one.
 */
#include "map_editor_lib/rectangle_tool.h"

#include "map_editor_lib/brush_tool.h"
#include "tilemap/tile_map.h"

// Clips to the map first, so cells outside it are dropped and an empty clip gives an empty list.
// Cells come out column by column, top row first: a rectangle of 2 columns and 3 rows at (1, 1)
// gives (1,1), (1,2), (1,3), (2,1), (2,2), (2,3).
std::vector<TileIndex> cellsOf(const CellRect& rect, const TileMap& map) {
    const CellRect inside = clipToMap(rect, map.width, map.height);
    std::vector<TileIndex> cells;
    cells.reserve(static_cast<std::size_t>(inside.columns) * static_cast<std::size_t>(inside.rows));
    for (std::int32_t column = inside.column; column < inside.column + inside.columns; ++column)
        for (std::int32_t row = inside.row; row < inside.row + inside.rows; ++row)
            cells.push_back({column, row});
    return cells;
}

void RectangleTool::finished(ToolContext& context, const CellRect& rect) {
    // Nothing is painted while no map is loaded.
    if (!context.map().loaded)
        return;
    const std::vector<TileIndex> cells = cellsOf(rect, context.map());
    context.paintCells(cells);
}

void RectangleTool::preview(const ToolContext& context, const ToolPoint& point,
                            std::vector<PreviewCell>& cells) const {
    const std::vector<Image*>& images = context.brushImages();
    if (images.empty() || !context.map().loaded)
        return;
    // Only a single-image brush previews with its image; a brush of several images previews with a
    // null image.
    const Image* image = images.size() == 1 ? images.front() : nullptr;
    if (!dragging()) {
        squarePreview(context.map(), context.layer(), image, point.cell, 0, cells);
        return;
    }
    const std::uint32_t layer = context.layer();
    // A cell already holding the preview image is left out, so only cells that would change are
    // shown.
    for (const TileIndex& cell : cellsOf(dragRect(point), context.map())) {
        const Image* held = context.map().cell(layer, static_cast<std::uint32_t>(cell.column),
                                               static_cast<std::uint32_t>(cell.row));
        if (held != image)
            cells.push_back({layer, cell, image});
    }
}
