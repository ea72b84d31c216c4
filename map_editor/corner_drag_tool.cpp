/*
 * Turns a mouse drag into a rectangle of cells. press fixes the anchor, move follows the last cell
 * while the button is held, and release hands the final rectangle to finished, with dragRect
 * giving the rectangle so far. cornerRect orders any two corners and clipToMap trims a rectangle
 * to the map.
 */
#include "map_editor_lib/corner_drag_tool.h"

#include <algorithm>

// Both corners are inclusive: from (5,2) to (3,4) gives left 3, top 2, 3 columns and 3 rows, and
// the same cell twice gives 1x1.
CellRect cornerRect(TileIndex from, TileIndex to) {
    const std::int32_t left = std::min(from.column, to.column);
    const std::int32_t top = std::min(from.row, to.row);
    return {left, top, std::max(from.column, to.column) - left + 1,
            std::max(from.row, to.row) - top + 1};
}

// The 64-bit sums cannot overflow; on a 4x4 map, (-2,1,5,3) becomes (0,1,3,3).
CellRect clipToMap(const CellRect& rect, std::uint32_t width, std::uint32_t height) {
    const std::int64_t left = std::max<std::int64_t>(rect.column, 0);
    const std::int64_t top = std::max<std::int64_t>(rect.row, 0);
    const std::int64_t right = std::min<std::int64_t>(std::int64_t(rect.column) + rect.columns, width);
    const std::int64_t bottom = std::min<std::int64_t>(std::int64_t(rect.row) + rect.rows, height);
    // An empty or wholly outside rectangle gives the default, empty one.
    if (rect.empty() || right <= left || bottom <= top)
        return {};
    return {static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
            static_cast<std::int32_t>(right - left), static_cast<std::int32_t>(bottom - top)};
}

bool CornerDragTool::press(ToolContext& context, const ToolPoint& point) {
    anchor_ = last_ = point.cell;
    dragging_ = true;
    dragged(context, cornerRect(anchor_, last_));
    return true;
}

void CornerDragTool::move(ToolContext& context, const ToolPoint& point, bool held) {
    // Moves outside the view are ignored, so last_ keeps the last cell seen inside it.
    if (!held || !dragging_ || !point.inView)
        return;
    last_ = point.cell;
    dragged(context, cornerRect(anchor_, last_));
}

void CornerDragTool::release(ToolContext& context, const ToolPoint& point) {
    if (!dragging_)
        return;
    dragging_ = false;
    // Releasing outside the view falls back to last_.
    if (point.inView)
        last_ = point.cell;
    finished(context, cornerRect(anchor_, last_));
}

CellRect CornerDragTool::dragRect(const ToolPoint& point) const {
    return cornerRect(anchor_, point.inView ? point.cell : last_);
}
