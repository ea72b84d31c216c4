/*
 * Builds and draws a half-transparent preview of a stamp as a single OpenGL texture. update()
 * rebuilds the list of distinct images and whether the stamp can be drawn whenever the holds value
 * changes, then recomposes only when an image's current frame differs from the one last composed
 * or no texture exists yet. compose() reads source textures back from GL, reduces each image's
 * current frame, blends each cell's layers into one premultiplied tile (shared by cells with the
 * same layer frames) and uploads the whole picture. draw() maps the part of the picture lying
 * inside the map onto one quad in view units. The texture belongs to one TextureOwner: changing
 * owner, forget() and destruction retire it through retireTexture.
 */
#include "map_editor_lib/stamp_picture.h"

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "foundation/image.h"
#include "foundation/texture_queue.h"
#include "foundation_gl/textures.h"
#include "map_editor_lib/stamp_tool.h"
#include "tilemap/map_view_state.h"
#include "tilemap/tile_map.h"

namespace {

constexpr std::uint32_t kCell = kTileSize;
// A preview shows every image at this opacity.
constexpr float kOpacity = 0.5f;

// Width and height stay 0 and bgra empty when the texture has no level-0 size; otherwise bgra
// holds 4 bytes per texel.
struct Texels {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> bgra;
};

// A texture's texels read back (the images' pixels are gone once uploaded).
Texels readTexture(std::uint32_t texture) {
    Texels texels;
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint width = 0;
    GLint height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    // A texture reporting no size is returned empty, and compose then gives the image no source
    // texels.
    if (width > 0 && height > 0) {
        texels.width = static_cast<std::uint32_t>(width);
        texels.height = static_cast<std::uint32_t>(height);
        texels.bgra.resize(std::size_t(texels.width) * texels.height * 4);
        // Each BGRA row is a multiple of 4 bytes, so 4-byte packing adds no padding between rows.
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE, texels.bgra.data());
    }
    return texels;
}

// A cell's layers (null: none) drawn each at half opacity over the ones
// below, as the blending of a quad each would: premultiplied BGRA, as the
// images' own textures hold their texels, bottom row first.
std::vector<std::uint8_t> composeCell(const ReducedFrame* const (&layers)[kLayerCount]) {
    // Every texel starts fully transparent; layers with no frame leave it so.
    std::vector<std::uint8_t> bgra(std::size_t(kCell) * kCell * 4, 0);
    for (std::uint32_t y = 0; y < kCell; ++y)
        for (std::uint32_t x = 0; x < kCell; ++x) {
            float out[4] = {};
            // Layers are blended in index order, so a higher layer index covers the lower ones.
            for (const ReducedFrame* frame : layers) {
                // A frame smaller than the cell covers only its own corner; the rest shows the
                // layers below.
                if (frame == nullptr || x >= frame->width || y >= frame->height)
                    continue;
                const std::uint8_t* t = &frame->rgba[(std::size_t(y) * frame->width + x) * 4];
                // The texel's colour is taken as already premultiplied: an opaque white layer
                // gives colour 0.5 and alpha 0.5 (byte 128); an opaque black layer over it gives
                // colour 0.5 × 0.5 = 0.25 and alpha 0.5 + 0.5 × 0.5 = 0.75.
                const float alpha = kOpacity * t[3] / 255.0f;
                for (int c = 0; c < 3; ++c)
                    out[c] = kOpacity * t[c] / 255.0f + out[c] * (1.0f - alpha);
                out[3] = alpha + out[3] * (1.0f - alpha);
            }
            const auto byte = [](float value) {
                return static_cast<std::uint8_t>(value * 255.0f + 0.5f);
            };
            std::uint8_t* texel = &bgra[(std::size_t(y) * kCell + x) * 4];
            // Channel 0 of the frame's rgba goes to byte 2, putting the result in BGRA order.
            texel[0] = byte(out[2]);
            texel[1] = byte(out[1]);
            texel[2] = byte(out[0]);
            texel[3] = byte(out[3]);
        }
    return bgra;
}

} // namespace

StampPicture::~StampPicture() {
    forget();
}

void StampPicture::forget() {
    // Retired through the owner recorded with it, since the GL name is only valid in that owner's
    // context.
    if (texture_ != 0)
        retireTexture(owner_, texture_);
    texture_ = 0;
    // Clearing holds_ and frames_ makes the next update rebuild the image list and compose again.
    holds_ = 0;
    drawable_ = false;
    images_.clear();
    frames_.clear();
}

