#include "map_editor_lib/stamp_tool.h"

#include <algorithm>

#include "map_editor_lib/corner_drag_tool.h"

template <typename Visit>
void StampTool::forEachCell(const TileMap& map, TileIndex origin, Visit visit) const {
    if (stamp_.empty() || !map.loaded || stamp_.grid != map.gridVersion())
        return;
    const CellRect inside =
        clipToMap({origin.column, origin.row, stamp_.columns, stamp_.rows}, map.width, map.height);
    for (std::uint32_t layer = 0; layer < kLayerCount; ++layer)
        for (std::int32_t column = inside.column; column < inside.column + inside.columns; ++column)
            for (std::int32_t row = inside.row; row < inside.row + inside.rows; ++row) {
                Image* image = stamp_.cells[layer][static_cast<std::size_t>(column - origin.column) *
                                                       static_cast<std::size_t>(stamp_.rows) +
                                                   static_cast<std::size_t>(row - origin.row)];
                if (image != nullptr)
                    visit(CellPaint{layer, {column, row}, image});
            }
}

bool StampTool::press(ToolContext& context, const ToolPoint& point) {
    std::vector<CellPaint> cells;
    forEachCell(context.map(), point.cell, [&](const CellPaint& cell) { cells.push_back(cell); });
    context.setCells(cells);
    return false;
}

void StampTool::preview(const ToolContext& context, const ToolPoint& point,
                        std::vector<PreviewCell>& cells) const {
    const TileMap& map = context.map();
    forEachCell(map, point.cell, [&](const CellPaint& cell) {
        cells.push_back({cell.layer, cell.cell, cell.image});
    });
}

CellFootprint StampTool::footprint() const {
    if (stamp_.empty())
        return {};
    return {0, 0, stamp_.columns - 1, stamp_.rows - 1};
}
