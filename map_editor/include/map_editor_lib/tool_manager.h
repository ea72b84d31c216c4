#pragma once

#include <QObject>

#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "foundation_gui/notifier.h"
#include "map_editor_lib/tool.h"

class MapDocument;
struct MapClip;
class StampTool;
struct Stamp;

// Owns the map view's tools, the current one (BrushMode) and the brush: the
// images painting puts into cells (none, one, or several, of which each cell
// gets one at random; the map's empty image is the Eraser's) and the layer
// painting goes to. The map view hands it pointer input in cells; the
// palette's buttons, layer buttons and picks set its tool, layer and brush.
//
// A gesture (press to release) is one edit of the document, so whatever a
// tool changes is one undo step. A command that interrupts the document's
// edit, another tool chosen, or cancel() ends the gesture (Tool::cancel).
//
// When the document replaces its map, the brush's images go with the old
// map: after New or Load the images of the same names are loaded into the
// new map's first layer (the palette still shows them), otherwise the brush
// is what the map's load left (the image of its last record, or none); the
// layer is the first.
class ToolManager : public QObject, private ToolContext {
public:
    // The tools of document's map; a child of parent.
    ToolManager(MapDocument& document, QObject* parent = nullptr);
    ~ToolManager() override;

    BrushMode mode() const { return mode_; }
    // Chooses a tool (ends a gesture under way first).
    void setMode(BrushMode mode);
    const Tool& tool() const { return *tools_[index(mode_)]; }

    // The brush's images (the first of them: image()). They belong to the
    // map's grid they were chosen on: once it is rebuilt (by the document,
    // or by anyone behind its back) the brush holds none.
    const std::vector<Image*>& images() const;
    Image* image() const { return images().empty() ? nullptr : images().front(); }
    void setImages(std::vector<Image*> images);
    // A palette pick: the image name (a path relative to the root), loaded
    // into the painting layer's list unless it is there, becomes the brush.
    // False (brush unchanged) when it cannot be read.
    bool pickImage(const char* name);
    // A palette Ctrl+click: the image name, loaded as pickImage does, joins
    // the brush's images (a brush of several paints each cell with one of
    // them at random). False (brush unchanged) when it cannot be read.
    bool addImage(const char* name);
    // The layer painting goes to (0 to 2).
    std::uint32_t layer() const override { return layer_; }
    void setLayer(std::uint32_t layer);
    // Where a brush of several images draws its choices from: the same seed
    // gives the same choices.
    void setRandomSeed(std::uint32_t seed) { random_.seed(seed); }

    // The selected cells (the Select tool's; none: empty), always inside the
    // map. A new map selects nothing.
    CellRect selection() const override { return selection_; }
    void setSelection(const CellRect& rect) override;
    // Select All (the whole map) and Deselect.
    void selectAll();
    // The selected cells of all three layers (empty without a selection).
    MapClip copySelection() const;
    // The selected cells of all three layers become empty: one step named
    // text ("Delete", "Cut"). False when nothing is selected.
    bool deleteSelection(const QString& text);
    // Paste: the clip becomes the stamp tool's stamp (the current tool until
    // another is chosen), its images loaded into the lists of the layers it
    // puts them on, as a pick does. The names of images that cannot be read
    // are returned; their cells leave the map as it is. Nothing without a map.
    std::vector<std::string> holdStamp(const MapClip& clip);
    // Escape: the stamp goes, the tool chosen before the paste comes back.
    void dropStamp();
    bool holdingStamp() const { return mode_ == BrushMode::Stamp; }
    // The stamp held (null when the stamp tool is not the current tool), and
    // how many stamps have been held (another count, another stamp).
    const Stamp* heldStamp() const;
    std::uint64_t stampHolds() const;

    // Pointer input, the pointer's cell worked out by the view.
    void press(const ToolPoint& point);
    void move(const ToolPoint& point);
    void release(const ToolPoint& point);
    // Ends a gesture under way before its release.
    void cancel();
    // A gesture is under way: from a press the tool kept until its end.
    bool gestureActive() const { return gesture_; }

    // The current tool's preview and cursor.
    void preview(const ToolPoint& point, std::vector<PreviewCell>& cells) const;
    CellFootprint footprint() const { return tool().footprint(); }

    Notifier<ToolNotice> noticed;
    Notifier<BrushMode> modeChanged;
    Notifier<> brushChanged;
    Notifier<std::uint32_t> layerChanged;
    Notifier<> selectionChanged;

private:
    static std::size_t index(BrushMode mode) { return static_cast<std::size_t>(mode); }
    Tool& currentTool() { return *tools_[index(mode_)]; }
    // The brush's images for the map that replaces the present one.
    void mapReplaced(bool keepBrush);
    // The image a cell painted now gets (null: none).
    Image* imageForCell();

    // ToolContext
    const TileMap& map() const override;
    const std::vector<Image*>& brushImages() const override { return images(); }
    void setBrushImages(std::vector<Image*> images) override { setImages(std::move(images)); }
    Image* emptyImage() override;
    void paintCell(std::int32_t column, std::int32_t row) override;
    void setCell(std::uint32_t layer, std::int32_t column, std::int32_t row, Image* image) override;
    void paintCells(std::span<const TileIndex> cells) override;
    void setCells(std::span<const CellPaint> cells) override;
    StampTool& stampTool() const;
    void chooseTool(BrushMode mode) override { setMode(mode); }
    void announce(ToolNotice notice) override { noticed.notify(notice); }

    MapDocument& document_;
    std::array<std::unique_ptr<Tool>, kBrushModeCount> tools_;
    BrushMode mode_ = BrushMode::Brush1x1;
    BrushMode modeBeforeStamp_ = BrushMode::Brush1x1;
    CellRect selection_;
    mutable std::vector<Image*> brush_;
    mutable std::uint64_t brushGrid_ = 0; // the map's grid the images belong to
    std::uint32_t layer_ = 0;
    std::minstd_rand random_;
    bool gesture_ = false;
    // The brush's image names while the map is being replaced.
    std::vector<std::string> keptNames_;
};
