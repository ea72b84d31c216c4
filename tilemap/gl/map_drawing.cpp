/*
 * Draws a tile map in one of two ways: cell by cell in batches (MapBatch), or, when cells are
 * small on screen, as an overview whose visible layers are composed on the CPU into texel pictures
 * at one of kSizes power-of-two cell sizes. Each overview picture is held in GL textures split
 * into pieces and filled chunk by chunk as chunks come into view. follow resets the caches when
 * the map, its grid, its images or the texture owner change. update then decides between
 * recomposing the whole picture and patching around changed cells, composeRegion paints texels
 * from the footprints that slotPrints and footprint find, and draw lays one opaque quad on each
 * piece. texels_ and textures_ hold good only within one draw or cellColours call.
 */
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

// Side in texels of one cell at size index size: size 0 gives 1, size 2 gives 4, and each step
// doubles it.
std::uint32_t texelsOfSize(std::size_t size) {
    return 1u << size;
}

// One texel blended over another, both premultiplied RGBA.
void over(std::uint8_t* destination, const std::uint8_t* source) {
    // Premultiplied "over": destination becomes source + destination * (255 - alpha) / 255. A
    // fully opaque source is copied whole, and a fully transparent black one changes nothing.
    const std::uint32_t alpha = source[3];
    if (alpha == 255) {
        std::memcpy(destination, source, 4);
        return;
    }
    // A source with alpha 0 but some colour is not skipped: the loop keeps the destination and
    // adds the source's colour to it, clamped at 255.
    if (alpha == 0 && source[0] == 0 && source[1] == 0 && source[2] == 0)
        return;
    for (int c = 0; c < 4; ++c) {
        // (v + 127) / 255 for v up to 255 * 255, without the division.
        const std::uint32_t v = destination[c] * (255 - alpha) + 128;
        const std::uint32_t kept = (v + (v >> 8)) >> 8;
        // Worked case: alpha 128 and destination 200 give v = 200 * 127 + 128 = 25528, then (25528
        // + 99) >> 8 = 100, which is 25400 / 255 = 99.6 rounded. The source value is added to
        // that.
        destination[c] = static_cast<std::uint8_t>(std::min<std::uint32_t>(255, source[c] + kept));
    }
}

// Every texel of a reduced frame fully opaque (and there are some).
bool isOpaque(const ReducedFrame& reduced) {
    // An empty frame is not counted as opaque, so it never stands in for the layers below it.
    if (reduced.rgba.empty())
        return false;
    for (std::size_t i = 3; i < reduced.rgba.size(); i += 4)
        if (reduced.rgba[i] != 255)
            return false;
    return true;
}

} // namespace

// Screen pixels that one cell side covers: kTileSize times the smaller of the client-to-extent
// ratios across and up. Example: 800 client pixels across for a shown width of 1600, and 600 up
// for a shown height of 1200, both give 0.5, so a cell covers kTileSize / 2 pixels. A zero extent
// gives 0 on that axis.
double MapOverview::cellPixels(const MapViewState& view) {
    const ShownExtent shown = shownExtent(view);
    const double across = shown.width == 0 ? 0.0 : double(view.clientWidth) / shown.width;
    const double up = shown.height == 0 ? 0.0 : double(view.clientHeight) / shown.height;
    return kTileSize * std::min(across, up);
}

// Retires the piece textures through the owner they were made with.
MapOverview::~MapOverview() {
    forget();
}

// Must run before update in each pass. It sets textures_, which slotPrints and footprint use to
// find the reduced frames the owner holds, and it drops cached state that may now point at images
// or frames that are gone.
void MapOverview::follow(const TileMap& map, TextureOwner& owner) {
    // Another map, or this one's grid rebuilt: its images may be new ones
    // where old ones were. An image read again may have the texture name
    // its old pixels had.
    if (map_ != &map || grid_ != map.gridVersion() || owner_ != owner.id() ||
        images_ != map.imagesVersion()) {
        // forget runs while owner_ still names the old owner, so the old pieces are retired
        // through the owner that made them; only then are the new identities stored.
        forget();
        map_ = &map;
        grid_ = map.gridVersion();
        images_ = map.imagesVersion();
        owner_ = owner.id();
    }
    textures_ = &owner;
    // A Footprint may point into the owner's reduced frames. When that set is rebuilt, the
    // pointers may dangle, so every footprint is dropped.
    if (reducedVersion_ != owner.reducedVersion()) { // footprints may point at what went
        footprints_.clear();
        reducedVersion_ = owner.reducedVersion();
    }
    for (std::vector<Print>& prints : slotPrints_) // looked up again each call
        prints.clear();
}

// Retires every piece texture and resets each picture to its default state, so the next update
// composes it whole. It also drops the footprints and the texture read-backs. slotPrints_ is left
// alone; follow clears it.
void MapOverview::forget() {
    for (Picture& picture : pictures_) {
        for (const std::uint32_t texture : picture.textures)
            if (texture != 0)
                retireTexture(owner_, texture);
        picture = Picture{};
    }
    footprints_.clear();
    texels_.clear();
}

