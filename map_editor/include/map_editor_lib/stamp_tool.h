#pragma once

#include <cstdint>
#include <vector>

#include "map_editor_lib/tool.h"
#include "tilemap/tile_map.h"

// Cells of all three layers to place as one: a paste's stamp. A null cell
// leaves the map's cell as it is. Its images belong to the map's grid
// (gridVersion) it was made for.
struct Stamp {
    std::int32_t columns = 0;
    std::int32_t rows = 0;
    // Per layer, column by column: cells[layer][column * rows + row].
    std::vector<Image*> cells[kLayerCount];
    std::uint64_t grid = 0;

    bool empty() const { return columns <= 0 || rows <= 0; }
};

// The stamp a paste holds: it follows the pointer with its top-left cell on
// the pointer's cell; a click places it (the cells of every layer it holds,
// those inside the map), and it stays to be placed again until another tool
// is chosen.
class StampTool : public Tool {
public:
    void hold(Stamp stamp);
    void drop();
    const Stamp& stamp() const { return stamp_; }
    // How many stamps this tool has held: another count, another stamp.
    std::uint64_t holds() const { return holds_; }

    bool press(ToolContext& context, const ToolPoint& point) override;
    void move(ToolContext&, const ToolPoint&, bool) override {}
    void release(ToolContext&, const ToolPoint&) override {}
    void cancel(ToolContext&) override {}
    void preview(const ToolContext& context, const ToolPoint& point,
                 std::vector<PreviewCell>& cells) const override;
    CellFootprint footprint() const override;
    QString stepText() const override { return QStringLiteral("Paste"); }

private:
    // The cells placing the stamp with its top-left cell on origin would
    // write (cells outside the map and empty stamp cells left out).
    template <typename Visit>
    void forEachCell(const TileMap& map, TileIndex origin, Visit visit) const;

    Stamp stamp_;
    std::uint64_t holds_ = 0;
    // The stamp's cells of each layer grouped by image (offsets column *
    // rows + row), so that placing it writes long runs of one image.
    struct Group {
        Image* image = nullptr;
        std::vector<std::uint32_t> offsets;
    };
    std::vector<Group> groups_[kLayerCount];
};
