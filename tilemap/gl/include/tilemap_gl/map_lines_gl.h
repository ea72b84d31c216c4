#pragma once

#include "tilemap/map_lines.h"

class TileMap;
struct MapViewState;

// Draws, as asked, cellLineRuns and then mapEdgeRuns over them, in the
// current GL context set up for the view. Leaves the projection and
// model-view as they were, texturing and blending off.
void drawMapLines(const TileMap& map, const MapViewState& view, bool edge, bool cellLines);
