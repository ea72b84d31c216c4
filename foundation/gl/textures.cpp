/*
 * Turns BGRA images into GL textures of one context and deletes them later, with the texture queue
 * linking released images back to this owner by its id. upload is the entry point: it first
 * deletes retired textures, then packs the image into a shared page (pack, copyBordered) or gives
 * it a texture of its own (makeTexture). It then stamps the image with a per-owner serial,
 * optionally records reduced frames, and frees the pixels. deleteRetired drops reductions whose
 * textures are gone and bumps reducedVersion, so reduced never hands out stale entries.
 */
#include "foundation_gl/textures.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/texture_queue.h"

#ifndef GL_BGRA_EXT
#define GL_BGRA_EXT 0x80E1
#endif

TextureOwner::TextureOwner() : id_(registerTextureOwner()) {}

TextureOwner::~TextureOwner() {
    unregisterTextureOwner(id_);
}

void TextureOwner::deleteRetired() {
    const std::vector<std::uint32_t> textures = takeRetiredTextures(id_);
    if (textures.empty())
        return;
    std::vector<GLuint> names(textures.begin(), textures.end());
    glDeleteTextures(static_cast<GLsizei>(names.size()), names.data());
    // Entries are keyed by upload serial, so each is matched against the deleted names: if serials
    // 1 and 2 sit on page 5 and serial 3 on texture 7, retiring 5 drops the first two and bumps
    // reducedVersion once.
    if (reductions_.empty())
        return;
    const std::size_t before = reductions_.size();
    std::erase_if(reductions_, [&](const auto& entry) {
        return std::find(textures.begin(), textures.end(), entry.second.texture) !=
               textures.end();
    });
    if (reductions_.size() != before)
        ++reducedVersion_;
}

void TextureOwner::reduce(const Image& image) {
    // The texture and sizes are stored beside the levels so reduced can later tell whether the
    // image has changed.
    Reductions& made = reductions_[image.upload];
    made.texture = image.texture;
    made.frameWidth = image.frameWidth;
    made.frameHeight = image.frameHeight;
    made.pixelWidth = image.pixelWidth;
    made.pixelHeight = image.pixelHeight;
    // Covers every frame the image may show: frameCount 3 and endFrame 5 give 5 frames, capped at
    // kMaxFrames.
    const std::uint32_t frames = std::min(kMaxFrames, std::max(image.frameCount, image.endFrame));
    made.frames.assign(image.frames, image.frames + frames);
    made.levels.resize(frames);
    // Reads image.pixels, so upload must call this before dropPixels.
    const TexelSource source{image.pixels, image.pixelWidth};
    for (std::uint32_t frame = 0; frame < frames; ++frame)
        made.levels[frame] = reduceFrameLevels(image, frame, kReducedUnit, kReducedLevels, source);
}

const ReducedFrame* TextureOwner::reduced(const Image& image, std::uint32_t frame,
                                          std::uint32_t level) const {
    // Serial 0 means the image was never uploaded, since serials start at 1.
    if (image.upload == 0 || image.textureOwner != id_ || level >= kReducedLevels)
        return nullptr;
    const auto found = reductions_.find(image.upload);
    if (found == reductions_.end())
        return nullptr;
    const Reductions& made = found->second;
    if (frame >= made.frames.size() || made.texture != image.texture ||
        made.frameWidth != image.frameWidth || made.frameHeight != image.frameHeight ||
        made.pixelWidth != image.pixelWidth || made.pixelHeight != image.pixelHeight)
        return nullptr;
    const Frame& was = made.frames[frame];
    const Frame& now = image.frames[frame];
    if (was.left != now.left || was.right != now.right || was.bottom != now.bottom ||
        was.top != now.top)
        return nullptr;
    // Valid until deleteRetired erases this entry, which changes reducedVersion.
    return &made.levels[frame][level];
}