bool StampPicture::update(const TileMap& map, const Stamp& stamp, std::uint64_t holds,
                          TextureOwner& owner) {
    if (owner_ != owner.id()) {
        forget(); // another context's
        owner_ = owner.id();
    }
    if (holds != holds_) {
        forget();
        holds_ = holds;
        // A stamp is drawable only when it has cells and its picture fits within kLargestSide on
        // both sides; the sides are multiplied in 64 bits so a large column or row count cannot
        // wrap.
        drawable_ = !stamp.empty() && std::uint64_t(stamp.columns) * kCell <= kLargestSide &&
                    std::uint64_t(stamp.rows) * kCell <= kLargestSide;
        std::unordered_set<const Image*> seen;
        for (const std::vector<Image*>& layer : stamp.cells)
            for (const Image* image : layer) {
                // Once the stamp is found undrawable, no further images are gathered from the
                // remaining cells.
                if (!drawable_)
                    break;
                // Null and textureless images are skipped, and seen makes each image count once
                // however many cells use it.
                if (image == nullptr || image->texture == 0 || !seen.insert(image).second)
                    continue;
                // A frame larger than a cell, or an image the map reports as unreadable, makes the
                // whole preview undrawable.
                if (image->frameWidth > kCell || image->frameHeight > kCell ||
                    map.isUnreadable(image))
                    drawable_ = false;
                images_.push_back(image);
            }
        if (!drawable_)
            return false;
        // kMaxFrames stands for "none composed yet", so the first pass below always finds a
        // change.
        frames_.assign(images_.size(), kMaxFrames); // none composed yet
    }
    if (!drawable_)
        return false;
    bool changed = false;
    // An animated image that has advanced its frame forces a new picture; otherwise the existing
    // texture is reused.
    for (std::size_t i = 0; i < images_.size(); ++i)
        changed = changed || images_[i]->currentFrame != frames_[i];
    if (changed || texture_ == 0)
        compose(map, stamp);
    return true;
}

void StampPicture::compose(const TileMap&, const Stamp& stamp) {
    // The frames used now are recorded first, so update() can compare against them next time.
    for (std::size_t i = 0; i < images_.size(); ++i)
        frames_[i] = images_[i]->currentFrame;
    columns_ = stamp.columns;
    rows_ = stamp.rows;
    const std::uint32_t width = std::uint32_t(columns_) * kCell;
    const std::uint32_t height = std::uint32_t(rows_) * kCell;

    // Each image's frame as drawn at its own size, premultiplied.
    std::unordered_map<std::uint32_t, Texels> textures;
    std::unordered_map<const Image*, ReducedFrame> frames;
    const auto frameOf = [&](const Image* image) -> const ReducedFrame* {
        if (image == nullptr || image->texture == 0)
            return nullptr;
        if (auto known = frames.find(image); known != frames.end())
            return &known->second;
        auto texture = textures.find(image->texture);
        if (texture == textures.end())
            texture = textures.emplace(image->texture, readTexture(image->texture)).first;
        const Texels& texels = texture->second;
        const TextureArea& area = image->textureArea;
        // The texture area's left and bottom are fractions of the texture's size: left 0.25 on a
        // 256-texel-wide texture is texel 64.
        const auto left = static_cast<std::uint32_t>(std::lround(area.left * texels.width));
        const auto bottom = static_cast<std::uint32_t>(std::lround(area.bottom * texels.height));
        TexelSource source;
        // The image's texels are used only when the read-back worked and its whole area lies
        // inside the texture; otherwise source stays default-constructed.
        if (!texels.bgra.empty() && left + std::uint64_t(image->pixelWidth) <= texels.width &&
            bottom + std::uint64_t(image->pixelHeight) <= texels.height)
            source = {texels.bgra.data() + (std::size_t(bottom) * texels.width + left) * 4,
                      texels.width};
        // An out-of-range current frame falls back to frame 0.
        const std::uint32_t frame = image->currentFrame < kMaxFrames ? image->currentFrame : 0;
        return &frames.emplace(image, reduceFrame(*image, frame, 1, source)).first->second;
    };

    std::vector<std::uint8_t> bgra(std::size_t(width) * height * 4, 0);
    // Key: the frame pointers of a cell's layers; cells with the same key reuse one composed tile.
    std::map<std::array<const ReducedFrame*, kLayerCount>, std::vector<std::uint8_t>> composed;
    const auto rows = static_cast<std::size_t>(rows_);
    for (std::int32_t column = 0; column < columns_; ++column)
        for (std::int32_t row = 0; row < rows_; ++row) {
            const ReducedFrame* layers[kLayerCount] = {};
            bool any = false;
            for (std::uint32_t layer = 0; layer < kLayerCount; ++layer) {
                const std::vector<Image*>& cells = stamp.cells[layer];
                // Cells are stored column by column: with 3 rows, column 2 row 1 is offset 2 × 3 +
                // 1 = 7.
                const std::size_t offset = std::size_t(column) * rows + std::size_t(row);
                // A layer with fewer entries than cells leaves the missing cells empty in that
                // layer.
                if (offset < cells.size())
                    layers[layer] = frameOf(cells[offset]);
                any = any || (layers[layer] != nullptr && !layers[layer]->rgba.empty());
            }
            // Cells with no frame texels stay transparent, already zero in bgra.
            if (!any)
                continue;
            // Cells of the same images look the same: each such set of
            // images is composed once.
            std::array<const ReducedFrame*, kLayerCount> key{};
            std::copy(std::begin(layers), std::end(layers), key.begin());
            auto cell = composed.find(key);
            if (cell == composed.end())
                cell = composed.emplace(key, composeCell(layers)).first;
            // The cell's lower-left texel in the picture (bottom row first).
            const std::uint32_t x0 = std::uint32_t(column) * kCell;
            // The picture's bottom row comes first, so stamp row 0 goes to the top: with 3 rows it
            // starts at texel row 2 × kCell.
            const std::uint32_t y0 = std::uint32_t(rows_ - 1 - row) * kCell;
            for (std::uint32_t y = 0; y < kCell; ++y)
                std::memcpy(&bgra[((std::size_t(y0) + y) * width + x0) * 4],
                            &cell->second[std::size_t(y) * kCell * 4], kCell * 4);
        }

    // The GL name is made once and reused by each later compose.
    if (texture_ == 0) {
        GLuint name = 0;
        glGenTextures(1, &name);
        texture_ = name;
    }
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // The whole image is specified again each time, so a changed stamp size is taken in; nearest
    // filtering keeps the cells' pixels sharp.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(width),
                 static_cast<GLsizei>(height), 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE, bgra.data());
}

