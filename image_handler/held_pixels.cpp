/*
 * Holds a pixel buffer taken from an Image, with its width and height, and frees it with std::free
 * when destroyed; moves pass the buffer on and leave the source empty. swapWith trades the held
 * pixels with an image's own and rebuilds its texture.
 */
#include "image_handler_gui/held_pixels.h"

#include <cstdlib>
#include <utility>

#include "foundation/texture_queue.h"
#include "foundation_gl/textures.h"

// Takes the image's buffer and leaves image.pixels null, so only this object frees it.
HeldPixels::HeldPixels(Image& image)
    : pixels_(std::exchange(image.pixels, nullptr)), width_(image.pixelWidth),
      height_(image.pixelHeight) {}

HeldPixels::~HeldPixels() {
    std::free(pixels_);
}

HeldPixels::HeldPixels(HeldPixels&& other) noexcept
    : pixels_(std::exchange(other.pixels_, nullptr)), width_(std::exchange(other.width_, 0)),
      height_(std::exchange(other.height_, 0)) {}

HeldPixels& HeldPixels::operator=(HeldPixels&& other) noexcept {
    // Without this check a self-move would free the buffer it then keeps.
    if (this != &other) {
        std::free(pixels_);
        pixels_ = std::exchange(other.pixels_, nullptr);
        width_ = std::exchange(other.width_, 0);
        height_ = std::exchange(other.height_, 0);
    }
    return *this;
}

void HeldPixels::swapWith(Image& image, TextureOwner& textures) {
    std::swap(image.pixels, pixels_);
    std::swap(image.pixelWidth, width_);
    std::swap(image.pixelHeight, height_);
    // The old texture shows the pixels just swapped out, so it is retired before the new upload.
    if (image.texture != 0) {
        retireTexture(image.textureOwner, image.texture);
        image.texture = 0;
    }
    // The pixels stay with the image: the programs that reload keep them
    // (Save writes them).
    textures.upload(image, true);
}