namespace {

// A new texture (modulate, wrap repeat, nearest filtering) of width x height
// BGRA texels, bottom row first.
GLuint makeTexture(std::uint32_t width, std::uint32_t height, const std::uint8_t* texels) {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    // Internal format 4 is the legacy component count; the null texels pack passes for a new page
    // leave the storage unfilled.
    glTexImage2D(GL_TEXTURE_2D, 0, 4, static_cast<GLsizei>(width), static_cast<GLsizei>(height),
                 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE, texels);
    return name;
}

void dropPixels(Image& image, bool keepPixels) {
    if (!keepPixels) {
        std::free(image.pixels);
        image.pixels = nullptr;
    }
}

// An image that a page can hold: small, and every frame inside its texture
// (a frame reaching further is drawn repeated, which only a texture of its
// own repeats).
bool packable(const Image& image) {
    if (image.texture != 0 || image.pixels == nullptr || image.pixelWidth == 0 ||
        image.pixelHeight == 0 || image.pixelWidth > TextureOwner::kLargestPackedSide ||
        image.pixelHeight > TextureOwner::kLargestPackedSide)
        return false;
    const auto inside = [](double value) { return value >= 0.0 && value <= 1.0; };
    for (const Frame& frame : image.frames)
        if (!inside(frame.left) || !inside(frame.right) || !inside(frame.top) ||
            !inside(frame.bottom))
            return false;
    return true;
}

// Copies the image with its border into the current texture at (x, y)
// (BGRA rows, bottom row first): the border repeats the opposite edge,
// corners the opposite corner.
void copyBordered(const Image& image, std::uint32_t x, std::uint32_t y) {
    const std::uint32_t w = image.pixelWidth;
    const std::uint32_t h = image.pixelHeight;
    std::vector<std::uint8_t> block(std::size_t(w + 2) * (h + 2) * 4);
    for (std::uint32_t row = 0; row < h + 2; ++row) {
        // With h = 3, block rows 0..4 take source rows 2, 0, 1, 2, 0, so each border repeats the
        // opposite edge row; columns do the same with the last and first texel.
        const std::uint32_t sourceRow = (row + h - 1) % h; // row 0 is the border below
        const std::uint8_t* source = image.pixels + std::size_t(sourceRow) * w * 4;
        std::uint8_t* out = block.data() + std::size_t(row) * (w + 2) * 4;
        std::memcpy(out, source + std::size_t(w - 1) * 4, 4);
        std::memcpy(out + 4, source, std::size_t(w) * 4);
        std::memcpy(out + std::size_t(w + 1) * 4, source, 4);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(x), static_cast<GLint>(y),
                    static_cast<GLsizei>(w + 2), static_cast<GLsizei>(h + 2), GL_BGRA_EXT,
                    GL_UNSIGNED_BYTE, block.data());
}

} // namespace

void TextureOwner::upload(Image& image, bool keepPixels) {
    // Runs first, while the caller's context is current, even when this image needs nothing.
    deleteRetired();
    if (image.texture != 0 || image.pixels == nullptr)
        return;
    // Computed before the pixels may be freed below.
    image.opaque = everyTexelOpaque(image);
    if (!packing_ || !pack(image)) {
        image.texture = makeTexture(image.pixelWidth, image.pixelHeight, image.pixels);
        image.textureOwner = id_;
        image.textureArea = TextureArea{};
    }
    image.upload = ++uploads_;
    if (reducing_)
        reduce(image);
    dropPixels(image, keepPixels);
}

void TextureOwner::uploadPacked(const std::vector<Image*>& images, bool keepPixels) {
    // Packing is forced for this batch only; the previous setting comes back afterwards.
    const bool was = packing_;
    packing_ = true;
    for (Image* image : images)
        if (image != nullptr)
            upload(*image, keepPixels);
    packing_ = was;
}

bool TextureOwner::pack(Image& image) {
    if (!packable(image))
        return false;
    const std::uint32_t blockWidth = image.pixelWidth + 2;
    const std::uint32_t blockHeight = image.pixelHeight + 2;
    // A block too wide for the rest of the shelf starts a new one above the tallest block of the
    // current shelf.
    if (shelfX_ + blockWidth > kPackedPageSide) { // the next shelf
        shelfY_ += shelfHeight_;
        shelfX_ = shelfHeight_ = 0;
    }
    // A page whose images are all released has gone (or goes with the next
    // deleteRetired); a full one is left to its images.
    if (page_ == 0 || textureUsers(id_, page_) == 0 || shelfY_ + blockHeight > kPackedPageSide) {
        // Blocks are at most 256 texels a side (254 plus the border), so a fresh page holds at
        // least 4 x 4 of them.
        page_ = makeTexture(kPackedPageSide, kPackedPageSide, nullptr);
        shelfX_ = shelfY_ = shelfHeight_ = 0;
    } else {
        glBindTexture(GL_TEXTURE_2D, page_);
    }
    // The page is the bound texture here, which copyBordered writes into.
    copyBordered(image, shelfX_, shelfY_);
    addTextureUser(id_, page_);
    image.texture = page_;
    image.textureOwner = id_;
    constexpr double side = kPackedPageSide;
    // The area starts one texel in, past the border, as fractions of the page: a 30 x 20 image
    // first on a fresh page gets 1/1024, 1/1024, 30/1024, 20/1024; the shelf then moves on 32
    // texels with height 22.
    image.textureArea = {(shelfX_ + 1) / side, (shelfY_ + 1) / side, image.pixelWidth / side,
                         image.pixelHeight / side};
    shelfX_ += blockWidth;
    shelfHeight_ = std::max(shelfHeight_, blockHeight);
    return true;
}
