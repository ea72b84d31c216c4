#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "tilemap/view_mapping.h"

struct Image;
class TileMap;

// The map view's tools: what a left-button gesture on the map does. The view
// turns pointer positions into cells and hands them to the tool manager
// (tool_manager.h), which hands them to the current tool with a ToolContext:
// the map to read, the brush, and the only way a tool changes cells.
//
// The tools, one file each: the brush in three sizes (brush_tool.h), the
// Eraser (eraser_tool.h), the Ink Drop (ink_drop_tool.h), the Rectangle
// (rectangle_tool.h), the Fill (fill_tool.h), the Select (select_tool.h) and
// the stamp a paste holds (stamp_tool.h).

// Which tool the manager holds. The map view's own name for it: the palette's
// buttons and the numbered messages choose one.
enum class BrushMode : std::int32_t {
    Brush1x1 = 0,
    InkDrop = 1,
    Eraser = 2,
    Brush3x3 = 3,
    Brush5x5 = 4,
    Rectangle = 5,
    Fill = 6,
    Select = 7,
    Stamp = 8, // a paste's stamp (ToolManager::holdStamp)
};
constexpr std::size_t kBrushModeCount = 9;

// A rectangle of cells: columns x rows cells from (column, row), its top-left
// cell (rows grow downwards on the screen). Empty when either count is 0.
struct CellRect {
    std::int32_t column = 0;
    std::int32_t row = 0;
    std::int32_t columns = 0;
    std::int32_t rows = 0;
    bool empty() const { return columns <= 0 || rows <= 0; }
    bool contains(TileIndex cell) const {
        return cell.column >= column && cell.row >= row && cell.column < column + columns &&
               cell.row < row + rows;
    }
    bool operator==(const CellRect&) const = default;
};

// The part of rect inside a map of width x height cells (empty when none).
CellRect clipToMap(const CellRect& rect, std::uint32_t width, std::uint32_t height);

// One cell of a change of many cells (ToolContext::setCells).
struct CellPaint {
    std::uint32_t layer = 0;
    TileIndex cell{0, 0};
    Image* image = nullptr;
};

// The pointer as a tool sees it.
struct ToolPoint {
    TileIndex cell{0, 0}; // the cell under the pointer; may lie outside the map
    bool inView = true;   // false: the pointer is outside the view's client area
};

// A cell a tool would change, and with what (its preview).
struct PreviewCell {
    std::uint32_t layer = 0;
    TileIndex cell{0, 0};
    // The image the cell would hold; null when that is chosen as the cell is
    // painted (a brush of several images) or the tool only marks the cell.
    const Image* image = nullptr;
    bool operator==(const PreviewCell&) const = default;
};

// The cells the cursor outlines, relative to the cell under the pointer:
// columns left..right and rows top..bottom (left and top 0 or less).
struct CellFootprint {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    bool operator==(const CellFootprint&) const = default;
};

// Notices a tool gives the windows around the view.
enum class ToolNotice {
    inkDropPicked, // the Ink Drop took its image (the palette shows its buttons released)
};

// What a tool works with while the manager calls it.
class ToolContext {
public:
    virtual ~ToolContext() = default;

    // The map, to read. Cells change only through paintCell and setCell.
    virtual const TileMap& map() const = 0;
    // The layer painting goes to (0 to 2).
    virtual std::uint32_t layer() const = 0;

    // The brush: the images painting puts into cells (none: nothing is
    // painted; several: each cell gets one of them at random).
    virtual const std::vector<Image*>& brushImages() const = 0;
    virtual void setBrushImages(std::vector<Image*> images) = 0;
    // The map's empty-cell image (what the Eraser paints).
    virtual Image* emptyImage() = 0;

    // The cell (column, row) of the painting layer gets a brush image; the
    // "Player Char #" line follows. Nothing outside the map or without a
    // brush image. Part of the gesture's undo step.
    virtual void paintCell(std::int32_t column, std::int32_t row) = 0;
    // The cell (layer, column, row) gets image; the same rules.
    virtual void setCell(std::uint32_t layer, std::int32_t column, std::int32_t row,
                         Image* image) = 0;

    // Many cells at once, in the order given, with one change notice: the
    // cells of the painting layer each get a brush image (paintCells) / the
    // cells as listed (setCells). The same rules as paintCell and setCell.
    virtual void paintCells(std::span<const TileIndex> cells) = 0;
    virtual void setCells(std::span<const CellPaint> cells) = 0;

    // The selected cells (none: empty), which the Select tool sets.
    virtual CellRect selection() const = 0;
    virtual void setSelection(const CellRect& rect) = 0;

    // Makes another tool the current one (it starts with no gesture).
    virtual void chooseTool(BrushMode mode) = 0;
    virtual void announce(ToolNotice notice) = 0;
};

// One tool. The manager calls press when the left button goes down; when it
// returns true, the gesture goes on: moves come with held = true until
// release (the button goes up) or cancel (the pointer left the view, a
// command came, another tool was chosen). Every pointer move comes to move,
// held or not, so a tool can follow the pointer. Everything a gesture
// changes, from press to release or cancel, is one undo step (none when it
// changed nothing).
class Tool {
public:
    virtual ~Tool() = default;

    virtual bool press(ToolContext& context, const ToolPoint& point) = 0;
    virtual void move(ToolContext& context, const ToolPoint& point, bool held) = 0;
    virtual void release(ToolContext& context, const ToolPoint& point) = 0;
    // The gesture ends before its release: what it changed stays, what it
    // would have done at the release is dropped.
    virtual void cancel(ToolContext& context) = 0;

    // The cells a press (or, during a gesture, the release) with the pointer
    // at point would change, in the order they would change.
    virtual void preview(const ToolContext& context, const ToolPoint& point,
                         std::vector<PreviewCell>& cells) const = 0;
    // The cells the cursor outlines around the pointer.
    virtual CellFootprint footprint() const = 0;
    // The name of its undo step ("&Undo Paint").
    virtual QString stepText() const { return QStringLiteral("Paint"); }
};
