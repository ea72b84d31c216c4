/*
 * The Eraser paints the map's empty image. Each dab first makes the brush hold exactly that image
 * when it holds anything else, then paints the centre cell. The preview shows only that cell,
 * against the map's nullBrush, because the reach is 0.
 */
#include "map_editor_lib/eraser_tool.h"

#include "map_editor_lib/brush_tool.h"
#include "tilemap/tile_map.h"

void EraserTool::dab(ToolContext& context, TileIndex centre) {
    Image* empty = context.emptyImage();
    const std::vector<Image*>& brush = context.brushImages();
    if (brush.size() != 1 || brush.front() != empty)
        context.setBrushImages({empty});
    context.paintCell(centre.column, centre.row);
}

void EraserTool::preview(const ToolContext& context, const ToolPoint& point,
                         std::vector<PreviewCell>& cells) const {
    // Whatever the brush holds now, the Eraser paints the empty image.
    squarePreview(context.map(), context.layer(), &context.map().nullBrush, point.cell, 0, cells);
}
