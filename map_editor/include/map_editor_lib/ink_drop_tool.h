#pragma once

#include "map_editor_lib/tool.h"

// The Ink Drop: a click takes the image of the painting layer's cell under
// the pointer as the brush (outside the map the brush stays as it was), then
// the 1 x 1 brush becomes the tool and the windows hear of the pick. The
// click is the whole gesture: a move with the button still down paints
// nothing.
class InkDropTool : public Tool {
public:
    bool press(ToolContext& context, const ToolPoint& point) override;
    void move(ToolContext&, const ToolPoint&, bool) override {}
    void release(ToolContext&, const ToolPoint&) override {}
    void cancel(ToolContext&) override {}
    void preview(const ToolContext&, const ToolPoint&, std::vector<PreviewCell>&) const override {}
    CellFootprint footprint() const override { return {}; }
};
