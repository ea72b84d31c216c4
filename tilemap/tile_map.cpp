#include "tilemap/tile_map.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/image_files.h"
#include "tilemap/view_mapping.h"

namespace {

constexpr std::uint32_t kEmptyClass = UINT32_MAX;
constexpr std::size_t kNullBrushBytes = 32 * 32 * 4;

} // namespace

std::string playerCountText(std::int32_t count) {
    char text[32];
    std::snprintf(text, sizeof text, "Player Char #: %d", count);
    return text;
}

TileMap::~TileMap() {
    unload();
}

void TileMap::create(std::uint32_t columns, std::uint32_t rows) {
    buildGrid(columns, rows);
    worldWidth = kTileSize * width;
    worldHeight = kTileSize * height;
    layerImages[0].rewind();
}

void TileMap::buildGrid(std::uint32_t columns, std::uint32_t rows) {
    unload();
    width = std::min(columns, kMaxMapSize);
    height = std::min(rows, kMaxMapSize);
    gridWidth_ = width;
    gridHeight_ = height;
    cells_.assign(std::size_t(kLayerCount) * width * height, 0);
    loaded = true;
    resetNullBrush();
}

void TileMap::unload(Notices* notices) {
    if (!loaded)
        return;
    for (ImageList& list : layerImages)
        if (list.clear() > 0)
            addNotice(notices, NoticeKind::listEmptyingFailed, {});
    clearGrid();
    nullBrush.release();
    brushImage = nullptr;
    unreadable_.clear();
    unreadableRecords_.clear();
    loaded = false;
    currentLayer = 0;
    fileName[0] = '\0';
}

void TileMap::clearGrid() {
    ++grid_;
    ++cellsVersion_;
    recording_ = false;
    recordEntries_ = {};
    recordUsed_ = 0;
    recordRuns_ = {};
    cells_ = {};
    slotImages_ = {};
    slotNames_ = {};
    slotOf_ = {};
    nameClassOf_ = {};
    nameClassCount_ = 0;
    nameSlots_ = {};
    classSeen_ = {};
    slotSeen_ = {};
    gridWidth_ = 0;
    gridHeight_ = 0;
}

void TileMap::resetNullBrush() {
    if (nullBrush.texture != 0 || nullBrush.pixels != nullptr)
        nullBrush.release();
    nullBrush.frameHeight = kTileSize;
    nullBrush.frameWidth = kTileSize;
    nullBrush.pixelHeight = kTileSize;
    nullBrush.pixelWidth = kTileSize;
    copyName(nullBrush.name, kPathSize, kNullBrushName);
    // Its texture is made by uploadTextures (the pixels freed then unless the
    // program keeps them).
    nullBrush.pixels = static_cast<std::uint8_t*>(std::calloc(kNullBrushBytes, 1));
    fillNullBrush();
}

void TileMap::fillNullBrush() {
    // The slot table starts afresh: records taken before no longer apply.
    ++grid_;
    ++cellsVersion_;
    recording_ = false;
    recordEntries_ = {};
    recordUsed_ = 0;
    recordRuns_ = {};
    // Every cell gives its use back before the slot table starts afresh.
    if (!slotImages_.empty())
        for (std::uint32_t slot : cells_)
            --slotImages_[slot]->useCount;
    slotImages_.clear();
    slotNames_.clear();
    slotOf_.clear();
    nameClassOf_.clear();
    nameClassCount_ = 0;
    nameSlots_.clear();
    const std::uint32_t nullSlot = slotFor(&nullBrush);
    std::fill(cells_.begin(), cells_.end(), nullSlot);
    nullBrush.useCount = static_cast<std::int32_t>(cells_.size());
}

std::uint32_t TileMap::slotFor(Image* image) {
    const auto [slot, added] =
        slotOf_.try_emplace(image, static_cast<std::uint32_t>(slotImages_.size()));
    if (added) {
        slotImages_.push_back(image);
        const auto [nameClass, newName] = nameClassOf_.try_emplace(image->name, nameClassCount_);
        if (newName) {
            if (std::strcmp(image->name, kNullBrushName) == 0) {
                nameClass->second = kEmptyClass;
            } else {
                ++nameClassCount_;
                nameSlots_.push_back(0);
            }
        }
        if (nameClass->second != kEmptyClass)
            ++nameSlots_[nameClass->second];
        slotNames_.push_back(nameClass->second);
    }
    return slot->second;
}

