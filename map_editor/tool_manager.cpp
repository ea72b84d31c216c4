/*
 * Routes pointer input to the tool chosen by the current mode and wraps each gesture in one
 * document edit step. The manager also holds the brush, a list of images from which each painted
 * cell takes one at random; the brush is cleared lazily when the map's grid version changes. When
 * the map is replaced it keeps the brush images' names and looks them up again in the new map.
 * Selection, stamp holding and deletion go through the same cancel-then-edit order, so an open
 * gesture is always closed before another edit begins.
 */
#include "map_editor_lib/tool_manager.h"

#include <algorithm>
#include <cstring>

#include "map_editor_lib/brush_tool.h"
#include "map_editor_lib/eraser_tool.h"
#include "map_editor_lib/fill_tool.h"
#include "map_editor_lib/ink_drop_tool.h"
#include "map_editor_lib/map_clip.h"
#include "map_editor_lib/map_document.h"
#include "map_editor_lib/rectangle_tool.h"
#include "map_editor_lib/select_tool.h"
#include "map_editor_lib/stamp_tool.h"
#include "tilemap/tile_map.h"

ToolManager::ToolManager(MapDocument& document, QObject* parent)
    : QObject(parent), document_(document) {
    // Each mode's slot gets its own tool; the BrushTool argument grows with the brush size, 0 for
    // 1x1 up to 2 for 5x5.
    tools_[index(BrushMode::Brush1x1)] = std::make_unique<BrushTool>(0);
    tools_[index(BrushMode::InkDrop)] = std::make_unique<InkDropTool>();
    tools_[index(BrushMode::Eraser)] = std::make_unique<EraserTool>();
    tools_[index(BrushMode::Brush3x3)] = std::make_unique<BrushTool>(1);
    tools_[index(BrushMode::Brush5x5)] = std::make_unique<BrushTool>(2);
    tools_[index(BrushMode::Rectangle)] = std::make_unique<RectangleTool>();
    tools_[index(BrushMode::Fill)] = std::make_unique<FillTool>();
    tools_[index(BrushMode::Select)] = std::make_unique<SelectTool>();
    tools_[index(BrushMode::Stamp)] = std::make_unique<StampTool>();
    document_.editInterrupted.connect(this, [this] { cancel(); });
    // Runs while the old map still exists, so the image names can still be read before those
    // images go away.
    document_.mapAboutToBeReplaced.connect(this, [this] {
        cancel();
        // The images go with the old map; their names stay for the new one.
        keptNames_.clear();
        if (document_.hasMap())
            for (const Image* image : images())
                keptNames_.push_back(image->name);
        brush_.clear();
        // The stamp's images and the selection go with the old map too.
        if (mode_ == BrushMode::Stamp)
            dropStamp();
        setSelection({});
    });
    document_.mapReplaced.connect(this, [this](MapChange change) {
        // Only a created or loaded map restores the kept brush names; any other change keeps only
        // the map's own brush image.
        mapReplaced(change == MapChange::created || change == MapChange::loaded);
    });
}

ToolManager::~ToolManager() = default;

void ToolManager::setMode(BrushMode mode) {
    if (mode == mode_)
        return;
    // Ends any open gesture with the tool that started it, before mode_ points at another tool.
    cancel();
    // The Rectangle and the Fill after the Eraser erase: the brush is the
    // Eraser's empty image.
    if (mode_ == BrushMode::Eraser && (mode == BrushMode::Rectangle || mode == BrushMode::Fill) &&
        document_.hasMap())
        setImages({emptyImage()});
    // Leaving Stamp mode drops the stamp's images.
    if (mode_ == BrushMode::Stamp)
        stampTool().drop();
    mode_ = mode;
    modeChanged.notify(mode);
}

StampTool& ToolManager::stampTool() const {
    // The Stamp slot is filled with a StampTool in the constructor, so the downcast matches the
    // object.
    return static_cast<StampTool&>(*tools_[index(BrushMode::Stamp)]);
}

const Stamp* ToolManager::heldStamp() const {
    return holdingStamp() ? &stampTool().stamp() : nullptr;
}

std::uint64_t ToolManager::stampHolds() const {
    return stampTool().holds();
}