// Mixes the key's image address, frame, texture and upload in the hash_combine manner, each
// multiplied by its own odd constant first, then xors in the texel side. Equal keys always hash
// alike.
std::size_t MapOverview::FootprintHash::operator()(const FootprintKey& key) const {
    std::size_t hash = std::hash<const void*>()(key.cell.image);
    hash ^= (std::size_t(key.cell.frame) * 0x9e3779b97f4a7c15ull) + (hash << 6) + (hash >> 2);
    hash ^= (std::size_t(key.cell.texture) * 0xc2b2ae3d27d4eb4full) + (hash << 6) + (hash >> 2);
    hash ^= (std::size_t(key.cell.upload) * 0x165667b19e3779f9ull) + (hash << 6) + (hash >> 2);
    return hash ^ key.texels;
}

// The empty key (null image) marks cells that draw nothing, including those on the Null Brush. The
// key also holds the current frame, texture name and upload, so a new frame or a re-upload gives a
// new key and so a new footprint.
MapOverview::CellKey MapOverview::keyOf(const TileMap& map, const Image* image) const {
    if (image == nullptr || image == &map.nullBrush)
        return {};
    return {image, image->currentFrame, image->texture, image->upload};
}

// Reads level 0 of a GL texture back once per texture name and caches it until draw or cellColours
// clears texels_. It needs the texture's context current and leaves that texture bound. A texture
// with zero size leaves bgra empty, so footprint finds no source in it.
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
        // Rows of width * 4 bytes are always a multiple of 4, so this alignment adds no padding
        // between rows.
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE, texels.bgra.data());
    }
    return texels;
}

// Returns the reduced frame of key for a cell side of texels. A miss fills the entries for all
// kSizes sides at once, so the later sizes are hits. The entries either point at the owner's
// reduced frames or own frames reduced here.
const MapOverview::Footprint& MapOverview::footprint(const TileMap& map, const CellKey& key,
                                                     std::uint32_t texels) {
    if (auto known = footprints_.find({key, texels}); known != footprints_.end())
        return known->second;
    const Image& image = *key.image;
    // Opaque only when the frame has texels and every alpha byte is 255.
    const auto finish = [](Footprint& print) {
        const ReducedFrame& reduced = *print.reduced;
        print.opaque = !reduced.rgba.empty();
        for (std::size_t i = 3; i < reduced.rgba.size() && print.opaque; i += 4)
            print.opaque = reduced.rgba[i] == 255;
    };
    // Reduced when the image was uploaded: no texels to read.
    static_assert(kTileSize == TextureOwner::kReducedUnit << (kSizes - 1) &&
                  TextureOwner::kReducedLevels == kSizes);
    // Only level 0 is probed. When the owner holds it for this frame, each size takes the owner's
    // level kSizes - 1 - size, with no copy. Unreadable images never take this path, so their
    // marker is reduced below.
    if (!map.isUnreadable(&image) && textures_ != nullptr &&
        textures_->reduced(image, key.frame, 0) != nullptr) {
        for (std::size_t size = 0; size < kSizes; ++size) {
            Footprint& print = footprints_[{key, texelsOfSize(size)}];
            print.reduced = textures_->reduced(image, key.frame,
                                               static_cast<std::uint32_t>(kSizes - 1 - size));
            finish(print);
        }
        // at throws if texels is not one of the kSizes sides filled above.
        return footprints_.at({key, texels});
    }
    // Otherwise the frame at every size at once: its texels are read once.
    std::vector<std::uint8_t> marker;
    // A copy, so that the marker can change its pixel size and frame without touching the map's
    // image.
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
    } else if (image.pixels != nullptr) {
        // Pixels still held in memory (kept after upload) are read directly.
        source = {image.pixels, image.pixelWidth};
    } else {
        // Otherwise the texels are read back from the image's GL texture. If the image does not
        // fit inside the texture, source keeps its default.
        const Texels& texture = texelsOf(key.texture);
        // Where the image's own texels start in its texture (a page of
        // packed images, or the whole texture).
        const TextureArea& area = image.textureArea;
        // The area is given in fractions of the texture. For example, left 0.25 on a 1024-wide
        // texture starts at texel 256.
        const auto left = static_cast<std::uint32_t>(std::lround(area.left * texture.width));
        const auto bottom = static_cast<std::uint32_t>(std::lround(area.bottom * texture.height));
        if (!texture.bgra.empty() && left + std::uint64_t(image.pixelWidth) <= texture.width &&
            bottom + std::uint64_t(image.pixelHeight) <= texture.height)
            source = {texture.bgra.data() + (std::size_t(bottom) * texture.width + left) * 4,
                      texture.width};
    }
    // The marker holds one frame only, its frame 0, whatever frame the key holds.
    const std::uint32_t frame = marker.empty() ? key.frame : 0; // the marker's own frame
    std::vector<ReducedFrame> levels =
        reduceFrameLevels(drawn, frame, TextureOwner::kReducedUnit, kSizes, source);
    for (std::size_t size = 0; size < kSizes; ++size) {
        Footprint& print = footprints_[{key, texelsOfSize(size)}];
        // levels come out in the owner's level order, with the largest side first; index kSizes -
        // 1 - size gives the side texelsOfSize(size).
        print.own = std::move(levels[kSizes - 1 - size]);
        print.reduced = &print.own;
        finish(print);
    }
    return footprints_.at({key, texels});
}

