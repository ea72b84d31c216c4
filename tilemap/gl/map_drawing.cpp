#include "tilemap_gl/map_drawing.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/texture_queue.h"
#include "foundation_gl/textures.h"
#include "tilemap/map_view_state.h"
#include "tilemap/view_mapping.h"

#ifndef GL_BGRA_EXT
#define GL_BGRA_EXT 0x80E1
#endif
#ifndef GL_CLAMP_TO_EDGE
#define GL_CLAMP_TO_EDGE 0x812F
#endif

namespace {

// More changed cells than this in a layer recompose the whole layer.
constexpr std::size_t kLargestPatchedChange = 4096;

std::uint32_t texelsOfSize(std::size_t size) {
    return 1u << size;
}

// One texel blended over another, both premultiplied RGBA.
void over(std::uint8_t* destination, const std::uint8_t* source) {
    const std::uint32_t alpha = source[3];
    if (alpha == 255) {
        std::memcpy(destination, source, 4);
        return;
    }
    if (alpha == 0 && source[0] == 0 && source[1] == 0 && source[2] == 0)
        return;
    for (int c = 0; c < 4; ++c) {
        const std::uint32_t kept = (destination[c] * (255 - alpha) + 127) / 255;
        destination[c] = static_cast<std::uint8_t>(std::min<std::uint32_t>(255, source[c] + kept));
    }
}

} // namespace

double MapOverview::cellPixels(const MapViewState& view) {
    const ShownExtent shown = shownExtent(view);
    const double across = shown.width == 0 ? 0.0 : double(view.clientWidth) / shown.width;
    const double up = shown.height == 0 ? 0.0 : double(view.clientHeight) / shown.height;
    return kTileSize * std::min(across, up);
}

MapOverview::~MapOverview() {
    forget();
}

void MapOverview::follow(const TileMap& map, const TextureOwner& owner) {
    // Another map, or this one's grid rebuilt: its images may be new ones
    // where old ones were. An image read again may have the texture name
    // its old pixels had.
    if (map_ != &map || grid_ != map.gridVersion() || owner_ != owner.id() ||
        images_ != map.imagesVersion()) {
        forget();
        map_ = &map;
        grid_ = map.gridVersion();
        images_ = map.imagesVersion();
        owner_ = owner.id();
    }
}

void MapOverview::forget() {
    for (Picture& picture : pictures_) {
        if (picture.texture != 0)
            retireTexture(owner_, picture.texture);
        picture = Picture{};
    }
    footprints_.clear();
    texels_.clear();
}

std::size_t MapOverview::FootprintHash::operator()(const FootprintKey& key) const {
    std::size_t hash = std::hash<const void*>()(key.cell.image);
    hash ^= (std::size_t(key.cell.frame) * 0x9e3779b97f4a7c15ull) + (hash << 6) + (hash >> 2);
    hash ^= (std::size_t(key.cell.texture) * 0xc2b2ae3d27d4eb4full) + (hash << 6) + (hash >> 2);
    return hash ^ key.texels;
}

MapOverview::CellKey MapOverview::keyOf(const TileMap& map, const Image* image) const {
    if (image == nullptr || image == &map.nullBrush)
        return {};
    return {image, image->currentFrame, image->texture};
}

const MapOverview::Texels& MapOverview::texelsOf(std::uint32_t texture) {
    auto found = texels_.find(texture);
    if (found != texels_.end())
        return found->second;
    Texels& texels = texels_[texture];
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint width = 0;
    GLint height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    if (width > 0 && height > 0) {
        texels.width = static_cast<std::uint32_t>(width);
        texels.height = static_cast<std::uint32_t>(height);
        texels.bgra.resize(std::size_t(texels.width) * texels.height * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE, texels.bgra.data());
    }
    return texels;
}