Image* TileMap::cell(std::uint32_t layer, std::uint32_t column, std::uint32_t row) const {
    if (layer >= kLayerCount || !contains(column, row))
        return nullptr;
    return slotImages_[cells_[cellIndex(layer, column, row)]];
}

void TileMap::recordChange(std::uint32_t layer, std::uint32_t cell, std::uint32_t old,
                           std::uint32_t slot) {
    // Every painted cell of a stroke passes here: one comparison for the run,
    // one for the room, three words written.
    if (layer != recordLayer_ || slot != recordSlot_) [[unlikely]]
        startRun(layer, slot);
    if (recordEntries_.size() - recordUsed_ < CellChanges::kChangeWords) [[unlikely]]
        growRecord();
    std::uint16_t* entry = recordEntries_.data() + recordUsed_;
    entry[0] = static_cast<std::uint16_t>(cell);
    entry[1] = static_cast<std::uint16_t>(old);
    entry[2] = static_cast<std::uint16_t>(old >> 16);
    recordUsed_ += CellChanges::kChangeWords;
}

void TileMap::growRecord() {
    recordEntries_.resize(std::max<std::size_t>(2 * recordEntries_.size(), 64 * 3));
}

void TileMap::startRun(std::uint32_t layer, std::uint32_t slot) {
    const auto changes = static_cast<std::uint32_t>(recordUsed_ / CellChanges::kChangeWords);
    if (!recordRuns_.empty())
        recordRuns_.back().end = changes;
    recordRuns_.push_back({changes, layer, slot});
    recordLayer_ = layer;
    recordSlot_ = slot;
}

void TileMap::setCell(std::uint32_t layer, std::uint32_t column, std::uint32_t row, Image* image) {
    if (layer >= kLayerCount || !contains(column, row) || image == nullptr)
        return;
    const std::size_t index = cellIndex(layer, column, row);
    const std::uint32_t slot = slotFor(image);
    const std::uint32_t old = cells_[index];
    if (old == slot)
        return; // the same image: no use moves
    if (recording_)
        recordChange(layer, column * gridHeight_ + row, old, slot);
    setCellSlot(index, slot);
}

void TileMap::startRecording() {
    // The entry buffer keeps its room from stroke to stroke: recording a
    // stroke no larger than an earlier one allocates nothing until it is
    // handed out.
    recordUsed_ = 0;
    recordRuns_.clear();
    recordLayer_ = recordSlot_ = UINT32_MAX;
    recordMap_ = this;
    recordGrid_ = grid_;
    recording_ = loaded;
}

CellChanges TileMap::finishRecording() {
    const bool wasRecording = recording_;
    recording_ = false;
    CellChanges record;
    if (!wasRecording)
        return record;
    record.map_ = recordMap_;
    record.grid_ = recordGrid_;
    if (recordUsed_ == 0)
        return record;
    // One block exactly as large as the changes: the runs, then the entries
    // as they were recorded.
    record.size_ = recordUsed_ / CellChanges::kChangeWords;
    recordRuns_.back().end = static_cast<std::uint32_t>(record.size_);
    record.runCount_ = recordRuns_.size();
    record.data_.reserve(record.runCount_ * CellChanges::kRunWords + recordUsed_);
    for (const CellChanges::Run& run : recordRuns_) {
        const std::uint16_t words[CellChanges::kRunWords] = {
            static_cast<std::uint16_t>(run.end), static_cast<std::uint16_t>(run.end >> 16),
            static_cast<std::uint16_t>(run.layer), static_cast<std::uint16_t>(run.newSlot),
            static_cast<std::uint16_t>(run.newSlot >> 16)};
        record.data_.insert(record.data_.end(), std::begin(words), std::end(words));
    }
    record.data_.insert(record.data_.end(), recordEntries_.begin(),
                        recordEntries_.begin() + static_cast<std::ptrdiff_t>(recordUsed_));
    recordUsed_ = 0;
    recordRuns_.clear();
    recordLayer_ = recordSlot_ = UINT32_MAX;
    return record;
}