bool ToolManager::addImage(const char* name) {
    Image* image = document_.layerImage(name, layer_);
    if (image == nullptr)
        return false;
    std::vector<Image*> images = this->images();
    // When the brush is only the empty image, the new image replaces it instead of joining it.
    if (images.size() == 1 && images.front() == emptyImage())
        images.clear(); // the Eraser's empty image is no image to paint at random
    // An image already in the brush is not added twice, so every image keeps the same chance of
    // being picked.
    if (std::find(images.begin(), images.end(), image) == images.end())
        images.push_back(image);
    setImages(std::move(images));
    return true;
}

void ToolManager::setSelection(const CellRect& rect) {
    // Every empty rectangle counts as the default one, so switching between two empty rectangles
    // sends no notice.
    const CellRect selection = rect.empty() ? CellRect{} : rect;
    if (selection == selection_)
        return;
    selection_ = selection;
    selectionChanged.notify();
}

void ToolManager::selectAll() {
    const TileMap& map = document_.map();
    setSelection(map.loaded ? CellRect{0, 0, static_cast<std::int32_t>(map.width),
                                       static_cast<std::int32_t>(map.height)}
                            : CellRect{});
}

MapClip ToolManager::copySelection() const {
    return copyClip(document_.map(), selection_);
}

bool ToolManager::deleteSelection(const QString& text) {
    if (selection_.empty() || !document_.hasMap())
        return false;
    // Closes this manager's gesture and then any edit the document has open, so the deletion is
    // its own undo step.
    cancel();
    document_.interruptEdit();
    Image* empty = emptyImage();
    std::vector<CellPaint> cells;
    const std::vector<TileIndex> inside = cellsOf(selection_, document_.map());
    // One paint per cell in the selection on each layer, all set to the empty image.
    cells.reserve(inside.size() * kLayerCount);
    for (std::uint32_t layer = 0; layer < kLayerCount; ++layer)
        for (const TileIndex& cell : inside)
            cells.push_back({layer, cell, empty});
    document_.beginEdit(text);
    document_.paintCells(cells);
    document_.endEdit();
    return true;
}

std::vector<std::string> ToolManager::holdStamp(const MapClip& clip) {
    std::vector<std::string> unreadable;
    if (!document_.hasMap() || clip.empty())
        return unreadable;
    Stamp stamp;
    stamp.columns = clip.columns;
    stamp.rows = clip.rows;
    for (std::uint32_t layer = 0; layer < kLayerCount; ++layer) {
        // Each name once a layer: the image loaded into that layer's list.
        std::vector<Image*> images(clip.names.size() + 1, nullptr);
        std::vector<bool> looked(clip.names.size() + 1, false);
        std::vector<Image*>& cells = stamp.cells[layer];
        cells.reserve(clip.cells[layer].size());
        for (const std::uint32_t number : clip.cells[layer]) {
            // looked caches the lookup for this layer, so each name is looked up at most once per
            // layer, even when the lookup fails.
            if (number != 0 && !looked[number]) {
                looked[number] = true;
                const std::string& name = clip.names[number - 1];
                images[number] = document_.layerImage(name.c_str(), layer);
                if (images[number] == nullptr &&
                    std::find(unreadable.begin(), unreadable.end(), name) == unreadable.end())
                    unreadable.push_back(name);
            }
            // A cell whose name could not be found stays null, and StampTool::hold() skips it.
            cells.push_back(images[number]);
        }
    }
    // Ties the stamp to the current grid; a later grid change stops it from painting.
    stamp.grid = document_.map().gridVersion();
    if (mode_ != BrushMode::Stamp)
        modeBeforeStamp_ = mode_;
    cancel();
    setMode(BrushMode::Stamp);
    stampTool().hold(std::move(stamp));
    // setMode() sends nothing when the mode was already Stamp, so listeners are told here as well.
    modeChanged.notify(mode_); // the footprint is the new stamp's
    return unreadable;
}

void ToolManager::dropStamp() {
    if (mode_ == BrushMode::Stamp)
        setMode(modeBeforeStamp_);
}

