#pragma once

#include "map_editor_lib/stroke_tool.h"

// The Eraser: the brush becomes the map's empty image (and stays so after
// another tool is chosen, until an image is picked), then one cell is
// painted as the 1 x 1 brush paints it.
class EraserTool : public StrokeTool {
public:
    void preview(const ToolContext& context, const ToolPoint& point,
                 std::vector<PreviewCell>& cells) const override;
    CellFootprint footprint() const override { return {}; }

protected:
    void dab(ToolContext& context, TileIndex centre) override;
};
