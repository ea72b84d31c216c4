#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "foundation/image.h"
#include "tilemap/tile_map.h"
#include "tilemap_gl/map_textures.h"

class TextureOwner;
struct MapViewState;

// A map drawn zoomed out: textures holding every cell reduced to a few
// texels (1, 2, 4 or 8 a side: the smallest power of two at least the size
// a cell is drawn at), drawn as opaque quads instead of a quad a cell and
// layer. Each cell's image is reduced on its own (each texel the mean of
// what the image shows over that part of the cell at its own size, colours
// weighted by their alpha, reduceFrame in image.h; the parts of images
// larger than a cell go into the cells they reach), and the visible layers'
// cells composed over black as a pass draws them. The reductions are the
// texture owner's, made as each image was uploaded (TextureOwner::
// setReducing, textures.h); an image without them (uploaded by another
// owner, or its frames changed since) is reduced from its pixels or, when
// those are gone, from its texture read back.
//
// The picture at each size is kept in a few textures (pieces of the map of
// kPieceTexels texels a side: one at 1/32 and 1/16), composed in chunks of
// kChunkCells x kChunkCells cells when a pass first shows them (zooming out
// composes only what the view shows) and drawn as a quad a piece over the
// chunks shown. A pass compares each
// cell's image and frame with what was composed (only when a cell or a
// frame has changed since the last pass) and recomposes the cells that
// changed (a stroke, an undo, an animation step) in the chunks composed;
// the others are composed whole when shown.
//
// Against the full drawing (one quad a cell, nearest texels), a pixel shows
// the mean of the texels of its part of the cell where the full drawing
// shows one of them: the two differ by how much the art varies within that
// part, not by where it lies. Over the map, per channel of 255, at 1/8, 1/16
// and 1/32 (tests/tilemap, render_gl_test): at most 1 on smooth tile art
// (solid, gradients, half transparent); at most 28 on high-contrast
// patterns finer than a reduced texel with transparent corners (the map
// tools benchmark's art), which the full drawing's nearest texels alias.
//
// Needs the view's context current and set up (setUpViewState); its
// textures are made in that context and given back to the owner it drew
// with when it goes.
class MapOverview {
public:
    MapOverview() = default;
    ~MapOverview();
    MapOverview(const MapOverview&) = delete;
    MapOverview& operator=(const MapOverview&) = delete;

    // Views whose cells are drawn at most this many pixels a side draw the
    // overview.
    static constexpr double kLargestCellPixels = 8.0;
    // The side of a cell as view draws it, in client pixels (the smaller of
    // the two axes).
    static double cellPixels(const MapViewState& view);

    // Draws map's visible layers through view as renderMap does, from the
    // overview at the texel size the view's cells need (made or brought up
    // to date first, its textures in owner's context). Animations step at
    // tick as the images drawn would; returns the tick of the next frame
    // change among the images in view (kNoFrameChange: none).
    std::int64_t draw(TileMap& map, const MapViewState& view, std::int64_t tick,
                      TextureOwner& owner);

    // The map's layers that `layers` marks composed at one texel a cell, as
    // the smallest overview composes them (a 32 x 32 image: its mean
    // colour, weighted by alpha, over opaque black; an unreadable image:
    // its marker's mean), brought up to date with the map: W x H opaque
    // RGBA texels, the first row the map's bottom row (valid until the
    // next call). Changes are found as a pass finds them (the slot grid
    // against what was composed, only when a cell or a frame has changed)
    // and only the cells that changed are recomposed; changed, when given,
    // lists every cell (column, row) that changed since the last call,
    // which spares comparing the others (a stroke's cells). Reads the
    // images' texels from owner's textures (or its reductions made at
    // upload), so owner's context must be current; makes no texture of its
    // own (an overview asked this is not drawn). Animations are not
    // stepped: a cell shows the frame its image last showed. Empty without
    // a map.
    struct CellAt {
        std::uint32_t column = 0;
        std::uint32_t row = 0;
    };
    const std::vector<std::uint8_t>& cellColours(TileMap& map, const bool (&layers)[kLayerCount],
                                                 TextureOwner& owner,
                                                 const std::vector<CellAt>* changed = nullptr);

private:
    // What a cell was composed with.
    struct CellKey {
        const Image* image = nullptr;
        std::uint32_t frame = 0;
        std::uint32_t texture = 0;
        std::uint32_t upload = 0; // Image::upload
        bool operator==(const CellKey&) const = default;
    };
    // An image's frame reduced at some texels a cell (reduceFrame,
    // image.h), from the cell's lower-left corner: larger than a cell for a
    // frame larger than a cell. Opaque: every texel hides what lies below.
    struct Footprint {
        const ReducedFrame* reduced = nullptr; // the owner's, or own
        ReducedFrame own;
        bool opaque = false;
    };
    struct FootprintKey {
        CellKey cell;
        std::uint32_t texels = 0;
        bool operator==(const FootprintKey&) const = default;
    };
    struct FootprintHash {
        std::size_t operator()(const FootprintKey& key) const;
    };
    // A square of kChunkCells x kChunkCells cells of a picture (fewer at the
    // map's right and top edges), composed into the picture's texture that
    // holds it when a pass first shows it and brought up to date only while
    // composed.
    struct Chunk {
        bool composed = false; // the texture shows the picture's cells there
    };
    // The map's picture at one texel size: its visible layers composed over
    // opaque black, as a pass draws them, chunk by chunk into textures of
    // at most kPieceTexels a side (pieces of the map, each made when a chunk
    // of it is first shown, its texels undefined until composed).
    struct Picture {
        bool made = false;
        std::vector<std::uint32_t> textures; // [piece line * piece columns + piece column]
        std::vector<Chunk> chunks; // [chunk line * chunk columns + chunk column]
        // The whole picture's texels when kept on this side instead
        // (cellColours), rows from the bottom.
        std::vector<std::uint8_t> texels;
        bool layers[kLayerCount] = {}; // the layers composed
        // What the cells were composed with: the map's slot grid
        // (TileMap::cellSlots) and each slot's image and frame.
        std::vector<std::uint32_t> composedSlots;
        std::vector<CellKey> slotKeys;
        std::uint32_t reach[kLayerCount] = {}; // cells a footprint reaches beyond its own
        std::uint64_t cellsVersion = 0;
    };
    struct Texels {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::vector<std::uint8_t> bgra;
    };

