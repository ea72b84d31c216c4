#pragma once

#include "map_editor_lib/tool.h"

// The rectangle between two cells, both included, whichever way round they
// are (a drag up and to the left gives the same rectangle as one down and to
// the right).
CellRect cornerRect(TileIndex from, TileIndex to);

// What the Rectangle and the Select share: a press fixes one corner, the
// pointer's cell is the opposite one while the button is held, and the
// release ends the drag. The rectangle may reach past the map's edge; what
// becomes of it is the tool's (dragged while it follows the pointer,
// finished at the release). A cancelled drag does nothing more.
class CornerDragTool : public Tool {
public:
    bool press(ToolContext& context, const ToolPoint& point) override;
    void move(ToolContext& context, const ToolPoint& point, bool held) override;
    void release(ToolContext& context, const ToolPoint& point) override;
    void cancel(ToolContext&) override { dragging_ = false; }

    // The drag under way: its rectangle with the pointer at point.
    bool dragging() const { return dragging_; }
    CellRect dragRect(const ToolPoint& point) const;

protected:
    virtual void dragged(ToolContext&, const CellRect&) {}
    virtual void finished(ToolContext& context, const CellRect& rect) = 0;

private:
    TileIndex anchor_{0, 0};
    TileIndex last_{0, 0}; // the opposite corner, as the pointer last left it in the view
    bool dragging_ = false;
};
