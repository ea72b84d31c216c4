/*
 * Dragging selects the dragged rectangle clipped to the map, or nothing without a loaded map.
 */
#include "map_editor_lib/select_tool.h"

#include "tilemap/tile_map.h"

void SelectTool::dragged(ToolContext& context, const CellRect& rect) {
    const TileMap& map = context.map();
    context.setSelection(map.loaded ? clipToMap(rect, map.width, map.height) : CellRect{});
}
