#pragma once

#include "map_editor_lib/tool.h"

// What the painting tools share: a dab at the press, then, while the button
// is held, a dab on every cell of the straight line from the last position's
// cell to the new one (strokeCells, view_math.h), so that a fast drag leaves
// no gaps. With the pointer off the view nothing is painted, and the line
// starts afresh where it comes back. Nothing happens at the release.
class StrokeTool : public Tool {
public:
    bool press(ToolContext& context, const ToolPoint& point) override;
    void move(ToolContext& context, const ToolPoint& point, bool held) override;
    void release(ToolContext&, const ToolPoint&) override {}
    void cancel(ToolContext&) override {}

protected:
    // Paints one dab centred on a cell.
    virtual void dab(ToolContext& context, TileIndex centre) = 0;

private:
    TileIndex last_{0, 0}; // the cell of the stroke's last position
    bool anchored_ = false; // last_ is where the line goes on from
};
