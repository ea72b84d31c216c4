#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "foundation/image.h"
#include "foundation/image_files.h"
#include "foundation_gl/textures.h"

class TileMap;
struct MapViewState;

// Makes the textures of every image of map that has pixels and no texture
// yet (the Null Brush and the three layer lists) in owner's context, which
// must be current; frees their pixels unless options.keepPixels. Also deletes
// what owner had queued for deletion. Programs call it after create, load,
// selectBrushImage, resetNullBrush and the palette folder load. Walks the
// lists without moving their cursors.
void uploadTextures(TileMap& map, TextureOwner& owner, const LoaderOptions& options);
// uploadTextures with the layers' images packed into a few shared textures
// (TextureOwner::uploadPacked): for a map whose images are all made at once
// and stay (folder mode's grid).
void uploadPackedTextures(TileMap& map, TextureOwner& owner, const LoaderOptions& options);

// Draws the cells of map's layers visible in view that lie in what its client shows
// (camera plus shownExtent, view_mapping.h: the view extent, widened in a
// window at least twice as wide as high or high as wide), bottom layer
// first, each layer column by column left to right and top row first, each
// cell's image at its world position minus the camera. Only cells inside the
// grid are visited, so the cost depends on the view, not on the map. Cells
// on the Null Brush (transparent) are not drawn. Needs the view's context
// current with texturing and blending set up. Draws nothing unless the map
// is loaded. Every drawn image steps its animation at tick (drawImage,
// image_draw.h); the quads go to GL in batches (MapBatch), with the pixels
// one quad a cell would give. Returns the earliest tick at which a drawn
// image would show another frame (kNoFrameChange: none).
std::int64_t renderMap(TileMap& map, const MapViewState& view, std::int64_t tick);

// Draws a map's cells in batches: the quads of a layer go to GL as vertex
// arrays, one draw call for each texture of the layer where its images fit
// their cells (no quad overlaps another, so the order between them changes
// no pixel), else one for each run of cells with the same texture in the
// order the cells come. Cells of unreadable images are drawn as single
// markers in their place. The pixels are those of one quad a cell. Keeps
// its vertex storage between passes. Needs the context current with
// texturing and blending set up (setUpViewState, view_state.h).
class MapBatch {
public:
    // Draws map as renderMap does; returns the same tick.
    std::int64_t draw(TileMap& map, const MapViewState& view, std::int64_t tick);

private:
    struct Cell {
        const Image* image;
        std::int32_t x;
        std::int32_t y;
        std::uint32_t frame;
    };
    struct Vertex {
        double s, t, x, y;
    };
    void flush();
    void drawRun(std::uint32_t texture, const std::vector<Vertex>& vertices);

    std::vector<Cell> cells_;
    bool ordered_ = false;
    std::vector<std::uint32_t> textures_;            // a bucket's texture
    std::vector<std::vector<Vertex>> buckets_;       // its quads' vertices
    std::unordered_map<std::uint32_t, std::size_t> bucketOf_;
};

// One quad a cell, as drawImage gives it (the reference the batches are
// measured and checked against). Returns what renderMap returns.
std::int64_t drawMapQuadByQuad(TileMap& map, const MapViewState& view, std::int64_t tick);