const MapOverview::Footprint& MapOverview::footprint(const TileMap& map, const CellKey& key,
                                                     std::uint32_t texels) {
    if (auto known = footprints_.find({key, texels}); known != footprints_.end())
        return known->second;
    // The frame at every size at once: its texels are read once.
    const Image& image = *key.image;
    std::vector<std::uint8_t> marker;
    Image drawn = image;
    TexelSource source;
    if (map.isUnreadable(&image)) {
        // The missing-image marker: magenta crossed in black.
        const std::uint32_t width = image.frameWidth;
        const std::uint32_t height = image.frameHeight;
        marker.assign(std::size_t(width) * height * 4, 255);
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t x = 0; x < width; ++x) {
                std::uint8_t* texel = &marker[(std::size_t(y) * width + x) * 4];
                const bool line = x * height / width == y || x * height / width == height - 1 - y;
                texel[0] = line ? 0 : 255; // BGRA
                texel[1] = 0;
                texel[2] = line ? 0 : 255;
            }
        drawn.pixelWidth = width;
        drawn.pixelHeight = height;
        drawn.frames[0] = Frame{1.0, 0.0, 0.0, 1.0};
        source = {marker.data(), width};
    } else {
        const Texels& texture = texelsOf(key.texture);
        // Where the image's own texels start in its texture (a page of
        // packed images, or the whole texture).
        const TextureArea& area = image.textureArea;
        const auto left = static_cast<std::uint32_t>(std::lround(area.left * texture.width));
        const auto bottom = static_cast<std::uint32_t>(std::lround(area.bottom * texture.height));
        if (!texture.bgra.empty() && left + std::uint64_t(image.pixelWidth) <= texture.width &&
            bottom + std::uint64_t(image.pixelHeight) <= texture.height)
            source = {texture.bgra.data() + (std::size_t(bottom) * texture.width + left) * 4,
                      texture.width};
    }
    const std::uint32_t frame = marker.empty() ? key.frame : 0; // the marker's own frame
    for (std::size_t size = 0; size < kSizes; ++size) {
        Footprint& print = footprints_[{key, texelsOfSize(size)}];
        print.reduced = reduceFrame(drawn, frame, kTileSize / texelsOfSize(size), source);
        print.opaque = !print.reduced.rgba.empty();
        for (std::size_t i = 3; i < print.reduced.rgba.size() && print.opaque; i += 4)
            print.opaque = print.reduced.rgba[i] == 255;
    }
    return footprints_.at({key, texels});
}

void MapOverview::composeRegion(const TileMap& map, std::size_t size, std::uint32_t x0,
                                std::uint32_t y0, std::uint32_t x1, std::uint32_t y1,
                                std::vector<std::uint8_t>& rgba) {
    const std::uint32_t texels = texelsOfSize(size);
    const std::uint32_t regionWidth = x1 - x0;
    // Opaque black, as a pass clears the view.
    rgba.assign(std::size_t(regionWidth) * (y1 - y0) * 4, 0);
    for (std::size_t i = 3; i < rgba.size(); i += 4)
        rgba[i] = 255;
    const Picture& picture = pictures_[size];
    for (std::uint32_t layer = 0; layer < kLayerCount; ++layer) {
        if (!picture.layers[layer])
            continue;
        // The cells whose footprints may reach the region: those in it and
        // as far to the left and below as the layer's largest footprint
        // reaches.
        const std::uint32_t reach = picture.reach[layer];
        const std::uint32_t firstColumn = x0 / texels > reach ? x0 / texels - reach : 0;
        const std::uint32_t endColumn = std::min(map.width, (x1 + texels - 1) / texels);
        const std::uint32_t firstLine = y0 / texels > reach ? y0 / texels - reach : 0;
        const std::uint32_t endLine = std::min(map.height, (y1 + texels - 1) / texels);
        const CellKey* cells = picture.cells.data() + std::size_t(layer) * map.width * map.height;
        // Drawing order: columns left to right, each from its top row down.
        for (std::uint32_t column = firstColumn; column < endColumn; ++column)
            for (std::uint32_t line = endLine; line-- > firstLine;) {
                const CellKey& key = cells[std::size_t(column) * map.height + line];
                if (key.image == nullptr)
                    continue;
                const Footprint& found = footprint(map, key, texels);
                const ReducedFrame& print = found.reduced;
                const std::uint32_t left = column * texels;
                const std::uint32_t bottom = line * texels;
                const std::uint32_t fromX = std::max(x0, left);
                const std::uint32_t toX = std::min(x1, left + print.width);
                const std::uint32_t fromY = std::max(y0, bottom);
                const std::uint32_t toY = std::min(y1, bottom + print.height);
                for (std::uint32_t y = fromY; y < toY; ++y) {
                    const std::uint8_t* source =
                        print.rgba.data() +
                        (std::size_t(y - bottom) * print.width + fromX - left) * 4;
                    std::uint8_t* out =
                        rgba.data() + (std::size_t(y - y0) * regionWidth + fromX - x0) * 4;
                    if (found.opaque) { // hides what lies below: copied
                        std::memcpy(out, source, std::size_t(toX - fromX) * 4);
                        continue;
                    }
                    for (std::uint32_t x = fromX; x < toX; ++x, source += 4, out += 4)
                        over(out, source);
                }
            }
    }
}

