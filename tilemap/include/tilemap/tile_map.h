#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "foundation/image.h"
#include "foundation/image_files.h"
#include "foundation/image_list.h"
#include "foundation/notices.h"
#include "foundation/result.h"
#include "foundation/utilities.h"

// The tile map model: a grid of width x height cells of 32 x 32 world units in
// three layers, each cell referring to an Image. Empty cells refer to the
// map's own transparent "Null Brush" image; every other image a layer uses
// lives once in that layer's list (layerImages), which owns it.
//
// World coordinates: x to the right, y upwards, origin at the map's lower-left
// corner. Cell (column c, row r) covers x 32c..32c+32 and
// y 32(height-1-r)..32(height-r): row 0 is the top row. How a view shows
// the map (client size, camera, view extent, layer visibility) is the
// view's own: MapViewState (map_view_state.h).
//
// Contract:
// - Cells change only through TileMap operations (create, load, paintTile,
//   setCell, resetNullBrush, unload and the palette folder load). Each change
//   moves one use: the old image's useCount drops by one, the new one's rises
//   by one. Outside code reads cells with cell(); it never indexes the grid.
// - Every accessor answers a cell outside the grid instead of reading it:
//   cell() gives null, characterNumber() gives -1, paintTile() does nothing.
// - An image's name must not change while cells refer to it (cells of equal
//   names are numbered and saved together).
// - layerImages are emptied only by unload(): cells would otherwise refer to
//   freed images.
// - Nothing here calls GL: drawing a map is renderMap (map_textures.h, the
//   tilemap_gl library). Operations that
//   bring in images (create, load, selectBrushImage, resetNullBrush, the
//   palette folder load) leave them with pixels and no texture; the program
//   then calls uploadTextures (map_textures.h) with the view's context current.
// - Failures are returned (Result) with their reasons, and the events the
//   programs log are added to the Notices given; nothing throws, nothing is
//   logged here.

constexpr std::uint32_t kTileSize = 32;
constexpr std::uint32_t kLayerCount = 3;
constexpr std::size_t kStartCount = 8;
constexpr std::size_t kPortalCount = 8;
constexpr std::uint32_t kMaxMapSize = 255; // columns and rows; the map file stores each in a byte
constexpr char kNullBrushName[] = "Null Brush";
constexpr std::uint8_t kMapFileVersion = 21;
// Largest map file load() reads (a file that lists every cell of every layer
// under its own image record is about 52 MB).
constexpr std::size_t kMaxMapFileBytes = 64u * 1024u * 1024u;

// A tile column and row, one byte each.
struct TilePos {
    std::uint8_t x = 0;
    std::uint8_t y = 0;
};

// A cell position as tileAt computes it: unsigned, may lie outside the map.
struct CellPosition {
    std::uint32_t column = 0;
    std::uint32_t row = 0;
};

struct MapFileDescription; // map_file.h
struct MapViewState;       // map_view_state.h

// An image a loaded map names that could not be read, and why.
struct UnreadableImage {
    std::string name; // as the map file names it (teif\folder\file)
    std::string reason;
};

// "Player Char #: %d" with count: the status line paintTile's result feeds.
std::string playerCountText(std::int32_t count);

// The cells a run of edits changed (TileMap::startRecording to
// finishRecording), each with the image it held before, in the order they
// changed, so that TileMap::undoChanges puts back exactly what was there and
// redoChanges replays the run. A cell painted with the image it already holds
// is no change. Six bytes per changed cell: a layer has at most 255 x 255
// cells, so a cell is numbered within its layer in two bytes, and the image
// it held is its slot in the map's table. The images the changes name stay
// alive with the map's layer lists; a record applies only to the grid it was
// taken on (a map created or loaded since makes it inert).
class CellChanges {
public:
    bool empty() const { return size_ == 0; }
    // Changed cells.
    std::size_t size() const { return size_; }
    // Memory the record holds, in bytes.
    std::size_t bytes() const { return sizeof *this + data_.capacity() * sizeof(std::uint16_t); }

    // Changes [previous run's end, end) went to newSlot on layer.
    struct Run {
        std::uint32_t end = 0;
        std::uint32_t layer = 0;
        std::uint32_t newSlot = 0;
    };

private:
    friend class TileMap;
    static constexpr std::size_t kRunWords = 5;   // end (2), layer, new slot (2)
    static constexpr std::size_t kChangeWords = 3; // cell, old slot (2)
    const void* map_ = nullptr;
    std::uint64_t grid_ = 0;
    std::size_t size_ = 0;
    std::size_t runCount_ = 0;
    // One block: the runs, then per change its cell (column * height + row)
    // and the slot of the image it held before.
    std::vector<std::uint16_t> data_;
};

