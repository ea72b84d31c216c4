/*
 * Paints a held stamp, a rectangle of per-layer images, onto the map with its top-left corner at
 * the pointer's cell. hold() groups the stamp's non-null cells by image for each layer, and
 * forEachCell() turns each group's offsets back into map cells, clipped to the map. press() paints
 * those cells at once and preview() lists them. Both do nothing while the stamp is empty, the map
 * is not loaded, or the map's grid version differs from the one the stamp was made for.
 */
#include "map_editor_lib/stamp_tool.h"

#include <algorithm>

#include "map_editor_lib/corner_drag_tool.h"

void StampTool::hold(Stamp stamp) {
    stamp_ = std::move(stamp);
    // Counts every hold, including holds of the same stamp again; drop() leaves the count as it
    // is.
    ++holds_;
    for (std::uint32_t layer = 0; layer < kLayerCount; ++layer) {
        std::vector<Group>& groups = groups_[layer];
        groups.clear();
        const std::vector<Image*>& cells = stamp_.cells[layer];
        for (std::size_t offset = 0; offset < cells.size(); ++offset) {
            Image* image = cells[offset];
            // Null cells never enter a group, so they leave the map's cell unchanged when the
            // stamp is painted.
            if (image == nullptr)
                continue;
            // A stamp holds a few images: the last group found is most often
            // the one.
            auto group = std::find_if(groups.rbegin(), groups.rend(),
                                      [image](const Group& g) { return g.image == image; });
            if (group == groups.rend()) {
                groups.push_back({image, {}});
                group = groups.rbegin();
            }
            // The offset is the cell's index in the layer's column-major cell list; forEachCell()
            // splits it with the stamp's row count.
            group->offsets.push_back(static_cast<std::uint32_t>(offset));
        }
    }
}

void StampTool::drop() {
    stamp_ = Stamp{};
    for (std::vector<Group>& groups : groups_)
        groups.clear();
}

template <typename Visit>
void StampTool::forEachCell(const TileMap& map, TileIndex origin, Visit visit) const {
    // A grid version other than the stamp's means the stamp's image pointers belong to another
    // grid, so nothing is painted.
    if (stamp_.empty() || !map.loaded || stamp_.grid != map.gridVersion())
        return;
    const CellRect inside =
        clipToMap({origin.column, origin.row, stamp_.columns, stamp_.rows}, map.width, map.height);
    if (inside.empty())
        return;
    const auto rows = static_cast<std::uint32_t>(stamp_.rows);
    for (std::uint32_t layer = 0; layer < kLayerCount; ++layer)
        for (const Group& group : groups_[layer])
            for (const std::uint32_t offset : group.offsets) {
                // Cells run down each column first: with 3 rows, offset 7 is column 7 / 3 = 2 and
                // row 7 % 3 = 1 from the origin.
                const TileIndex cell{origin.column + static_cast<std::int32_t>(offset / rows),
                                     origin.row + static_cast<std::int32_t>(offset % rows)};
                if (inside.contains(cell))
                    visit(CellPaint{layer, cell, group.image});
            }
}

bool StampTool::press(ToolContext& context, const ToolPoint& point) {
    std::vector<CellPaint> cells;
    forEachCell(context.map(), point.cell, [&](const CellPaint& cell) { cells.push_back(cell); });
    context.setCells(cells);
    // Returning false ends the gesture at once, so ToolManager::press() closes the edit step right
    // after painting.
    return false;
}

void StampTool::preview(const ToolContext& context, const ToolPoint& point,
                        std::vector<PreviewCell>& cells) const {
    const TileMap& map = context.map();
    forEachCell(map, point.cell, [&](const CellPaint& cell) {
        // Appends to the caller's list without clearing it.
        cells.push_back({cell.layer, cell.cell, cell.image});
    });
}

CellFootprint StampTool::footprint() const {
    if (stamp_.empty())
        return {};
    // The corners are inclusive: a 4 x 3 stamp gives (0, 0) to (3, 2).
    return {0, 0, stamp_.columns - 1, stamp_.rows - 1};
}