// One Print per slot of map.slotImages at this size, built on the first call after follow cleared
// it. Within a pass, a list whose size matches the slot count is returned as it stands.
const std::vector<MapOverview::Print>& MapOverview::slotPrints(const TileMap& map,
                                                               std::size_t size) {
    std::vector<Print>& prints = slotPrints_[size];
    const std::vector<Image*>& images = map.slotImages();
    if (prints.size() == images.size())
        return prints;
    prints.assign(images.size(), Print{});
    const auto level = static_cast<std::uint32_t>(kSizes - 1 - size);
    for (std::size_t slot = 0; slot < images.size(); ++slot) {
        const CellKey key = keyOf(map, images[slot]);
        if (key.image == nullptr)
            continue;
        Print& print = prints[slot];
        // Most images: as reduced when uploaded.
        print.reduced = map.isUnreadable(key.image) || textures_ == nullptr
                            ? nullptr
                            : textures_->reduced(*key.image, key.frame, level);
        if (print.reduced != nullptr) {
            print.opaque = isOpaque(*print.reduced);
        } else {
            const Footprint& found = footprint(map, key, texelsOfSize(size));
            print.reduced = found.reduced;
            print.opaque = found.opaque;
        }
        // ownSquare: the footprint covers exactly its own cell at this size. Larger footprints
        // reach into cells to the right and above, and take composeRegion's slower paths.
        print.ownSquare = print.reduced->width == texelsOfSize(size) &&
                          print.reduced->height == texelsOfSize(size);
    }
    return prints;
}

namespace {

// Copies an opaque footprint of n x n texels (rows of n * 4 bytes) into rows
// of `stride` bytes.
template <std::uint32_t n>
void copyBlock(std::uint8_t* out, std::size_t stride, const std::uint8_t* source) {
    // n is a template argument, so each row's memcpy has a fixed size.
    for (std::uint32_t y = 0; y < n; ++y, out += stride, source += n * 4)
        std::memcpy(out, source, n * 4);
}

} // namespace

