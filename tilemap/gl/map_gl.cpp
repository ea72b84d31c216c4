// The parts of the tile map that call GL: texture upload and drawing.

#include "tilemap_gl/map_textures.h"

#include <algorithm>

#include <GL/gl.h>

#include "foundation_gl/image_draw.h"
#include "tilemap/map_view_state.h"
#include "tilemap/tile_map.h"

void uploadPackedTextures(TileMap& map, TextureOwner& owner, const LoaderOptions& options) {
    owner.deleteRetired();
    if (!map.loaded)
        return;
    owner.upload(map.nullBrush, options.keepPixels);
    std::vector<Image*> images;
    for (ImageList& list : map.layerImages) {
        ImageNode* node = list.head;
        for (std::int32_t i = 0; i < list.count; ++i, node = node->next)
            images.push_back(&node->image);
    }
    owner.uploadPacked(images, options.keepPixels);
}

void uploadTextures(TileMap& map, TextureOwner& owner, const LoaderOptions& options) {
    owner.deleteRetired();
    if (!map.loaded)
        return;
    owner.upload(map.nullBrush, options.keepPixels);
    for (ImageList& list : map.layerImages) {
        ImageNode* node = list.head;
        for (std::int32_t i = 0; i < list.count; ++i, node = node->next)
            owner.upload(node->image, options.keepPixels);
    }
}

namespace {

// A cell whose image could not be read: a magenta square crossed in black,
// so that the person sees the cell is there and its image is not. Leaves
// texturing on and the colour white, as the image drawing expects.
void drawMissingImage(const Image& image, std::int32_t x, std::int32_t y) {
    const double x0 = x;
    const double y0 = y;
    const double x1 = x0 + image.frameWidth;
    const double y1 = y0 + image.frameHeight;
    glDisable(GL_TEXTURE_2D);
    glColor4f(1.0f, 0.0f, 1.0f, 1.0f);
    glBegin(GL_QUADS);
    glVertex2d(x0, y0);
    glVertex2d(x1, y0);
    glVertex2d(x1, y1);
    glVertex2d(x0, y1);
    glEnd();
    glColor4f(0.0f, 0.0f, 0.0f, 1.0f);
    glBegin(GL_LINES);
    glVertex2d(x0, y0);
    glVertex2d(x1, y1);
    glVertex2d(x0, y1);
    glVertex2d(x1, y0);
    glEnd();
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glEnable(GL_TEXTURE_2D);
}

} // namespace

std::int64_t drawMapQuadByQuad(TileMap& map, const MapViewState& view, std::int64_t tick) {
    std::int64_t next = kNoFrameChange;
    map.forEachDrawnImage(view, [&](Image& image) {
        if (map.isUnreadable(&image)) {
            drawMissingImage(image, image.x, image.y);
            return;
        }
        drawImage(image, tick);
        next = std::min(next, image.nextFrameChange());
    });
    return next;
}

namespace {

// An image that hides its whole cell wherever it is drawn: every texel
// opaque, a frame at least a cell, a frame index that draws.
bool hidesItsCell(const TileMap& map, const Image& image) {
    return image.opaque && image.frameWidth >= kTileSize && image.frameHeight >= kTileSize &&
           image.currentFrame < kMaxFrames && image.firstFrame < kMaxFrames &&
           image.endFrame <= kMaxFrames && !map.isUnreadable(&image);
}

} // namespace

