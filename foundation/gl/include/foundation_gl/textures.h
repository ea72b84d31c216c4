#pragma once

#include <cstdint>
#include <unordered_map>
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
    // (texture environment modulate, wrap repeat, nearest filtering; packed
    // into a shared texture while packing is on) and records this owner in
    // the image. Frees image.pixels afterwards unless keepPixels. Does nothing
    // for an image that already has a texture or has no pixels.
    void upload(Image& image, bool keepPixels);
    // From now on (or no longer), upload packs images into a few shared
    // textures, pages of kPackedPageSide x kPackedPageSide texels: an image
    // that has pixels and no texture and fits (at most kLargestPackedSide
    // texels a side, every frame within its texture) is copied into the page
    // being filled with a one-texel border that repeats its opposite edges,
    // as the wrap repeat of a texture of its own would sample them, and names
    // the page (textureArea: where it lies there). A page is deleted once
    // every image on it is released. Others get textures of their own. Drawn
    // through their texture areas, the images give the pixels of textures of
    // their own at every size (a sample on a texel edge too: kSampleShift,
    // image.h). Far fewer textures, texture changes a pass and driver memory
    // for maps and folders of small images.
    void setPacking(bool on) { packing_ = on; }
    bool packing() const { return packing_; }
    // upload of each image, packed as with setPacking(true).
    void uploadPacked(const std::vector<Image*>& images, bool keepPixels);
    static constexpr std::uint32_t kPackedPageSide = 1024;
    static constexpr std::uint32_t kLargestPackedSide = 254;

    // With this owner's context current: deletes the textures released since
    // the last call (and what was reduced of their images).
    void deleteRetired();

    // From now on (or no longer), upload also reduces each frame of the
    // image's table (its first max(frameCount, endFrame)) at kReducedLevels
    // units, kReducedUnit view units and each twice the one before
    // (reduceFrameLevels, image.h), while the pixels are at hand; kept until
    // the texture is deleted. For views that draw images far zoomed out from
    // reduced copies without reading textures back.
    void setReducing(bool on) { reducing_ = on; }
    static constexpr std::uint32_t kReducedUnit = 4;
    static constexpr std::uint32_t kReducedLevels = 4;
    // image's frame reduced at kReducedUnit << level as upload reduced it;
    // null when this owner did not reduce it on its latest upload, or the
    // image's sizes or that frame have changed since.
    const ReducedFrame* reduced(const Image& image, std::uint32_t frame,
                            std::uint32_t level) const;
    // Changes whenever reductions are dropped (their textures deleted):
    // pointers reduced gave before may be gone.
    std::uint64_t reducedVersion() const { return reducedVersion_; }

    std::uint32_t id() const { return id_; }

private:
    // Copies image into the page being filled (a new page when it is full
    // or gone); false when it cannot be packed.
    bool pack(Image& image);

    // What upload reduced of one image.
    struct Reductions {
        std::uint32_t texture = 0;
        std::uint32_t frameWidth = 0;
        std::uint32_t frameHeight = 0;
        std::uint32_t pixelWidth = 0;
        std::uint32_t pixelHeight = 0;
        std::vector<Frame> frames; // the frame table as reduced
        std::vector<std::vector<ReducedFrame>> levels; // [frame][level]
    };
    void reduce(const Image& image);

    std::uint32_t id_;
    bool packing_ = false;
    bool reducing_ = false;
    std::uint32_t uploads_ = 0; // the serial of the latest upload
    std::unordered_map<std::uint32_t, Reductions> reductions_; // by upload serial
    std::uint64_t reducedVersion_ = 0;
    // The page being filled and where its next block goes: shelves of
    // blocks, left to right, bottom to top.
    std::uint32_t page_ = 0;
    std::uint32_t shelfX_ = 0;
    std::uint32_t shelfY_ = 0;
    std::uint32_t shelfHeight_ = 0;
};
