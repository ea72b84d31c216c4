#pragma once

#include "map_editor_lib/corner_drag_tool.h"

// The Select: drag a rectangle of cells; its part inside the map is the
// selection from the press on (a click selects one cell, a click outside
// the map selects nothing). Changes no cell.
class SelectTool : public CornerDragTool {
public:
    void preview(const ToolContext&, const ToolPoint&, std::vector<PreviewCell>&) const override {}
    CellFootprint footprint() const override { return {}; }
    QString stepText() const override { return QStringLiteral("Select"); }

protected:
    void dragged(ToolContext& context, const CellRect& rect) override;
    void finished(ToolContext& context, const CellRect& rect) override { dragged(context, rect); }
};