std::int64_t MapBatch::draw(TileMap& map, const MapViewState& view, std::int64_t tick) {
    std::int64_t next = kNoFrameChange;
    cells_.clear();
    ordered_ = false;
    // The layers drawn, bottom first: a cell of a lower one that an image of
    // a higher one hides wholly is not drawn (its frame within its cell, so
    // that it covers no other cell): the same pixels, a third of the work on
    // a map painted on every layer with opaque tiles.
    std::uint32_t visible[kLayerCount];
    std::uint32_t visibleCount = 0;
    for (std::uint32_t layer = 0; layer < kLayerCount; ++layer)
        if (view.layerVisible[layer])
            visible[visibleCount++] = layer;
    std::uint32_t drawing = 0; // index into visible of the layer being visited
    const std::int64_t cameraX = static_cast<std::int32_t>(view.cameraX);
    const std::int64_t cameraY = static_cast<std::int32_t>(view.cameraY);
    const auto hiddenAbove = [&](const Image& image) {
        if (drawing + 1 >= visibleCount || image.frameWidth > kTileSize ||
            image.frameHeight > kTileSize)
            return false;
        const auto column = static_cast<std::uint32_t>((image.x + cameraX) / kTileSize);
        const auto line = static_cast<std::uint32_t>((image.y + cameraY) / kTileSize);
        const std::uint32_t row = map.height - 1 - line;
        for (std::uint32_t above = drawing + 1; above < visibleCount; ++above) {
            const Image* upper = map.cell(visible[above], column, row);
            if (upper != nullptr && upper != &map.nullBrush && hidesItsCell(map, *upper))
                return true;
        }
        return false;
    };
    map.forEachDrawnImage(
        view,
        [&](Image& image) {
            if (hiddenAbove(image)) {
                // Its animation goes on as if drawn; its frames show nowhere.
                image.stepAnimation(tick);
                return;
            }
            if (map.isUnreadable(&image)) {
                cells_.push_back({&image, image.x, image.y, kMaxFrames});
                ordered_ = true;
                return;
            }
            image.stepAnimation(tick);
            next = std::min(next, image.nextFrameChange());
            if (image.currentFrame >= kMaxFrames)
                return; // a frame index out of the table draws nothing
            cells_.push_back({&image, image.x, image.y, image.currentFrame});
            // A quad larger than its cell overlaps the next cells: the order
            // of the quads then matters.
            if (image.frameWidth > kTileSize || image.frameHeight > kTileSize)
                ordered_ = true;
        },
        [&](std::uint32_t) {
            flush();
            ++drawing;
        });
    return next;
}

namespace {

template <typename Vertices>
void appendQuad(Vertices& vertices, const Image& image, std::int32_t x, std::int32_t y,
                const Frame& frame) {
    const Frame f = frameInTexture(image, frame);
    const double x0 = x;
    const double y0 = y;
    const double x1 = static_cast<double>(static_cast<std::int64_t>(x) + image.frameWidth);
    const double y1 = static_cast<double>(static_cast<std::int64_t>(y) + image.frameHeight);
    vertices.push_back({f.left, f.bottom, x0, y0});
    vertices.push_back({f.right, f.bottom, x1, y0});
    vertices.push_back({f.right, f.top, x1, y1});
    vertices.push_back({f.left, f.top, x0, y1});
}

} // namespace

void MapBatch::drawRun(std::uint32_t texture, const std::vector<Vertex>& vertices) {
    if (vertices.empty())
        return;
    glBindTexture(GL_TEXTURE_2D, texture);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_DOUBLE, sizeof(Vertex), &vertices[0].s);
    glVertexPointer(2, GL_DOUBLE, sizeof(Vertex), &vertices[0].x);
    glDrawArrays(GL_QUADS, 0, static_cast<GLsizei>(vertices.size()));
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

void MapBatch::flush() {
    if (cells_.empty())
        return;
    if (buckets_.empty())
        buckets_.emplace_back();
    if (ordered_) {
        // Runs of the same texture in the cells' order.
        std::vector<Vertex>& run = buckets_[0];
        run.clear();
        std::uint32_t runTexture = 0;
        for (const Cell& cell : cells_) {
            if (cell.frame >= kMaxFrames) {
                drawRun(runTexture, run);
                run.clear();
                drawMissingImage(*cell.image, cell.x, cell.y);
                continue;
            }
            if (!run.empty() && cell.image->texture != runTexture) {
                drawRun(runTexture, run);
                run.clear();
            }
            runTexture = cell.image->texture;
            appendQuad(run, *cell.image, cell.x, cell.y, cell.image->frames[cell.frame]);
        }
        drawRun(runTexture, run);
    } else {
        // One bucket a texture, in the order the textures first come.
        textures_.clear();
        bucketOf_.clear();
        std::uint32_t lastTexture = 0;
        std::size_t lastBucket = 0;
        for (const Cell& cell : cells_) {
            const std::uint32_t texture = cell.image->texture;
            if (textures_.empty() || texture != lastTexture) {
                const auto [found, added] = bucketOf_.try_emplace(texture, textures_.size());
                if (added) {
                    textures_.push_back(texture);
                    if (buckets_.size() < textures_.size())
                        buckets_.emplace_back();
                    buckets_[found->second].clear();
                }
                lastTexture = texture;
                lastBucket = found->second;
            }
            appendQuad(buckets_[lastBucket], *cell.image, cell.x, cell.y,
                       cell.image->frames[cell.frame]);
        }
        for (std::size_t i = 0; i < textures_.size(); ++i)
            drawRun(textures_[i], buckets_[i]);
    }
    cells_.clear();
    ordered_ = false;
}

std::int64_t renderMap(TileMap& map, const MapViewState& view, std::int64_t tick) {
    MapBatch batch;
    return batch.draw(map, view, tick);
}
