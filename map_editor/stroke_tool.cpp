/*
 * Paints a continuous stroke of cells: press() paints the first cell, and each held move paints
 * every cell on the straight line from the last painted cell to the new one. The line is dropped
 * while the pointer is outside the view, so re-entering paints a single cell instead of a line
 * across the gap.
 */
#include "map_editor_lib/stroke_tool.h"

#include "map_editor_lib/view_math.h"

bool StrokeTool::press(ToolContext& context, const ToolPoint& point) {
    dab(context, point.cell);
    last_ = point.cell;
    anchored_ = point.inView;
    // True keeps the gesture open, so ToolManager passes later moves with held set.
    return true;
}

void StrokeTool::move(ToolContext& context, const ToolPoint& point, bool held) {
    if (!held)
        return;
    if (!point.inView) {
        anchored_ = false;
        return;
    }
    if (!anchored_) {
        dab(context, point.cell);
    } else {
        // strokeCells() leaves out its starting cell, so last_ is not painted a second time.
        for (const TileIndex& between : strokeCells(last_, point.cell))
            dab(context, between);
    }
    last_ = point.cell;
    anchored_ = true;
}