namespace {

CellChanges::Run runAt(const std::uint16_t* words) {
    return {words[0] | std::uint32_t(words[1]) << 16, words[2],
            words[3] | std::uint32_t(words[4]) << 16};
}

} // namespace

bool TileMap::undoChanges(const CellChanges& changes) {
    if (changes.map_ != this || changes.grid_ != grid_ || !loaded)
        return false;
    const std::size_t layerCells = std::size_t(gridWidth_) * gridHeight_;
    const std::uint16_t* runs = changes.data_.data();
    const std::uint16_t* entries = runs + changes.runCount_ * CellChanges::kRunWords;
    for (std::size_t r = changes.runCount_; r-- > 0;) {
        const CellChanges::Run run = runAt(runs + r * CellChanges::kRunWords);
        const std::size_t first =
            r == 0 ? 0 : runAt(runs + (r - 1) * CellChanges::kRunWords).end;
        const std::size_t base = run.layer * layerCells;
        for (std::size_t i = run.end; i-- > first;) {
            const std::uint16_t* entry = entries + i * CellChanges::kChangeWords;
            setCellSlot(base + entry[0], entry[1] | std::uint32_t(entry[2]) << 16);
        }
    }
    return true;
}

bool TileMap::redoChanges(const CellChanges& changes) {
    if (changes.map_ != this || changes.grid_ != grid_ || !loaded)
        return false;
    const std::size_t layerCells = std::size_t(gridWidth_) * gridHeight_;
    const std::uint16_t* runs = changes.data_.data();
    const std::uint16_t* entries = runs + changes.runCount_ * CellChanges::kRunWords;
    std::size_t i = 0;
    for (std::size_t r = 0; r < changes.runCount_; ++r) {
        const CellChanges::Run run = runAt(runs + r * CellChanges::kRunWords);
        const std::size_t base = run.layer * layerCells;
        for (; i < run.end; ++i)
            setCellSlot(base + entries[i * CellChanges::kChangeWords], run.newSlot);
    }
    return true;
}

void TileMap::setCellSlot(std::size_t index, std::uint32_t slot) {
    ++cellsVersion_;
    --slotImages_[cells_[index]]->useCount;
    cells_[index] = slot;
    ++slotImages_[slot]->useCount;
}

CellPosition TileMap::tileAt(const MapViewState& view, std::uint32_t x, std::uint32_t y) const {
    // The client shows the view extent widened along its longer side, as
    // the projection does.
    const WorldPoint world = clientToWorld(view, x, y);
    CellPosition position;
    position.column = world.x >> 5;
    position.row = height - (world.y >> 5) - 1;
    return position;
}

std::int32_t TileMap::characterNumber(std::uint32_t column, std::uint32_t row) const {
    constexpr std::uint32_t kCharacterLayer = 1;
    if (!loaded || !contains(column, row))
        return -1;
    const std::uint32_t* cells = &cells_[cellIndex(kCharacterLayer, 0, 0)];
    const std::size_t target = std::size_t(column) * gridHeight_ + row;
    const std::uint32_t selected = cells[target];
    const std::uint32_t selectedName = slotNames_[selected];
    if (selectedName == kEmptyClass)
        return -1;

    if (classSeen_.size() < nameClassCount_)
        classSeen_.resize(nameClassCount_, 0);
    if (slotSeen_.size() < slotImages_.size())
        slotSeen_.resize(slotImages_.size(), 0);
    if (++query_ == 0) { // the stamps wrapped: start them afresh
        std::fill(classSeen_.begin(), classSeen_.end(), 0);
        std::fill(slotSeen_.begin(), slotSeen_.end(), 0);
        query_ = 1;
    }

    // Before the selected image's first cell, each name adds the use count
    // of the image of its first cell. Cells mostly repeat an image already
    // met, so names are looked at once per image, not once per cell.
    const std::uint32_t* firstOfSelected = std::find(cells, cells + target, selected);
    const std::uint32_t query = query_;
    std::uint32_t* slotSeen = slotSeen_.data();
    std::uint32_t* classSeen = classSeen_.data();
    const std::uint32_t* slotNames = slotNames_.data();
    std::int64_t uses = 0;
    for (const std::uint32_t* c = cells; c != firstOfSelected; ++c) {
        const std::uint32_t slot = *c;
        if (slotSeen[slot] == query)
            continue;
        slotSeen[slot] = query;
        const std::uint32_t name = slotNames[slot];
        if (name != kEmptyClass && classSeen[name] != query) {
            classSeen[name] = query;
            uses += slotImages_[slot]->useCount;
        }
    }
    // Then the cells before the target that carry the selected name.
    std::int64_t before = 0;
    if (nameSlots_[selectedName] == 1)
        before = std::count(cells, cells + target, selected);
    else
        for (std::size_t i = 0; i < target; ++i)
            before += slotNames_[cells[i]] == selectedName;
    return static_cast<std::int32_t>(uses + before);
}