const std::vector<Image*>& ToolManager::images() const {
    const std::uint64_t grid = document_.map().gridVersion();
    // The brush's image pointers are valid only for the grid they were picked on; a new grid
    // version empties it on the next read.
    if (brushGrid_ != grid) {
        brush_.clear();
        brushGrid_ = grid;
    }
    return brush_;
}

void ToolManager::setImages(std::vector<Image*> images) {
    brush_ = std::move(images);
    brushGrid_ = document_.map().gridVersion();
    brushChanged.notify();
}

bool ToolManager::pickImage(const char* name) {
    Image* image = document_.layerImage(name, layer_);
    if (image == nullptr)
        return false;
    setImages({image});
    return true;
}

void ToolManager::setLayer(std::uint32_t layer) {
    // A layer out of range falls back to the first layer rather than being rejected.
    layer_ = layer < kLayerCount ? layer : 0;
    layerChanged.notify(layer_);
}

void ToolManager::mapReplaced(bool keepBrush) {
    const TileMap& map = document_.map();
    // Painting starts on the first layer of a new map.
    setLayer(0);
    std::vector<Image*> kept;
    // Names are looked up on layer 0, which setLayer(0) has just chosen.
    if (keepBrush && map.loaded)
        for (const std::string& name : keptNames_)
            if (name != kNullBrushName)
                if (Image* image = document_.layerImage(name.c_str(), layer_))
                    kept.push_back(image);
    keptNames_.clear();
    // When no kept name was found, the map's own brush image is used if there is one.
    if (kept.empty() && map.brushImage != nullptr)
        kept.push_back(map.brushImage); // what the load left: its last record's image
    setImages(std::move(kept));
}

void ToolManager::press(const ToolPoint& point) {
    // A press while a gesture is still open ends the old gesture first.
    cancel();
    Tool& tool = currentTool();
    document_.beginEdit(tool.stepText());
    const bool held = tool.press(*this, point);
    // A tool that chose another one in its press has done its part.
    gesture_ = held && &tool == &currentTool();
    if (!gesture_)
        document_.endEdit();
}

void ToolManager::move(const ToolPoint& point) {
    // Moves reach the tool even without a gesture; held tells it whether a button is down.
    currentTool().move(*this, point, gesture_);
}

void ToolManager::release(const ToolPoint& point) {
    // A release without an open gesture is ignored, so a press that ended its own step is not
    // closed twice.
    if (!gesture_)
        return;
    gesture_ = false;
    currentTool().release(*this, point);
    document_.endEdit();
}

void ToolManager::cancel() {
    if (!gesture_)
        return;
    gesture_ = false;
    currentTool().cancel(*this);
    document_.endEdit();
}

void ToolManager::preview(const ToolPoint& point, std::vector<PreviewCell>& cells) const {
    tool().preview(*this, point, cells);
}

const TileMap& ToolManager::map() const {
    return document_.map();
}

Image* ToolManager::emptyImage() {
    return &document_.map().nullBrush;
}

Image* ToolManager::imageForCell() {
    const std::vector<Image*>& brush = images();
    // With one image there is no random draw; with none the result is null.
    if (brush.size() <= 1)
        return brush.empty() ? nullptr : brush.front();
    // Each image in the brush is equally likely: with 3 images, indexes 0, 1 and 2 each have a one
    // in three chance.
    std::uniform_int_distribution<std::size_t> choice(0, brush.size() - 1);
    return brush[choice(random_)];
}

void ToolManager::paintCell(std::int32_t column, std::int32_t row) {
    document_.paint(layer_, column, row, imageForCell());
}

void ToolManager::paintCells(std::span<const TileIndex> cells) {
    // With no brush images nothing is painted at all.
    if (images().empty())
        return;
    std::vector<CellPaint> paints;
    paints.reserve(cells.size());
    for (const TileIndex& cell : cells)
        paints.push_back({layer_, cell, imageForCell()});
    document_.paintCells(paints);
}

void ToolManager::setCells(std::span<const CellPaint> cells) {
    document_.paintCells(cells);
}

void ToolManager::setCell(std::uint32_t layer, std::int32_t column, std::int32_t row,
                          Image* image) {
    document_.paint(layer, column, row, image);
}
