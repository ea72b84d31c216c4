#pragma once

#include <cstdint>
#include <vector>

#include "map_editor_lib/tool.h"

class TextureOwner;
class TileMap;
struct Image;
struct MapViewState;
struct Stamp;

// A held stamp's preview as one picture: its three layers composed once, as
// a pass draws them at half opacity over what lies below (premultiplied,
// layer 0 first), into one texture of the map view's context, then drawn as
// one translucent quad a pass instead of a quad a cell and layer (which the
// software rasteriser blends three times over). Composed again when another
// stamp is held or one of its images shows another frame (an animation).
//
// Only stamps whose every image's frame fits in a cell and whose picture is
// at most kLargestSide texels a side are composed; update says false for the
// others, which are drawn cell by cell as before.
class StampPicture {
public:
    StampPicture() = default;
    // The texture goes back to the owner it was made with.
    ~StampPicture();
    StampPicture(const StampPicture&) = delete;
    StampPicture& operator=(const StampPicture&) = delete;

    static constexpr std::uint32_t kLargestSide = 2048;

    // With the view's context current: the picture of stamp (holds counts
    // the stamps held so far: another count, another stamp) brought up to
    // date. False when the stamp is not drawn as a picture.
    bool update(const TileMap& map, const Stamp& stamp, std::uint64_t holds,
                TextureOwner& owner);
    // Draws the picture's cells that lie inside the map, the stamp's top-left
    // cell on origin, with the view's projection and blending set up
    // (setUpViewState).
    void draw(const TileMap& map, const MapViewState& view, TileIndex origin) const;

private:
    void forget();
    void compose(const TileMap& map, const Stamp& stamp);

    std::uint32_t owner_ = 0;
    std::uint32_t texture_ = 0;
    std::uint64_t holds_ = 0; // the stamp composed (0: none)
    bool drawable_ = false;
    std::int32_t columns_ = 0;
    std::int32_t rows_ = 0;
    // The stamp's images and the frame each was composed with.
    std::vector<const Image*> images_;
    std::vector<std::uint32_t> frames_;
};