std::optional<std::int32_t> TileMap::paintTile(std::int32_t column, std::int32_t row) {
    if (column < 0 || row < 0 || brushImage == nullptr || currentLayer >= kLayerCount ||
        !contains(static_cast<std::uint32_t>(column), static_cast<std::uint32_t>(row)))
        return std::nullopt;
    setCell(currentLayer, static_cast<std::uint32_t>(column), static_cast<std::uint32_t>(row),
            brushImage);
    return playerCount();
}

std::int32_t TileMap::playerCount() {
    ImageList& list = layerImages[1];
    std::int32_t sum = 0;
    list.rewind();
    for (std::int32_t i = 0; i < list.count; ++i) {
        sum += list.current->image.useCount;
        list.next();
    }
    return sum;
}

Result TileMap::selectBrushImage(const ContentRoot& root, const char* name, std::uint32_t layer,
                                 const LoaderOptions& options, Notices* notices) {
    if (name == nullptr || layer >= kLayerCount)
        return Result::failure("no image name or no layer " + std::to_string(layer));
    ImageList& list = layerImages[layer];
    if (Image* found = list.findByName(name)) {
        brushImage = found;
        return Result::success();
    }
    Result added = addImageFile(root, list, name, options, notices);
    if (!added)
        return added;
    brushImage = &list.tail->image;
    return added;
}

void TileMap::forEachDrawnImage(const MapViewState& view, const std::function<void(Image&)>& draw,
                                const std::function<void(std::uint32_t layer)>& layerDone) {
    if (!loaded || gridWidth_ == 0 || gridHeight_ == 0)
        return;
    // The camera may sit below the origin (a map lower or narrower than the
    // view); it is a signed position. Visit the columns and rows (counted from
    // the bottom) that intersect what the client shows (the view extent,
    // widened as the projection is in a window at least twice as wide as
    // high or high as wide), clipped to the grid.
    const ShownExtent shown = shownExtent(view);
    const std::int64_t cx = static_cast<std::int32_t>(view.cameraX);
    const std::int64_t cy = static_cast<std::int32_t>(view.cameraY);
    const std::int64_t firstColumn = std::max<std::int64_t>(0, cx >> 5);
    const std::int64_t endColumn = std::min<std::int64_t>(gridWidth_, (cx + shown.width + 31) >> 5);
    const std::int64_t firstLine = std::max<std::int64_t>(0, cy >> 5);
    const std::int64_t endLine = std::min<std::int64_t>(gridHeight_, (cy + shown.height + 31) >> 5);
    if (firstColumn >= endColumn || firstLine >= endLine)
        return;

    for (std::uint32_t layer = 0; layer < kLayerCount; ++layer) {
        if (!view.layerVisible[layer])
            continue;
        for (std::int64_t column = firstColumn; column < endColumn; ++column) {
            // Top row of the window first; line b from the bottom is row height-1-b.
            for (std::int64_t line = endLine - 1; line >= firstLine; --line) {
                const auto row = static_cast<std::uint32_t>(gridHeight_ - 1 - line);
                Image* image =
                    slotImages_[cells_[cellIndex(layer, static_cast<std::uint32_t>(column), row)]];
                // Empty cells show the Null Brush, which is fully transparent:
                // drawing it changes no pixel, and skipping it saves a draw
                // call per empty cell (most cells of most layers).
                if (image == &nullBrush)
                    continue;
                image->x = static_cast<std::int32_t>(kTileSize * column - cx);
                image->y = static_cast<std::int32_t>(kTileSize * line - cy);
                draw(*image);
            }
        }
        if (layerDone)
            layerDone(layer);
    }
}
