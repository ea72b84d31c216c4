/*
 * A press on a map cell makes that cell's image on the painting layer the brush; the tool then
 * switches to the 1x1 brush and tells the palette. No gesture follows.
 */
#include "map_editor_lib/ink_drop_tool.h"

#include "tilemap/tile_map.h"

bool InkDropTool::press(ToolContext& context, const ToolPoint& point) {
    const TileMap& map = context.map();
    if (map.loaded && point.cell.column >= 0 && point.cell.row >= 0) {
        // Outside the map the brush stays as it was.
        if (Image* image = map.cell(context.layer(), static_cast<std::uint32_t>(point.cell.column),
                                    static_cast<std::uint32_t>(point.cell.row)))
            context.setBrushImages({image});
    }
    context.chooseTool(BrushMode::Brush1x1);
    context.announce(ToolNotice::inkDropPicked);
    return false;
}
