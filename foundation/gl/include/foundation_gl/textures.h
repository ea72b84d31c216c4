#pragma once

#include <cstdint>

#include "foundation/image.h"

// The textures one GL context made. Each view (each context) has its own
// owner and keeps it as long as its context: texture names are per context,
// so a texture must be made and deleted while the context that owns it is
// current. Image::release only queues the texture for its owner; the owner
// deletes what was queued the next time it runs with its context current.
class TextureOwner {
public:
    TextureOwner();
    // Forgets the queued textures (they go with the context). Images that
    // still name textures of this owner drop them when released.
    ~TextureOwner();
    TextureOwner(const TextureOwner&) = delete;
    TextureOwner& operator=(const TextureOwner&) = delete;

    // With this owner's context current: deletes the queued textures, then
    // makes image.texture from image's pixelWidth x pixelHeight BGRA pixels
    // (texture environment modulate, wrap repeat, nearest filtering) and
    // records this owner in the image. Frees image.pixels afterwards unless
    // keepPixels. Does nothing for an image that already has a texture or has
    // no pixels.
    void upload(Image& image, bool keepPixels);
    // With this owner's context current: deletes the textures released since
    // the last call.
    void deleteRetired();

    std::uint32_t id() const { return id_; }

private:
    std::uint32_t id_;
};
