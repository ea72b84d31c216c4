#pragma once

#include "map_editor_lib/corner_drag_tool.h"

// The Rectangle: drag a rectangle of cells; at the release its cells inside
// the map (column by column) are painted with the brush on the painting
// layer, each with one of its images at random when it holds several. After
// the Eraser the brush is the empty image, and the rectangle erases.
class RectangleTool : public CornerDragTool {
public:
    void preview(const ToolContext& context, const ToolPoint& point,
                 std::vector<PreviewCell>& cells) const override;
    CellFootprint footprint() const override { return {}; }

protected:
    void finished(ToolContext& context, const CellRect& rect) override;
};

// The cells of rect inside the map, column by column.
std::vector<TileIndex> cellsOf(const CellRect& rect, const TileMap& map);