class TileMap {
public:
    // Map settings (the map's set-up): kept by unload, written by load.
    TilePos playerStarts[kStartCount] = {};
    TilePos portals[kPortalCount] = {};

    // Size in cells; set by create, load and the palette folder load. Read it,
    // do not write it (the grid keeps its own size for every access).
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Layer 0, 1 or 2 that paintTile paints; unload sets it back to 0.
    std::uint32_t currentLayer = 0;
    // A grid exists and the Null Brush is built.
    bool loaded = false;

    char scriptName[kPathSize] = {};
    char musicName[kPathSize] = {};
    // Bare file name the map was last saved to or loaded from; empty until
    // then. Holds any name up to 259 characters (longer names are refused by
    // save and load).
    char fileName[kPathSize] = {};

    // The image paintTile puts into cells; null after construction, create and
    // unload. Refers to nullBrush or an image of some list, never owns.
    Image* brushImage = nullptr;
    // The map's own empty-cell image (32 x 32, fully transparent).
    Image nullBrush;
    // Per layer, the images loaded for it by selectBrushImage and load (one
    // entry per name). The lists own the images and their textures.
    ImageList layerImages[kLayerCount];

    std::uint32_t worldWidth = 0;  // 32 * width
    std::uint32_t worldHeight = 0; // 32 * height

    TileMap() = default;
    ~TileMap();
    TileMap(const TileMap&) = delete;
    TileMap& operator=(const TileMap&) = delete;

    // A new map of columns x rows (each clamped to 255) with every cell on the
    // Null Brush. Unloads first. The views showing it place their cameras
    // (showTopLeft, map_view_state.h).
    void create(std::uint32_t columns, std::uint32_t rows);
    // Unloads, then builds an empty grid of columns x rows (clamped to 255),
    // marks the map loaded and runs resetNullBrush. Leaves the world extent
    // and the layer lists' positions alone (the palette folder load sets
    // those itself).
    void buildGrid(std::uint32_t columns, std::uint32_t rows);
    // Empties the three lists (textures deleted), frees the grid, releases
    // nullBrush; brushImage = null, loaded = false, currentLayer = 0,
    // fileName empty. Settings and the world extent stay. A
    // layer list whose links broke adds listEmptyingFailed to notices.
    void unload(Notices* notices = nullptr);
    // nullBrush becomes a 32 x 32 fully transparent image named "Null Brush"
    // (its old texture released; the new one is made by uploadTextures) and
    // every cell of every layer refers to it.
    void resetNullBrush();

    // What the map's drawing (renderMap, map_textures.h) draws through view,
    // without GL:
    // calls draw for each image it would draw, in the same order, with the
    // image's x and y set to its position in the view. draw does what drawing
    // means to the caller (renderMap draws the image, stepping its animation:
    // drawImage, image_draw.h). layerDone, when given, is called after each visible
    // layer's cells with the layer. Visits nothing unless loaded.
    void forEachDrawnImage(const MapViewState& view, const std::function<void(Image&)>& draw,
                           const std::function<void(std::uint32_t layer)>& layerDone = {});

    // The cell under client point (x, y) (y grows downwards) of view, in
    // unsigned 32-bit arithmetic: may lie outside the map; callers check. The client
    // maps onto the extent the projection shows (clientToWorld,
    // view_mapping.h).
    CellPosition tileAt(const MapViewState& view, std::uint32_t x, std::uint32_t y) const;

    // The number of layer 1's cell (column, row) in the order the map file
    // lists that layer's cells (images in the order of their first cell in
    // column order, each image's cells in column order): the sum of the use
    // counts of the distinct names met before the cell's image first appears,
    // plus the cells of the same name before it. -1 outside the map, for an
    // empty cell and when nothing is loaded. Reads no file.
    std::int32_t characterNumber(std::uint32_t column, std::uint32_t row) const;

    // Puts brushImage into the cell (currentLayer, column, row), moving one
    // use from the old image to the brush image, and returns the player count
    // (playerCount()) for the "Player Char #: %d" line. Nothing happens and
    // nothing is returned for a cell outside the map or when there is no brush
    // image.
    std::optional<std::int32_t> paintTile(std::int32_t column, std::int32_t row);
    // Sum of useCount over the second layer's list (cells on any layer that
    // refer to an image of that list). Walks the list with rewind/next, so
    // its cursor ends at count.
    std::int32_t playerCount();

