#pragma once

#include <cstdint>

#include "foundation/image.h"

class TextureOwner;

// An image's pixels kept apart from it, owned (allocated as an image's
// pixels are): what a reload took out of an image, or what it puts in,
// for the history to trade back.
class HeldPixels {
public:
    HeldPixels() = default;
    // Takes image's pixels and size, which it keeps no longer (its texture
    // stays until the next swap).
    explicit HeldPixels(Image& image);
    ~HeldPixels();
    HeldPixels(HeldPixels&& other) noexcept;
    HeldPixels& operator=(HeldPixels&& other) noexcept;
    HeldPixels(const HeldPixels&) = delete;
    HeldPixels& operator=(const HeldPixels&) = delete;

    // Trades these pixels and their size with image's; the image's texture
    // is retired and made anew from the pixels it now has, by textures,
    // whose context must be current. The frames (fractions of the texture)
    // and values stay.
    void swapWith(Image& image, TextureOwner& textures);

    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    bool empty() const { return pixels_ == nullptr; }

private:
    std::uint8_t* pixels_ = nullptr;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
};
