#pragma once

#include "map_editor_lib/tool.h"

// The Fill: a click paints the 4-connected region of cells on the painting
// layer that hold the same image as the clicked cell (the empty image
// included) with the brush, each cell with one of its images at random when
// it holds several. A click outside the map does nothing.
class FillTool : public Tool {
public:
    bool press(ToolContext& context, const ToolPoint& point) override;
    void move(ToolContext&, const ToolPoint&, bool) override {}
    void release(ToolContext&, const ToolPoint&) override {}
    void cancel(ToolContext&) override {}
    void preview(const ToolContext& context, const ToolPoint& point,
                 std::vector<PreviewCell>& cells) const override;
    CellFootprint footprint() const override { return {}; }
    QString stepText() const override { return QStringLiteral("Fill"); }
};

// The region a click on start fills on layer: the cells 4-connected to it
// through cells of its image, breadth first from start (empty outside the
// map).
std::vector<TileIndex> fillRegion(const TileMap& map, std::uint32_t layer, TileIndex start);