    // Makes the image named name (a path relative to root, such as teif\forest\3_7.bmp) the brush
    // image, loading it into layer's list unless an entry of that name is there already (its
    // texture is then still to be uploaded). Fails (brush unchanged) when the layer is not 0 to 2
    // or the image cannot be read (the reader's notice added).
    Result selectBrushImage(const ContentRoot& root, const char* name, std::uint32_t layer,
                            const LoaderOptions& options, Notices* notices = nullptr);

    // Writes the map to <root>/temf/<name> atomically; a failed save adds
    // the notice mapSaveFailed with the path and leaves any previous file
    // whole. fileName = name on success. Fails when nothing is loaded (no
    // notice), the name is not a bare file name of at most 259 characters,
    // or the write fails. Reads no image file. written, when given, gets the
    // bytes written.
    Result save(const ContentRoot& root, const char* name, Notices* notices = nullptr,
                std::vector<std::uint8_t>* written = nullptr);
    // The bytes save writes (empty when nothing is loaded).
    std::vector<std::uint8_t> fileBytes();
    // Replaces the map with <root>/temf/<name> (readMapFile, map_file.h,
    // then the description applied). The old map is unloaded first: a file
    // that cannot be read or whose header is incomplete leaves no map loaded
    // (notice mapUnreadable with the path and reason). Damaged or hostile
    // contents load as far as they are valid; images that cannot be read add
    // their reader's notice, and one notice mapProblems names the file and
    // what was skipped. Image names that leave the root are not read. Succeeds when a map is
    // loaded. The images are decoded with options; their textures are left to uploadTextures.
    // read, when given, gets the file's bytes.
    Result load(const ContentRoot& root, const char* name, const LoaderOptions& options,
                Notices* notices = nullptr, std::vector<std::uint8_t>* read = nullptr);
    // The second half of load: replaces the map with what file describes, as
    // if it had been read from <root>/temf/<name> (name is kept in fileName
    // and names the file in the mapProblems notice); its images are read
    // below root.
    void apply(const ContentRoot& root, const MapFileDescription& file, const char* name,
               const LoaderOptions& options, Notices* notices = nullptr);

    // The images the last load could not read and kept the cells of
    // (LoaderOptions::keepUnreadableImages), one entry per name, in the order
    // the file names them; emptied by unload.
    const std::vector<UnreadableImage>& unreadableImages() const { return unreadable_; }
    // image is a record kept for an image that could not be read: it has no
    // pixels and no texture; renderMap draws it as a "missing image" marker,
    // save writes its cells under its name like any image's.
    bool isUnreadable(const Image* image) const {
        return !unreadableRecords_.empty() && unreadableRecords_.contains(image);
    }

    // What reloadImage found.
    enum class Reload {
        none,       // no record of that name
        reloaded,   // the records show the file as it is now
        gone,       // the file is missing: the records are kept, unreadable
        unreadable, // the file is there but cannot be read (half written?): unchanged
    };
    // Reads the image file name (engine form, below root) again into every
    // record of that name in the layer lists (image_reload.cpp): their
    // pixels, frames and values become the file's (Image::takePicture), each
    // to be uploaded again by uploadTextures; cells, names, use counts and
    // any record of changes stay. A file that is gone leaves its records as
    // unreadable ones (drawn as missing), which a later reload of the file
    // shows again. Bumps imagesVersion() unless nothing changed.
    Reload reloadImage(const ContentRoot& root, const char* name, const LoaderOptions& options,
                       Notices* notices = nullptr);
    // Changes whenever reloadImage gave an image other pixels: what keeps
    // pictures made from the images (a view's overview) makes them again.
    std::uint64_t imagesVersion() const { return imagesVersion_; }
    // Changes whenever a cell changes (painting, undo and redo, a load, a new
    // or emptied grid): drawing that keeps what it drew of the cells (a
    // view's overview, tilemap_gl) compares this with what it saw last.
    std::uint64_t cellsVersion() const { return cellsVersion_; }
    // Changes whenever the grid is rebuilt (create, load, unload,
    // resetNullBrush): whatever refers to the images of one grid (a brush, a
    // record of changes, a view's overview) knows that it is out of date when
    // this differs.
    std::uint64_t gridVersion() const { return grid_; }

