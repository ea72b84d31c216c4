#pragma once

#include <cstdint>

#include "tilemap/tile_map.h"

// How one view shows a TileMap: what the map file does not store and the
// model does not need. The view that shows the map owns it (the tile view,
// tolm's renders); drawing, the coordinate rules (view_mapping.h) and the
// map lines (map_lines.h) read it beside the map.
//
// World coordinates are the map's (tile_map.h). The camera is the world
// position of the view's lower-left corner; a camera below the origin is
// held as its two's complement.
struct MapViewState {
    // Client size in pixels of the window showing the map (recorded by the
    // view); 0 is taken as 1.
    std::uint32_t clientWidth = 0;
    std::uint32_t clientHeight = 0;
    std::uint32_t cameraX = 0;    // world x of the view's left edge
    std::uint32_t cameraY = 0;    // world y of the view's lower edge
    std::uint32_t viewWidth = 0;  // view extent in world units (kMapViewWidth, kPaletteViewWidth)
    std::uint32_t viewHeight = 0; // (kMapViewHeight, kPaletteViewHeight; view_state.h)
    bool layerVisible[kLayerCount] = {true, true, true};
};

// Camera at the map's top-left corner: x 0, y = worldHeight - viewHeight
// (below zero for maps lower than the view). Where a view starts on a map
// that was just created or loaded.
inline void showTopLeft(MapViewState& view, const TileMap& map) {
    view.cameraX = 0;
    view.cameraY = map.worldHeight - view.viewHeight; // wraps below zero for low maps
}
