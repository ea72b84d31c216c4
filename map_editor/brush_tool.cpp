/*
 * Paints and previews a square brush covering 2*reach+1 cells on a side around the pointed cell.
 * dab asks the context to paint every cell of the square. preview hands the square to
 * squarePreview, which lists only the cells on the map whose image would change.
 */
#include "map_editor_lib/brush_tool.h"

#include "tilemap/tile_map.h"

// With a reach of 1 at (5,5), columns 4 to 6 and rows 4 to 6 are painted: nine cells, passed on
// even when they lie off the map.
void BrushTool::dab(ToolContext& context, TileIndex centre) {
    for (std::int32_t i = 0; i <= 2 * reach_; ++i)
        for (std::int32_t j = 0; j <= 2 * reach_; ++j)
            context.paintCell(centre.column - reach_ + i, centre.row - reach_ + j);
}

void BrushTool::preview(const ToolContext& context, const ToolPoint& point,
                        std::vector<PreviewCell>& cells) const {
    const std::vector<Image*>& images = context.brushImages();
    if (images.empty())
        return; // nothing is painted
    // A single brush image is previewed as that image; several images give nullptr.
    squarePreview(context.map(), context.layer(), images.size() == 1 ? images.front() : nullptr,
                  point.cell, reach_, cells);
}

void squarePreview(const TileMap& map, std::uint32_t layer, const Image* image, TileIndex centre,
                   std::int32_t reach, std::vector<PreviewCell>& cells) {
    for (std::int32_t i = 0; i <= 2 * reach; ++i)
        for (std::int32_t j = 0; j <= 2 * reach; ++j) {
            const TileIndex cell{centre.column - reach + i, centre.row - reach + j};
            // Negative indices are skipped before the unsigned cast, which would turn them into
            // huge indices.
            if (cell.column < 0 || cell.row < 0)
                continue;
            const Image* held = map.cell(layer, static_cast<std::uint32_t>(cell.column),
                                         static_cast<std::uint32_t>(cell.row));
            if (held == nullptr || held == image)
                continue; // outside the map, or no change
            cells.push_back({layer, cell, image});
        }
}