void StampPicture::draw(const TileMap& map, const MapViewState& view, TileIndex origin) const {
    // Without a composed texture or a loaded map there is nothing to draw.
    if (texture_ == 0 || !map.loaded)
        return;
    // The stamp's rectangle at origin, clipped to the map; only that part of the picture is drawn.
    const CellRect inside =
        clipToMap({origin.column, origin.row, columns_, rows_}, map.width, map.height);
    if (inside.empty())
        return;
    // The lower-left corner of the inside part in view units.
    const double x0 = double(kCell) * inside.column - static_cast<std::int32_t>(view.cameraX);
    const double y0 = double(kCell) * (double(map.height) - double(inside.row + inside.rows)) -
                      static_cast<std::int32_t>(view.cameraY);
    const double x1 = x0 + double(kCell) * inside.columns;
    const double y1 = y0 + double(kCell) * inside.rows;
    // Its part of the picture (rows counted from the bottom), samples moved
    // as every image's are (kSampleShift).
    const auto width = std::uint32_t(columns_) * kCell;
    const auto height = std::uint32_t(rows_) * kCell;
    // Texture coordinates of the inside part as fractions of the picture: with 4 columns, origin
    // column -1 and the inside part at column 0 for 3 columns, s runs from 0.25 to 1.
    const double s0 = double(inside.column - origin.column) / columns_;
    const double s1 = double(inside.column - origin.column + inside.columns) / columns_;
    // t counts from the picture's bottom, so the stamp's last rows give the smallest t.
    const double t0 = double(origin.row + rows_ - inside.row - inside.rows) / rows_;
    const double t1 = double(origin.row + rows_ - inside.row) / rows_;
    glBindTexture(GL_TEXTURE_2D, texture_);
    // Premultiplied, the preview's opacity in the picture already: the
    // texels as they are (no colour to modulate), blended over the map.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glBegin(GL_QUADS);
    glTexCoord2d(shiftedFrameCoordinate(s0, width), shiftedFrameCoordinate(t0, height));
    glVertex2d(x0, y0);
    glTexCoord2d(shiftedFrameCoordinate(s1, width), shiftedFrameCoordinate(t0, height));
    glVertex2d(x1, y0);
    glTexCoord2d(shiftedFrameCoordinate(s1, width), shiftedFrameCoordinate(t1, height));
    glVertex2d(x1, y1);
    glTexCoord2d(shiftedFrameCoordinate(s0, width), shiftedFrameCoordinate(t1, height));
    glVertex2d(x0, y1);
    glEnd();
    // After the quad, GL_MODULATE and the straight-alpha blend function are set back.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}
