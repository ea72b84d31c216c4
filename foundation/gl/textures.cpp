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

// An image's place on a page: the lower-left corner of its bordered block.
struct Placement {
    Image* image;
    std::uint32_t x = 0;
    std::uint32_t y = 0;
};

// Copies the image with its border into the page (BGRA, bottom row first):
// the border repeats the opposite edge, corners the opposite corner.
void copyBordered(const Image& image, std::uint32_t x, std::uint32_t y, std::uint32_t pageWidth,
                  std::vector<std::uint8_t>& page) {
    const std::uint32_t w = image.pixelWidth;
    const std::uint32_t h = image.pixelHeight;
    for (std::uint32_t row = 0; row < h + 2; ++row) {
        const std::uint32_t sourceRow = (row + h - 1) % h; // row 0 is the border below
        const std::uint8_t* source = image.pixels + std::size_t(sourceRow) * w * 4;
        std::uint8_t* out = page.data() + (std::size_t(y + row) * pageWidth + x) * 4;
        std::memcpy(out, source + std::size_t(w - 1) * 4, 4);
        std::memcpy(out + 4, source, std::size_t(w) * 4);
        std::memcpy(out + std::size_t(w + 1) * 4, source, 4);
    }
}

} // namespace

void TextureOwner::upload(Image& image, bool keepPixels) {
    deleteRetired();
    if (image.texture != 0 || image.pixels == nullptr)
        return;
    image.texture = makeTexture(image.pixelWidth, image.pixelHeight, image.pixels);
    image.textureOwner = id_;
    image.textureArea = TextureArea{};
    dropPixels(image, keepPixels);
}

void TextureOwner::uploadPacked(const std::vector<Image*>& images, bool keepPixels) {
    deleteRetired();
    std::vector<Image*> packed;
    for (Image* image : images) {
        if (image == nullptr)
            continue;
        if (packable(*image))
            packed.push_back(image);
        else
            upload(*image, keepPixels);
    }
    // Shelves of blocks, tallest first, filling a page before the next.
    std::stable_sort(packed.begin(), packed.end(), [](const Image* a, const Image* b) {
        return a->pixelHeight > b->pixelHeight;
    });
    std::vector<Placement> onPage;
    std::uint32_t x = 0;
    std::uint32_t shelfBottom = 0;
    std::uint32_t shelfHeight = 0;
    const auto finishPage = [&] {
        if (onPage.empty())
            return;
        // Sides of powers of two: the texture coordinates of a texel's edge
        // are then exact binary fractions, as in an image's own texture.
        const std::uint32_t width = kPackedPageSide;
        std::uint32_t height = 1;
        while (height < shelfBottom + shelfHeight)
            height *= 2;
        std::vector<std::uint8_t> texels(std::size_t(width) * height * 4, 0);
        for (const Placement& placed : onPage)
            copyBordered(*placed.image, placed.x, placed.y, width, texels);
        const GLuint name = makeTexture(width, height, texels.data());
        shareTexture(id_, name, static_cast<std::uint32_t>(onPage.size()));
        for (const Placement& placed : onPage) {
            Image& image = *placed.image;
            image.texture = name;
            image.textureOwner = id_;
            image.textureArea = {double(placed.x + 1) / width, double(placed.y + 1) / height,
                                 double(image.pixelWidth) / width,
                                 double(image.pixelHeight) / height};
            dropPixels(image, keepPixels);
        }
        onPage.clear();
        x = shelfBottom = shelfHeight = 0;
    };
    for (Image* image : packed) {
        const std::uint32_t blockWidth = image->pixelWidth + 2;
        const std::uint32_t blockHeight = image->pixelHeight + 2;
        if (x + blockWidth > kPackedPageSide) { // the next shelf
            shelfBottom += shelfHeight;
            x = shelfHeight = 0;
        }
        if (shelfBottom + blockHeight > kPackedPageSide) {
            finishPage();
        }
        onPage.push_back({image, x, shelfBottom});
        x += blockWidth;
        shelfHeight = std::max(shelfHeight, blockHeight);
    }
    finishPage();
}
