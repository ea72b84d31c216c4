#include "map_editor_lib/tool_manager.h"

#include <cstring>

#include "map_editor_lib/brush_tool.h"
#include "map_editor_lib/eraser_tool.h"
#include "map_editor_lib/ink_drop_tool.h"
#include "map_editor_lib/map_document.h"
#include "tilemap/tile_map.h"

ToolManager::ToolManager(MapDocument& document, QObject* parent)
    : QObject(parent), document_(document) {
    tools_[index(BrushMode::Brush1x1)] = std::make_unique<BrushTool>(0);
    tools_[index(BrushMode::InkDrop)] = std::make_unique<InkDropTool>();
    tools_[index(BrushMode::Eraser)] = std::make_unique<EraserTool>();
    tools_[index(BrushMode::Brush3x3)] = std::make_unique<BrushTool>(1);
    tools_[index(BrushMode::Brush5x5)] = std::make_unique<BrushTool>(2);
    document_.editInterrupted.connect(this, [this] { cancel(); });
    document_.mapAboutToBeReplaced.connect(this, [this] {
        cancel();
        // The images go with the old map; their names stay for the new one.
        keptNames_.clear();
        if (document_.hasMap())
            for (const Image* image : images())
                keptNames_.push_back(image->name);
        brush_.clear();
    });
    document_.mapReplaced.connect(this, [this](MapChange change) {
        mapReplaced(change == MapChange::created || change == MapChange::loaded);
    });
}

ToolManager::~ToolManager() = default;

void ToolManager::setMode(BrushMode mode) {
    if (mode == mode_)
        return;
    cancel();
    mode_ = mode;
    modeChanged.notify(mode);
}

const std::vector<Image*>& ToolManager::images() const {
    const std::uint64_t grid = document_.map().gridVersion();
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
    layer_ = layer < kLayerCount ? layer : 0;
    layerChanged.notify(layer_);
}

void ToolManager::mapReplaced(bool keepBrush) {
    const TileMap& map = document_.map();
    // Painting starts on the first layer of a new map.
    setLayer(0);
    std::vector<Image*> kept;
    if (keepBrush && map.loaded)
        for (const std::string& name : keptNames_)
            if (name != kNullBrushName)
                if (Image* image = document_.layerImage(name.c_str(), layer_))
                    kept.push_back(image);
    keptNames_.clear();
    if (kept.empty() && map.brushImage != nullptr)
        kept.push_back(map.brushImage); // what the load left: its last record's image
    setImages(std::move(kept));
}

void ToolManager::press(const ToolPoint& point) {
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
    currentTool().move(*this, point, gesture_);
}

void ToolManager::release(const ToolPoint& point) {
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
    if (brush.size() <= 1)
        return brush.empty() ? nullptr : brush.front();
    std::uniform_int_distribution<std::size_t> choice(0, brush.size() - 1);
    return brush[choice(random_)];
}

void ToolManager::paintCell(std::int32_t column, std::int32_t row) {
    document_.paint(layer_, column, row, imageForCell());
}

void ToolManager::setCell(std::uint32_t layer, std::int32_t column, std::int32_t row,
                          Image* image) {
    document_.paint(layer, column, row, image);
}