void MapOverview::composeRegion(const TileMap& map, std::size_t size, std::uint32_t x0,
                                std::uint32_t y0, std::uint32_t x1, std::uint32_t y1,
                                std::vector<std::uint8_t>& rgba) {
    const std::uint32_t texels = texelsOfSize(size);
    const std::uint32_t regionWidth = x1 - x0;
    // Opaque black, as a pass clears the view.
    rgba.resize(std::size_t(regionWidth) * (y1 - y0) * 4);
    {
        // Going through memcpy keeps the bytes in R, G, B, A order in memory whatever the
        // machine's byte order.
        constexpr std::uint8_t black[4] = {0, 0, 0, 255};
        std::uint32_t word = 0;
        std::memcpy(&word, black, 4);
        auto* out = reinterpret_cast<std::uint32_t*>(rgba.data());
        std::fill(out, out + rgba.size() / 4, word);
    }
    const Picture& picture = pictures_[size];
    const std::vector<std::uint32_t>& slots = map.cellSlots();
    const std::size_t layerCells = std::size_t(map.width) * map.height;
    const std::vector<Print>& prints = slotPrints(map, size);
    const std::size_t stride = std::size_t(regionWidth) * 4;
    // One footprint placed with its lower-left corner at the cell's.
    const auto place = [&](const Print& found, std::uint32_t column, std::uint32_t line) {
        const ReducedFrame& print = *found.reduced;
        const std::uint32_t left = column * texels;
        const std::uint32_t bottom = line * texels;
        // The fast path needs an opaque, exactly one-cell footprint lying wholly inside the
        // region, so copyBlock can copy whole rows unclipped.
        if (found.opaque && found.ownSquare && left >= x0 && left + texels <= x1 &&
            bottom >= y0 && bottom + texels <= y1) {
            // The common cell: its own square, wholly in the region.
            std::uint8_t* out =
                rgba.data() + (std::size_t(bottom - y0) * regionWidth + left - x0) * 4;
            switch (texels) {
            case 1: copyBlock<1>(out, stride, print.rgba.data()); break;
            case 2: copyBlock<2>(out, stride, print.rgba.data()); break;
            case 4: copyBlock<4>(out, stride, print.rgba.data()); break;
            default: copyBlock<8>(out, stride, print.rgba.data()); break;
            }
            return;
        }
        const std::uint32_t fromX = std::max(x0, left);
        const std::uint32_t toX = std::min(x1, left + print.width);
        const std::uint32_t fromY = std::max(y0, bottom);
        const std::uint32_t toY = std::min(y1, bottom + print.height);
        for (std::uint32_t y = fromY; y < toY; ++y) {
            const std::uint8_t* source =
                print.rgba.data() + (std::size_t(y - bottom) * print.width + fromX - left) * 4;
            std::uint8_t* out = rgba.data() + (std::size_t(y - y0) * regionWidth + fromX - x0) * 4;
            if (found.opaque) { // hides what lies below: copied
                std::memcpy(out, source, std::size_t(toX - fromX) * 4);
                continue;
            }
            for (std::uint32_t x = fromX; x < toX; ++x, source += 4, out += 4)
                over(out, source);
        }
    };
    // One past the last cell the region touches: ceil(x1 / texels), clipped to the map. For
    // example, x1 = 10 with texels 4 gives 3.
    const std::uint32_t endColumn = std::min(map.width, (x1 + texels - 1) / texels);
    const std::uint32_t endLine = std::min(map.height, (y1 + texels - 1) / texels);
    // With every reach at 0, footprints never leave their cells, so each cell can be composed on
    // its own across its layers.
    if (std::all_of(std::begin(picture.reach), std::end(picture.reach),
                    [](std::uint32_t reach) { return reach == 0; })) {
        // No footprint beyond its cell: cells do not overlap, and each is
        // composed on its own, from the highest layer whose footprint hides
        // its whole cell (what lies below it would be covered) up.
        for (std::uint32_t column = x0 / texels; column < endColumn; ++column) {
            const std::uint32_t* columnSlots[kLayerCount];
            for (std::uint32_t layer = 0; layer < kLayerCount; ++layer)
                columnSlots[layer] =
                    slots.data() + layer * layerCells + std::size_t(column) * map.height;
            for (std::uint32_t line = y0 / texels; line < endLine; ++line) {
                const std::uint32_t row = map.height - 1 - line;
                const Print* shown[kLayerCount] = {};
                std::uint32_t first = 0;
                // Searches downward from the top layer. The first opaque, one-cell footprint
                // covers everything beneath it, so drawing starts there. If none is found, first
                // stays 0 and every layer with a footprint is drawn.
                for (std::uint32_t layer = kLayerCount; layer-- > 0;) {
                    if (!picture.layers[layer])
                        continue;
                    const Print& found = prints[columnSlots[layer][row]];
                    if (found.reduced == nullptr)
                        continue;
                    shown[layer] = &found;
                    if (found.opaque && found.ownSquare) {
                        first = layer;
                        break;
                    }
                }
                for (std::uint32_t layer = first; layer < kLayerCount; ++layer)
                    if (shown[layer] != nullptr)
                        place(*shown[layer], column, line);
            }
        }
        return;
    }
    // Footprints may reach beyond their cells, so each layer is drawn over the whole region before
    // the next one up.
    for (std::uint32_t layer = 0; layer < kLayerCount; ++layer) {
        if (!picture.layers[layer])
            continue;
        // The cells whose footprints may reach the region: those in it and
        // as far to the left and below as the layer's largest footprint
        // reaches.
        const std::uint32_t reach = picture.reach[layer];
        // Footprints grow right and up from their cell's lower-left corner, so only cells up to
        // reach cells to the left and below can reach into the region. The start is clamped at the
        // map's edge.
        const std::uint32_t firstColumn = x0 / texels > reach ? x0 / texels - reach : 0;
        const std::uint32_t firstLine = y0 / texels > reach ? y0 / texels - reach : 0;
        // Drawing order: columns left to right, each from its top row down.
        for (std::uint32_t column = firstColumn; column < endColumn; ++column) {
            // Row 0 (the top) is line height - 1.
            const std::uint32_t* columnSlots =
                slots.data() + layer * layerCells + std::size_t(column) * map.height;
            // Lines count down, from endLine - 1 to firstLine. Where footprints overlap, a lower
            // cell, drawn later, covers the one above it.
            for (std::uint32_t line = endLine; line-- > firstLine;) {
                const Print& found = prints[columnSlots[map.height - 1 - line]];
                if (found.reduced != nullptr)
                    place(found, column, line);
            }
        }
    }
}