void MapOverview::update(TileMap& map, const bool (&layers)[kLayerCount], std::size_t size,
                         TextureOwner& owner, bool toTexels,
                         const std::vector<CellAt>* changedCells) {
    Picture& picture = pictures_[size];
    const std::uint32_t texels = texelsOfSize(size);
    // The visible layers' images and frames as they are now: unchanged, with
    // no cell changed either, there is nothing to do.
    std::vector<CellKey> images;
    for (std::uint32_t layer = 0; layer < kLayerCount; ++layer) {
        if (!layers[layer])
            continue;
        ImageList& list = map.layerImages[layer];
        ImageNode* node = list.head;
        for (std::int32_t i = 0; i < list.count; ++i, node = node->next)
            images.push_back(keyOf(map, &node->image));
    }
    const bool sameLayers = std::equal(std::begin(layers), std::end(layers),
                                       std::begin(picture.layers));
    if (picture.composed && sameLayers && picture.cellsVersion == map.cellsVersion() &&
        picture.images == images)
        return;

    const std::size_t layerCells = std::size_t(map.width) * map.height;
    struct Patch {
        std::uint32_t x0, y0, x1, y1;
    };
    // Where a changed cell's old and new footprints lie: cell i (column *
    // height + line) of every layer, its keys before and after.
    const auto patchOf = [&](std::size_t i, const CellKey* before, std::size_t beforeStride,
                             const CellKey* after, std::size_t afterStride) {
        const auto column = static_cast<std::uint32_t>(i / map.height);
        const auto line = static_cast<std::uint32_t>(i % map.height);
        std::uint32_t width = texels;
        std::uint32_t height = texels;
        for (std::uint32_t layer = 0; layer < kLayerCount; ++layer)
            for (const CellKey* key : {before + layer * beforeStride, after + layer * afterStride})
                if (key->image != nullptr) {
                    const ReducedFrame& print = footprint(map, *key, texels).reduced;
                    width = std::max(width, print.width);
                    height = std::max(height, print.height);
                }
        return Patch{column * texels, line * texels,
                     std::min(map.width * texels, column * texels + width),
                     std::min(map.height * texels, line * texels + height)};
    };
    bool whole = false;
    std::vector<Patch> patches;
    bool hinted = changedCells != nullptr && picture.composed && sameLayers &&
                  picture.images == images && picture.cells.size() == layerCells * kLayerCount;
    if (hinted) {
        // Only the cells the caller says changed: their new keys, checked
        // against what the picture's reach allows.
        std::vector<CellKey> fresh;
        std::vector<std::size_t> changed;
        for (const CellAt& at : *changedCells) {
            if (at.column >= map.width || at.row >= map.height)
                continue;
            const std::size_t i = std::size_t(at.column) * map.height + (map.height - 1 - at.row);
            for (std::uint32_t layer = 0; layer < kLayerCount && hinted; ++layer) {
                const Image* image = map.cell(layer, at.column, at.row);
                const CellKey key = layers[layer] ? keyOf(map, image) : CellKey{};
                if (key.image != nullptr && std::max(image->frameWidth, image->frameHeight) >
                                                (picture.reach[layer] + 1) * kTileSize)
                    hinted = false; // reaches farther than the picture counted on
                fresh.push_back(key);
            }
            changed.push_back(i);
        }
        if (hinted && changed.size() <= kLargestPatchedChange) {
            for (std::size_t c = 0; c < changed.size(); ++c)
                patches.push_back(patchOf(changed[c], &picture.cells[changed[c]], layerCells,
                                          &fresh[c * kLayerCount], 1));
            for (std::size_t c = 0; c < changed.size(); ++c)
                for (std::uint32_t layer = 0; layer < kLayerCount; ++layer)
                    picture.cells[layer * layerCells + changed[c]] = fresh[c * kLayerCount + layer];
            picture.cellsVersion = map.cellsVersion();
        } else {
            hinted = false;
        }
    }
    if (!hinted) {
        // What each cell of each visible layer shows now, against what was
        // composed, into the buffer of the last update (it swaps with the
        // picture's).
        std::vector<CellKey>& cells = scratchCells_;
        cells.assign(layerCells * kLayerCount, CellKey{});
        std::uint32_t reach[kLayerCount] = {};
        for (std::uint32_t layer = 0; layer < kLayerCount; ++layer) {
            if (!layers[layer])
                continue;
            std::uint32_t widest = kTileSize;
            CellKey* keys = cells.data() + layer * layerCells;
            for (std::uint32_t column = 0; column < map.width; ++column)
                for (std::uint32_t line = 0; line < map.height; ++line) {
                    const Image* image = map.cell(layer, column, map.height - 1 - line);
                    CellKey& key = keys[std::size_t(column) * map.height + line];
                    key = keyOf(map, image);
                    if (key.image != nullptr)
                        widest = std::max({widest, image->frameWidth, image->frameHeight});
                }
            reach[layer] = (widest + kTileSize - 1) / kTileSize - 1;
        }
        whole = !picture.composed || !sameLayers ||
                !std::equal(std::begin(reach), std::end(reach), std::begin(picture.reach));
        // The cells (of any layer) whose image or frame changed.
        std::vector<std::size_t> changed;
        for (std::size_t i = 0; !whole && i < cells.size(); ++i)
            if (!(cells[i] == picture.cells[i])) {
                changed.push_back(i % layerCells);
                whole = changed.size() > kLargestPatchedChange;
            }
        if (!whole)
            for (std::size_t i : changed)
                patches.push_back(patchOf(i, &picture.cells[i], layerCells, &cells[i], layerCells));
        std::swap(picture.cells, cells);
        picture.cellsVersion = map.cellsVersion();
        std::copy(std::begin(reach), std::end(reach), std::begin(picture.reach));
    }
    picture.images = std::move(images);
    std::copy(std::begin(layers), std::end(layers), std::begin(picture.layers));

    picture.composed = true;
    std::vector<std::uint8_t> rgba;
    if (toTexels) {
        const std::uint32_t width = map.width * texels;
        if (whole) {
            composeRegion(map, size, 0, 0, width, map.height * texels, picture.texels);
            return;
        }
        for (const Patch& patch : patches) {
            composeRegion(map, size, patch.x0, patch.y0, patch.x1, patch.y1, rgba);
            const std::size_t row = std::size_t(patch.x1 - patch.x0) * 4;
            for (std::uint32_t y = patch.y0; y < patch.y1; ++y)
                std::memcpy(picture.texels.data() + (std::size_t(y) * width + patch.x0) * 4,
                            rgba.data() + (y - patch.y0) * row, row);
        }
        return;
    }
    if (whole) {
        composeRegion(map, size, 0, 0, map.width * texels, map.height * texels, rgba);
        if (picture.texture == 0) {
            GLuint name = 0;
            glGenTextures(1, &name);
            picture.texture = name;
            owner_ = owner.id();
        }
        glBindTexture(GL_TEXTURE_2D, picture.texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(map.width * texels),
                     static_cast<GLsizei>(map.height * texels), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     rgba.data());
        return;
    }
    glBindTexture(GL_TEXTURE_2D, picture.texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    for (const Patch& patch : patches) {
        composeRegion(map, size, patch.x0, patch.y0, patch.x1, patch.y1, rgba);
        glTexSubImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(patch.x0),
                        static_cast<GLint>(patch.y0), static_cast<GLsizei>(patch.x1 - patch.x0),
                        static_cast<GLsizei>(patch.y1 - patch.y0), GL_RGBA, GL_UNSIGNED_BYTE,
                        rgba.data());
    }
}