    // Bounds check against the grid.
    bool contains(std::uint32_t column, std::uint32_t row) const {
        return column < gridWidth_ && row < gridHeight_;
    }
    // The grid as slots, for drawing that visits many cells: the slot of
    // cell (layer, column, row) is cellSlots()[(layer * width + column) *
    // height + row] (row 0 at the top), slotImages()[slot] its image. Empty
    // when nothing is loaded.
    const std::vector<std::uint32_t>& cellSlots() const { return cells_; }
    const std::vector<Image*>& slotImages() const { return slotImages_; }
    // The image of a cell, or null outside the grid / when nothing is loaded.
    Image* cell(std::uint32_t layer, std::uint32_t column, std::uint32_t row) const;
    // Makes a cell refer to image (moving one use); ignored outside the grid,
    // for a layer above 2 or a null image.
    void setCell(std::uint32_t layer, std::uint32_t column, std::uint32_t row, Image* image);

    // Recording: from startRecording on, every cell that setCell or
    // paintTile changes is added to a record, which finishRecording hands
    // back (empty when nothing changed). Creating, loading or unloading the
    // map ends a recording. Starting again drops an unfinished record.
    void startRecording();
    CellChanges finishRecording();
    bool recording() const { return recording_; }
    // Every cell of changes back to the image it held before them (last
    // change first) / to the image the changes gave it (first change first),
    // moving one use per cell. False, and nothing changed, for a record taken
    // on another map or on a grid that has been rebuilt since.
    bool undoChanges(const CellChanges& changes);
    bool redoChanges(const CellChanges& changes);

private:
    // Cells hold a dense slot number per distinct image, so that numbering
    // and saving group cells without comparing names cell by cell.
    std::uint32_t slotFor(Image* image);
    std::size_t cellIndex(std::uint32_t layer, std::uint32_t column, std::uint32_t row) const {
        return (std::size_t(layer) * gridWidth_ + column) * gridHeight_ + row;
    }
    // Moves one use from the cell's image to the slot's.
    void setCellSlot(std::size_t index, std::uint32_t slot);
    // Adds a change to the recording: cell (column * height + row) of layer
    // went from slot old to slot.
    void recordChange(std::uint32_t layer, std::uint32_t cell, std::uint32_t old,
                      std::uint32_t slot);
    void startRun(std::uint32_t layer, std::uint32_t slot);
    void growRecord();
    void clearGrid();
    void fillNullBrush();
    // The map file's bytes.
    void writeMapFile(std::vector<std::uint8_t>& bytes);
    // Appends to list a record for an image that could not be read: its
    // name, a cell's size, no pixels.
    Image* appendUnreadableRecord(ImageList& list, const std::string& name);

    std::vector<UnreadableImage> unreadable_;
    std::unordered_set<const Image*> unreadableRecords_;

    std::uint32_t gridWidth_ = 0;
    std::uint32_t gridHeight_ = 0;
    // Counts the grids built, so that a record knows its own.
    std::uint64_t grid_ = 0;
    std::uint64_t cellsVersion_ = 0;
    std::uint64_t imagesVersion_ = 0;
    bool recording_ = false;
    // The recording's buffers (kept from stroke to stroke).
    const void* recordMap_ = nullptr;
    std::uint64_t recordGrid_ = 0;
    // Per change its cell and old slot, in the record's own words: the
    // first recordUsed_ words are the changes, the rest is room.
    std::vector<std::uint16_t> recordEntries_;
    std::size_t recordUsed_ = 0;
    // The runs so far; the last one's end is set as it closes.
    std::vector<CellChanges::Run> recordRuns_;
    std::uint32_t recordLayer_ = UINT32_MAX; // the last run's layer and new slot
    std::uint32_t recordSlot_ = UINT32_MAX;

    std::vector<std::uint32_t> cells_; // [layer][column][row] -> slot
    std::vector<Image*> slotImages_;   // slot -> image
    // slot -> name class: slots of equal names share one; kEmptyClass for
    // images named "Null Brush".
    std::vector<std::uint32_t> slotNames_;
    std::unordered_map<const Image*, std::uint32_t> slotOf_;
    std::unordered_map<std::string, std::uint32_t> nameClassOf_;
    std::uint32_t nameClassCount_ = 0;
    std::vector<std::uint32_t> nameSlots_; // name class -> number of slots with that name
    // Scratch for characterNumber: per name class and per slot, the query
    // that saw it last.
    mutable std::vector<std::uint32_t> classSeen_;
    mutable std::vector<std::uint32_t> slotSeen_;
    mutable std::uint32_t query_ = 0;
};