    // 0 for 1 texel a cell ... 3 for 8.
    static constexpr std::size_t kSizes = 4;
    static constexpr std::uint32_t kChunkCells = 32;
    // A multiple of kChunkCells * 8 texels.
    static constexpr std::uint32_t kPieceTexels = 512;
    // Cells [firstColumn, endColumn) x [firstLine, endLine) (lines from the
    // bottom).
    struct CellRange {
        std::uint32_t firstColumn = 0, endColumn = 0, firstLine = 0, endLine = 0;
    };

    void forget();
    // Forgets what was composed for another map, grid or owner (or
    // reductions), and readies a call with owner: slotPrints looked up anew.
    void follow(const TileMap& map, TextureOwner& owner);
    CellKey keyOf(const TileMap& map, const Image* image) const;
    const Footprint& footprint(const TileMap& map, const CellKey& key, std::uint32_t texels);
    const Texels& texelsOf(std::uint32_t texture);
    // Brings the picture at a size up to date with the map and the visible
    // layers: its composed chunks, and those of the cells shown; with
    // toTexels all of it in its texels instead; changedCells as cellColours
    // takes them.
    void update(TileMap& map, const bool (&layers)[kLayerCount], std::size_t size,
                const CellRange& shown, TextureOwner& owner, bool toTexels = false,
                const std::vector<CellAt>* changedCells = nullptr);
    // A footprint as composing places it.
    struct Print {
        const ReducedFrame* reduced = nullptr; // null: nothing drawn
        bool opaque = false;
        bool ownSquare = false; // exactly its cell
    };
    // What the image in each slot of the map (slotImages) places at a size:
    // the owner's reduction made at upload, else the footprint; looked up
    // once a pass.
    const std::vector<Print>& slotPrints(const TileMap& map, std::size_t size);
    // Composes the texels of [x0, x1) x [y0, y1) of the picture at a size
    // (texel coordinates, y from the bottom) from the cells whose footprints
    // reach it, layer by layer in drawing order over opaque black, into rgba
    // (the region's rows).
    void composeRegion(const TileMap& map, std::size_t size, std::uint32_t x0, std::uint32_t y0,
                       std::uint32_t x1, std::uint32_t y1, std::vector<std::uint8_t>& rgba);

    std::uint32_t owner_ = 0;
    const TileMap* map_ = nullptr;
    std::uint64_t grid_ = 0;
    std::uint64_t images_ = 0;
    Picture pictures_[kSizes];
    std::unordered_map<FootprintKey, Footprint, FootprintHash> footprints_;
    TextureOwner* textures_ = nullptr; // the owner drawn with, during a pass
    std::uint64_t reducedVersion_ = 0;  // its reducedVersion() footprints_ point into
    // Per size, each slot's footprint as looked up this pass (null: not yet).
    std::vector<Print> slotPrints_[kSizes];
    // Texels read back from textures while composing (dropped after a pass).
    std::unordered_map<std::uint32_t, Texels> texels_;
};

// How a view draws its map each pass: every cell in batches (MapBatch), or,
// zoomed out so far that a cell covers at most
// MapOverview::kLargestCellPixels pixels, the overview. Kept by the view
// from pass to pass.
class MapDrawing {
public:
    // Draws as renderMap does (the overview when the view's cells are that
    // small); owner is the view's, whose context is current and set up.
    std::int64_t draw(TileMap& map, const MapViewState& view, std::int64_t tick,
                      TextureOwner& owner);
    // The last pass drew the overview.
    bool drewOverview() const { return drewOverview_; }

private:
    MapBatch batch_;
    MapOverview overview_;
    bool drewOverview_ = false;
};