// Brings the picture at size up to date with the map and the chosen layers. Unless toTexels is
// set, it also composes the chunks in shown that are not yet composed. Changes are found from
// changedCells when the caller gives them and they are safe to use, else by comparing each cell's
// slot and key. A change either recomposes everything or is patched in place. With toTexels, the
// picture is kept in picture.texels instead of textures.
void MapOverview::update(TileMap& map, const bool (&layers)[kLayerCount], std::size_t size,
                         const CellRange& shown, TextureOwner& owner, bool toTexels,
                         const std::vector<CellAt>* changedCells) {
    Picture& picture = pictures_[size];
    const std::uint32_t texels = texelsOfSize(size);
    // Ceiling division. With 16 cells a chunk, a width of 100 gives 7 chunk columns, the last
    // covering 4 cells.
    const std::uint32_t chunkColumns = (map.width + kChunkCells - 1) / kChunkCells;
    const std::uint32_t chunkLines = (map.height + kChunkCells - 1) / kChunkCells;
    // A chunk's texels: [x0, x1) x [y0, y1).
    struct Region {
        std::uint32_t x0, y0, x1, y1;
    };
    // The texture holding a chunk's texels, and where its texels start.
    const std::uint32_t pieceCells = kPieceTexels / texels;
    const std::uint32_t pieceColumns = (map.width + pieceCells - 1) / pieceCells;
    // The piece holding a chunk. Example: with 16 cells a chunk and 256 a piece, chunk column 20
    // starts at cell 320, which lies in piece column 1.
    const auto pieceOf = [&](std::uint32_t chunkColumn, std::uint32_t chunkLine) {
        return std::size_t(chunkLine * kChunkCells / pieceCells) * pieceColumns +
               chunkColumn * kChunkCells / pieceCells;
    };
    // A piece's first texel: the chunk's first cell rounded down to its piece, times texels.
    const auto pieceOrigin = [&](std::uint32_t chunkColumn, std::uint32_t chunkLine) {
        return std::pair<std::uint32_t, std::uint32_t>{
            chunkColumn * kChunkCells / pieceCells * pieceCells * texels,
            chunkLine * kChunkCells / pieceCells * pieceCells * texels};
    };
    // A chunk's texels, clipped where the map's last chunk is partly filled.
    const auto chunkRegion = [&](std::uint32_t chunkColumn, std::uint32_t chunkLine) {
        const std::uint32_t column = chunkColumn * kChunkCells;
        const std::uint32_t line = chunkLine * kChunkCells;
        return Region{column * texels, line * texels,
                      std::min(map.width, column + kChunkCells) * texels,
                      std::min(map.height, line + kChunkCells) * texels};
    };
    // Each slot's image and frame as they are now: unchanged, with no cell
    // changed either, the composed chunks are up to date.
    const std::vector<Image*>& slotImages = map.slotImages();
    const std::vector<std::uint32_t>& slots = map.cellSlots();
    std::vector<CellKey> slotKeys(slotImages.size());
    for (std::size_t slot = 0; slot < slotImages.size(); ++slot)
        slotKeys[slot] = keyOf(map, slotImages[slot]);
    // A change in the visible layers makes the composed texels wrong everywhere.
    const bool sameLayers = std::equal(std::begin(layers), std::end(layers),
                                       std::begin(picture.layers));
    std::vector<std::uint8_t> rgba;
    // When nothing that composing depends on has changed, no texels are recomposed, and only
    // chunks newly shown are composed below.
    if (!picture.made || !sameLayers || picture.cellsVersion != map.cellsVersion() ||
        picture.slotKeys != slotKeys) {
        const std::size_t layerCells = std::size_t(map.width) * map.height;
        // Where a changed cell (column * height + row, row 0 at the top) had
        // its old footprints and has its new ones, before the keys move on.
        const auto patchOf = [&](std::size_t index) {
            const auto column = static_cast<std::uint32_t>(index / map.height);
            const auto line = static_cast<std::uint32_t>(map.height - 1 - index % map.height);
            std::uint32_t width = texels;
            std::uint32_t height = texels;
            for (std::uint32_t layer = 0; layer < kLayerCount; ++layer) {
                if (!layers[layer])
                    continue;
                const std::size_t at = layer * layerCells + index;
                // The old footprint comes from the slot the cell had when composed, under the keys
                // held then; the new one comes from its current slot. The patch grows to the
                // larger of the two, so old texels that reached out are repainted too.
                for (const CellKey* key :
                     {&picture.slotKeys[picture.composedSlots[at]], &slotKeys[slots[at]]})
                    if (key->image != nullptr) {
                        const ReducedFrame& print = *footprint(map, *key, texels).reduced;
                        width = std::max(width, print.width);
                        height = std::max(height, print.height);
                    }
            }
            return Region{column * texels, line * texels,
                          std::min(map.width * texels, column * texels + width),
                          std::min(map.height * texels, line * texels + height)};
        };
        bool whole = false;
        std::vector<Region> patches;
        // Only the cells the caller says changed, when no slot's image or
        // frame did and none reaches farther than the picture counted on.
        bool hinted = changedCells != nullptr && picture.made && sameLayers &&
                      picture.slotKeys == slotKeys &&
                      picture.composedSlots.size() == slots.size() &&
                      changedCells->size() <= kLargestPatchedChange;
        if (hinted) {
            std::vector<std::size_t> changed;
            for (const CellAt& at : *changedCells) {
                // Cells outside the map are ignored rather than indexed.
                if (at.column >= map.width || at.row >= map.height)
                    continue;
                const std::size_t index = std::size_t(at.column) * map.height + at.row;
                for (std::uint32_t layer = 0; layer < kLayerCount && hinted; ++layer) {
                    const Image* image = slotImages[slots[layer * layerCells + index]];
                    // A changed cell whose image is wider than the stored reach allows for could
                    // reach cells composeRegion would not visit. The hint is dropped, and the full
                    // scan below recounts the reach. Example: with reach 0, a side above kTileSize
                    // drops it.
                    if (layers[layer] &&
                        slotKeys[slots[layer * layerCells + index]].image != nullptr &&
                        std::max(image->frameWidth, image->frameHeight) >
                            (picture.reach[layer] + 1) * kTileSize)
                        hinted = false;
                }
                changed.push_back(index);
            }
            if (hinted) {
                // Patches are found before composedSlots is updated, because patchOf reads the old
                // slots to cover the old footprints.
                for (const std::size_t index : changed)
                    patches.push_back(patchOf(index));
                for (const std::size_t index : changed)
                    for (std::uint32_t layer = 0; layer < kLayerCount; ++layer)
                        picture.composedSlots[layer * layerCells + index] =
                            slots[layer * layerCells + index];
                // The stored keys and reach are already right: the hint needed keys equal to the
                // stored ones and every changed image within the reach.
                picture.cellsVersion = map.cellsVersion();
            }
        }
        if (!hinted) {
            // How far each visible layer's footprints reach beyond their cells.
            std::vector<std::uint32_t> slotSides(slotImages.size(), 0);
            for (std::size_t slot = 0; slot < slotImages.size(); ++slot)
                if (slotKeys[slot].image != nullptr)
                    slotSides[slot] =
                        std::max(slotImages[slot]->frameWidth, slotImages[slot]->frameHeight);
            std::uint32_t reach[kLayerCount] = {};
            for (std::uint32_t layer = 0; layer < kLayerCount; ++layer) {
                if (!layers[layer])
                    continue;
                // Starting at kTileSize keeps the reach at 0 or more. Reach = ceil(widest /
                // kTileSize) - 1, so a widest side of two and a half tiles gives 3 - 1 = 2 cells.
                std::uint32_t widest = kTileSize;
                const std::uint32_t* layerSlots = slots.data() + layer * layerCells;
                for (std::size_t i = 0; i < layerCells; ++i)
                    widest = std::max(widest, slotSides[layerSlots[i]]);
                reach[layer] = (widest + kTileSize - 1) / kTileSize - 1;
            }
            // The reach decides which cells composeRegion visits and which hints are accepted, so
            // a new reach recomposes everything.
            whole = !picture.made || !sameLayers ||
                    !std::equal(std::begin(reach), std::end(reach), std::begin(picture.reach));
            // The cells (of any visible layer) whose slot, or whose slot's image
            // or frame, changed: [layer cell index].
            std::vector<std::size_t> changed;
            if (!whole) {
                // Starts at 1, so slots beyond the old slot count count as changed.
                std::vector<std::uint8_t> keyChanged(slotKeys.size(), 1);
                for (std::size_t slot = 0;
                     slot < std::min(slotKeys.size(), picture.slotKeys.size()); ++slot)
                    keyChanged[slot] = !(slotKeys[slot] == picture.slotKeys[slot]);
                for (std::uint32_t layer = 0; layer < kLayerCount && !whole; ++layer) {
                    if (!layers[layer])
                        continue;
                    const std::uint32_t* now = slots.data() + layer * layerCells;
                    const std::uint32_t* was = picture.composedSlots.data() + layer * layerCells;
                    for (std::size_t i = 0; i < layerCells; ++i)
                        if (now[i] != was[i] || keyChanged[now[i]]) {
                            changed.push_back(i);
                            // Past the limit, recomposing the whole picture is used in place of
                            // many patches.
                            if (changed.size() > kLargestPatchedChange) {
                                whole = true;
                                break;
                            }
                        }
                }
            }
            if (!whole)
                for (std::size_t i : changed)
                    patches.push_back(patchOf(i));
            // The state is stored whatever path is taken, so the next call compares against what
            // has now been composed.
            picture.made = true;
            picture.composedSlots = slots;
            picture.slotKeys = std::move(slotKeys);
            picture.cellsVersion = map.cellsVersion();
            std::copy(std::begin(layers), std::end(layers), std::begin(picture.layers));
            std::copy(std::begin(reach), std::end(reach), std::begin(picture.reach));
        }
        // The picture is kept as a single texel array, map.width * texels wide, in place of piece
        // textures.
        if (toTexels) {
            // All of the picture, kept on this side.
            const std::uint32_t width = map.width * texels;
            if (whole) {
                // A whole compose resizes picture.texels itself; patches below copy into it row by
                // row.
                composeRegion(map, size, 0, 0, width, map.height * texels, picture.texels);
                return;
            }
            for (const Region& patch : patches) {
                composeRegion(map, size, patch.x0, patch.y0, patch.x1, patch.y1, rgba);
                const std::size_t row = std::size_t(patch.x1 - patch.x0) * 4;
                for (std::uint32_t y = patch.y0; y < patch.y1; ++y)
                    std::memcpy(picture.texels.data() + (std::size_t(y) * width + patch.x0) * 4,
                                rgba.data() + (y - patch.y0) * row, row);
            }
            return;
        }
        // A whole change marks every chunk not composed, and only the chunks shown are composed
        // again. Chunks out of view wait until they appear.
        picture.chunks.resize(std::size_t(chunkColumns) * chunkLines);
        if (whole) {
            for (Chunk& chunk : picture.chunks)
                chunk.composed = false;
        } else {
            // Each patch recomposed in the composed chunks it reaches; the
            // others are composed whole when shown.
            glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
            // Chunks not yet composed are skipped, since they are composed whole when shown. Each
            // patch is clipped to each composed chunk it touches and written into that chunk's
            // piece at the piece's offset.
            for (const Region& patch : patches)
                for (std::uint32_t chunkLine = patch.y0 / texels / kChunkCells;
                     chunkLine <= (patch.y1 - 1) / texels / kChunkCells; ++chunkLine)
                    for (std::uint32_t chunkColumn = patch.x0 / texels / kChunkCells;
                         chunkColumn <= (patch.x1 - 1) / texels / kChunkCells; ++chunkColumn) {
                        if (!picture.chunks[std::size_t(chunkLine) * chunkColumns + chunkColumn]
                                 .composed)
                            continue;
                        const Region area = chunkRegion(chunkColumn, chunkLine);
                        const Region part{std::max(patch.x0, area.x0), std::max(patch.y0, area.y0),
                                          std::min(patch.x1, area.x1), std::min(patch.y1, area.y1)};
                        composeRegion(map, size, part.x0, part.y0, part.x1, part.y1, rgba);
                        const auto [pieceX, pieceY] = pieceOrigin(chunkColumn, chunkLine);
                        glBindTexture(GL_TEXTURE_2D,
                                      picture.textures[pieceOf(chunkColumn, chunkLine)]);
                        glTexSubImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(part.x0 - pieceX),
                                        static_cast<GLint>(part.y0 - pieceY),
                                        static_cast<GLsizei>(part.x1 - part.x0),
                                        static_cast<GLsizei>(part.y1 - part.y0), GL_RGBA,
                                        GL_UNSIGNED_BYTE, rgba.data());
                    }
        }
    }
    // The texel picture is complete; no textures are involved.
    if (toTexels)
        return;
    // The chunks shown, composed whole where they are not yet, into the
    // picture's texture (made at the map's whole size, its texels undefined
    // until composed).
    if (shown.firstColumn >= shown.endColumn || shown.firstLine >= shown.endLine)
        return;
    // Every chunk overlapping the shown cells, including partly shown ones.
    for (std::uint32_t chunkLine = shown.firstLine / kChunkCells;
         chunkLine <= (shown.endLine - 1) / kChunkCells; ++chunkLine)
        for (std::uint32_t chunkColumn = shown.firstColumn / kChunkCells;
             chunkColumn <= (shown.endColumn - 1) / kChunkCells; ++chunkColumn) {
            Chunk& chunk = picture.chunks[std::size_t(chunkLine) * chunkColumns + chunkColumn];
            if (chunk.composed)
                continue;
            const Region region = chunkRegion(chunkColumn, chunkLine);
            composeRegion(map, size, region.x0, region.y0, region.x1, region.y1, rgba);
            const std::size_t piece = pieceOf(chunkColumn, chunkLine);
            const auto [pieceX, pieceY] = pieceOrigin(chunkColumn, chunkLine);
            // Sizes the piece list for the map at this size; once sized, this resize changes
            // nothing.
            picture.textures.resize(std::size_t(pieceColumns) *
                                    ((map.height + pieceCells - 1) / pieceCells));
            // Pieces are made on first use, at the piece size clipped to the map, with undefined
            // texels until chunks are written. Nearest filtering keeps each texel sharp, and
            // clamping stops the edges wrapping.
            if (picture.textures[piece] == 0) {
                GLuint name = 0;
                glGenTextures(1, &name);
                picture.textures[piece] = name;
                // Records the owner the pieces belong to, so forget retires them there.
                owner_ = owner.id();
                glBindTexture(GL_TEXTURE_2D, name);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
                // Example: a 1024-texel piece over a map 1500 texels wide, starting at 1024, is
                // made 476 wide.
                glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA,
                             static_cast<GLsizei>(std::min(kPieceTexels, map.width * texels - pieceX)),
                             static_cast<GLsizei>(std::min(kPieceTexels, map.height * texels - pieceY)),
                             0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            }
            glBindTexture(GL_TEXTURE_2D, picture.textures[piece]);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
            glTexSubImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(region.x0 - pieceX),
                            static_cast<GLint>(region.y0 - pieceY),
                            static_cast<GLsizei>(region.x1 - region.x0),
                            static_cast<GLsizei>(region.y1 - region.y0), GL_RGBA,
                            GL_UNSIGNED_BYTE, rgba.data());
            // Later passes reuse this chunk until a whole change, or a patch in place, updates it.
            chunk.composed = true;
        }
}

