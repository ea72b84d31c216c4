#pragma once

#include "map_editor_lib/stroke_tool.h"

// The brush: a square of 1 x 1, 3 x 3 or 5 x 5 cells centred on the pointer's
// cell, painted with the brush's images on the painting layer (columns in
// the outer loop, rows in the inner one); the cells of the square outside the
// map are skipped one by one.
class BrushTool : public StrokeTool {
public:
    // reach: the cells on each side of the centre (0, 1 or 2).
    explicit BrushTool(std::int32_t reach) : reach_(reach) {}

    void preview(const ToolContext& context, const ToolPoint& point,
                 std::vector<PreviewCell>& cells) const override;
    CellFootprint footprint() const override { return {-reach_, -reach_, reach_, reach_}; }

protected:
    void dab(ToolContext& context, TileIndex centre) override;

private:
    std::int32_t reach_;
};

// The cells a square of reach cells around centre would change on layer if
// painted with image: those inside the map, in painting order, without those
// that hold image already. image null: chosen as each cell is painted (every
// cell inside the map then counts).
void squarePreview(const TileMap& map, std::uint32_t layer, const Image* image, TileIndex centre,
                   std::int32_t reach, std::vector<PreviewCell>& cells);
