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
    // The layer painting goes to (0 to 2).
    std::uint32_t layer() const override { return layer_; }
    void setLayer(std::uint32_t layer);
    // Where a brush of several images draws its choices from: the same seed
    // gives the same choices.
    void setRandomSeed(std::uint32_t seed) { random_.seed(seed); }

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
    void chooseTool(BrushMode mode) override { setMode(mode); }
    void announce(ToolNotice notice) override { noticed.notify(notice); }

    MapDocument& document_;
    std::array<std::unique_ptr<Tool>, 5> tools_;
    BrushMode mode_ = BrushMode::Brush1x1;
    mutable std::vector<Image*> brush_;
    mutable std::uint64_t brushGrid_ = 0; // the map's grid the images belong to
    std::uint32_t layer_ = 0;
    std::minstd_rand random_;
    bool gesture_ = false;
    // The brush's image names while the map is being replaced.
    std::vector<std::string> keptNames_;
};