// Draws the overview: picks a size, steps the animations, brings the picture up to date for the
// shown cells, then draws one quad per piece. Returns the earliest next frame change among the
// images of the visible layers.
std::int64_t MapOverview::draw(TileMap& map, const MapViewState& view, std::int64_t tick,
                               TextureOwner& owner) {
    // The cell slots must cover every layer of the grid, since composing indexes them as layer *
    // width * height + column * height + row.
    if (!map.loaded || map.width == 0 || map.height == 0 ||
        map.cellSlots().size() != std::size_t(map.width) * map.height * kLayerCount)
        return kNoFrameChange;
    follow(map, owner);
    const double pixels = cellPixels(view);
    std::size_t size = 0;
    // The smallest size whose side reaches the screen pixels of a cell, else the largest. Example:
    // 3 pixels passes over sides 1 and 2 and stops at 4.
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
            // Unused and unreadable images are not stepped and do not count toward the next frame
            // change.
            if (image.useCount <= 0 || map.isUnreadable(&image))
                continue;
            image.stepAnimation(tick);
            next = std::min(next, image.nextFrameChange());
        }
    }
    // The cells the client shows (as renderMap visits them), clipped to the
    // map.
    const ShownExtent shownSize = shownExtent(view);
    const std::int64_t cx = static_cast<std::int32_t>(view.cameraX);
    const std::int64_t cy = static_cast<std::int32_t>(view.cameraY);
    const auto clip = [](std::int64_t value, std::uint32_t end) {
        return static_cast<std::uint32_t>(std::clamp<std::int64_t>(value, 0, end));
    };
    CellRange shown;
    // A shift by 5 divides by 32, rounding toward minus infinity, and the +31 rounds the end up;
    // clip then bounds both. A camera at -10 gives -1, clipped to 0.
    shown.firstColumn = clip(cx >> 5, map.width);
    shown.endColumn = clip((cx + shownSize.width + 31) >> 5, map.width);
    shown.firstLine = clip(cy >> 5, map.height);
    shown.endLine = clip((cy + shownSize.height + 31) >> 5, map.height);
    update(map, view.layerVisible, size, shown, owner);
    // textures_ is cleared so no later call reaches the owner outside a pass that began with
    // follow.
    texels_.clear(); // read back for composing only
    textures_ = nullptr;
    if (shown.firstColumn >= shown.endColumn || shown.firstLine >= shown.endLine)
        return next;

    // One opaque quad a texture over the chunks shown (all composed).
    const Picture& picture = pictures_[size];
    // Widened to whole chunks, since update composed every chunk the shown cells touch.
    const std::uint32_t firstColumn = shown.firstColumn / kChunkCells * kChunkCells;
    const std::uint32_t firstLine = shown.firstLine / kChunkCells * kChunkCells;
    const std::uint32_t endColumn =
        std::min(map.width, (shown.endColumn + kChunkCells - 1) / kChunkCells * kChunkCells);
    const std::uint32_t endLine =
        std::min(map.height, (shown.endLine + kChunkCells - 1) / kChunkCells * kChunkCells);
    const std::uint32_t pieceCells = kPieceTexels / texelsOfSize(size);
    const std::uint32_t pieceColumns = (map.width + pieceCells - 1) / pieceCells;
    // The composed picture is opaque, black where nothing lies, so blending is not needed.
    glDisable(GL_BLEND);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    for (std::uint32_t pieceLine = firstLine / pieceCells; pieceLine * pieceCells < endLine;
         ++pieceLine)
        for (std::uint32_t pieceColumn = firstColumn / pieceCells;
             pieceColumn * pieceCells < endColumn; ++pieceColumn) {
            // The piece's cells, and the part of them shown.
            const std::uint32_t left = pieceColumn * pieceCells;
            const std::uint32_t bottom = pieceLine * pieceCells;
            const std::uint32_t across = std::min(pieceCells, map.width - left);
            const std::uint32_t up = std::min(pieceCells, map.height - bottom);
            const std::uint32_t c0 = std::max(left, firstColumn);
            const std::uint32_t c1 = std::min(left + across, endColumn);
            const std::uint32_t l0 = std::max(bottom, firstLine);
            const std::uint32_t l1 = std::min(bottom + up, endLine);
            // World position minus the camera, as renderMap places cells.
            const double x0 = double(c0) * kTileSize - double(cx);
            const double y0 = double(l0) * kTileSize - double(cy);
            const double x1 = double(c1) * kTileSize - double(cx);
            const double y1 = double(l1) * kTileSize - double(cy);
            // The piece texture is across * texels wide, so a fraction of its cells is the same
            // fraction of its texels. t counts from the bottom, which matches the order the rows
            // were written in, bottom line first.
            const double s0 = double(c0 - left) / across;
            const double t0 = double(l0 - bottom) / up;
            const double s1 = double(c1 - left) / across;
            const double t1 = double(l1 - bottom) / up;
            glBindTexture(GL_TEXTURE_2D,
                          picture.textures[std::size_t(pieceLine) * pieceColumns + pieceColumn]);
            glBegin(GL_QUADS);
            glTexCoord2d(s0, t0);
            glVertex2d(x0, y0);
            glTexCoord2d(s1, t0);
            glVertex2d(x1, y0);
            glTexCoord2d(s1, t1);
            glVertex2d(x1, y1);
            glTexCoord2d(s0, t1);
            glVertex2d(x0, y1);
            glEnd();
        }
    // Blending is turned back on for the drawing that follows.
    glEnable(GL_BLEND);
    return next;
}

