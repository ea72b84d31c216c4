#pragma once

#include <cstdint>
#include <vector>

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
    // upload for many images at once, packed into a few shared textures
    // (pages of kPackedPageSide texels a side at most): with this owner's
    // context current, each image that has pixels and no texture and fits
    // (at most kLargestPackedSide texels a side, every frame within its
    // texture) is copied into a page with a one-texel border that repeats
    // its opposite edges, as the wrap repeat of a texture of its own would
    // sample them, and names the page (textureArea: where it lies there).
    // A page is deleted once every image on it is released. The others get
    // textures of their own (upload). Drawn through the texture areas, the
    // images give the pixels of textures of their own wherever a sample does
    // not fall on a texel edge (where either side is as right, and a float
    // rounding decides): in particular at whole multiples of their texture
    // size. Fewer textures and fewer texture changes a pass: far less of the
    // GL driver's memory for a folder of small images.
    void uploadPacked(const std::vector<Image*>& images, bool keepPixels);
    static constexpr std::uint32_t kPackedPageSide = 1024;
    static constexpr std::uint32_t kLargestPackedSide = 254;

    // With this owner's context current: deletes the textures released since
    // the last call.
    void deleteRetired();

    std::uint32_t id() const { return id_; }

private:
    std::uint32_t id_;
};