std::int64_t MapOverview::draw(TileMap& map, const MapViewState& view, std::int64_t tick,
                               TextureOwner& owner) {
    if (!map.loaded || map.width == 0 || map.height == 0)
        return kNoFrameChange;
    follow(map, owner);
    const double pixels = cellPixels(view);
    std::size_t size = 0;
    while (size + 1 < kSizes && texelsOfSize(size) < pixels)
        ++size;

    // Each image steps its animation once, as if drawn; the next frame
    // change is that of the images on the map.
    std::int64_t next = kNoFrameChange;
    for (std::uint32_t layer = 0; layer < kLayerCount; ++layer) {
        if (!view.layerVisible[layer])
            continue;
        ImageList& list = map.layerImages[layer];
        ImageNode* node = list.head;
        for (std::int32_t i = 0; i < list.count; ++i, node = node->next) {
            Image& image = node->image;
            if (image.useCount <= 0 || map.isUnreadable(&image))
                continue;
            image.stepAnimation(tick);
            next = std::min(next, image.nextFrameChange());
        }
    }
    update(map, view.layerVisible, size, owner);
    texels_.clear(); // read back for composing only

    // One opaque quad over the whole map.
    const double x0 = -static_cast<double>(static_cast<std::int32_t>(view.cameraX));
    const double y0 = -static_cast<double>(static_cast<std::int32_t>(view.cameraY));
    const double x1 = x0 + double(map.width) * kTileSize;
    const double y1 = y0 + double(map.height) * kTileSize;
    glDisable(GL_BLEND);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glBindTexture(GL_TEXTURE_2D, pictures_[size].texture);
    glBegin(GL_QUADS);
    glTexCoord2d(0.0, 0.0);
    glVertex2d(x0, y0);
    glTexCoord2d(1.0, 0.0);
    glVertex2d(x1, y0);
    glTexCoord2d(1.0, 1.0);
    glVertex2d(x1, y1);
    glTexCoord2d(0.0, 1.0);
    glVertex2d(x0, y1);
    glEnd();
    glEnable(GL_BLEND);
    return next;
}

const std::vector<std::uint8_t>& MapOverview::cellColours(TileMap& map,
                                                          const bool (&layers)[kLayerCount],
                                                          TextureOwner& owner,
                                                          const std::vector<CellAt>* changed) {
    if (!map.loaded || map.width == 0 || map.height == 0) {
        forget();
        return pictures_[0].texels; // none
    }
    follow(map, owner);
    update(map, layers, 0, owner, true, changed);
    texels_.clear(); // read back for composing only
    return pictures_[0].texels;
}

std::int64_t MapDrawing::draw(TileMap& map, const MapViewState& view, std::int64_t tick,
                              TextureOwner& owner) {
    drewOverview_ = map.loaded && MapOverview::cellPixels(view) <= MapOverview::kLargestCellPixels;
    if (drewOverview_)
        return overview_.draw(map, view, tick, owner);
    return batch_.draw(map, view, tick);
}