// Returns one RGBA texel per cell (size 0) of the chosen layers, rows bottom line first and
// map.width texels wide. changed is passed on to update as its hint. The result lives in the
// picture and changes with the next call.
const std::vector<std::uint8_t>& MapOverview::cellColours(TileMap& map,
                                                          const bool (&layers)[kLayerCount],
                                                          TextureOwner& owner,
                                                          const std::vector<CellAt>* changed) {
    if (!map.loaded || map.width == 0 || map.height == 0 ||
        map.cellSlots().size() != std::size_t(map.width) * map.height * kLayerCount) {
        forget();
        // forget has reset the picture, so this is empty.
        return pictures_[0].texels; // none
    }
    follow(map, owner);
    update(map, layers, 0, CellRange{}, owner, true, changed);
    texels_.clear(); // read back for composing only
    textures_ = nullptr;
    return pictures_[0].texels;
}

std::int64_t MapDrawing::draw(TileMap& map, const MapViewState& view, std::int64_t tick,
                              TextureOwner& owner) {
    // Records whether the overview was chosen. It is chosen only when the map is loaded and a cell
    // covers no more than kLargestCellPixels on screen; otherwise the batched path draws.
    drewOverview_ = map.loaded && MapOverview::cellPixels(view) <= MapOverview::kLargestCellPixels;
    if (drewOverview_)
        return overview_.draw(map, view, tick, owner);
    return batch_.draw(map, view, tick);
}
