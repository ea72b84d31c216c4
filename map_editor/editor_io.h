#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Script;
class TileMap;

// The map editor's calls into the libraries, in one place: each writes the
// debug.txt lines the editor is known for and hands back what the windows
// need to tell the person.

struct IoOutcome {
    bool ok = true;
    std::string reason; // empty when ok
};

// Sets the view's fixed-function state for a client area: viewport, the
// orthographic projection of the base extent (scaled along the longer side),
// identity model-view. The view's context must be current.
void setUpViewGl(std::uint32_t clientWidth, std::uint32_t clientHeight, std::uint32_t baseWidth,
                 std::uint32_t baseHeight);
// Clears to opaque black, draws the map's visible cells, then the cursor
// rectangle in white. The view's context must be current and set up.
void drawMapView(TileMap& map, std::int32_t left, std::int32_t top, std::int32_t right,
                 std::int32_t bottom);

// The textures a loader made for a map belong to the view whose context is
// current; these run with that context current.
void createMap(TileMap& map, std::uint32_t columns, std::uint32_t rows);
IoOutcome loadMap(TileMap& map, const char* name);
IoOutcome saveMap(TileMap& map, const char* name);
bool selectBrush(TileMap& map, const char* imageName, std::uint32_t layer);
bool listFolders(std::vector<std::string>& folders);
bool loadPalette(TileMap& palette, const char* folderName);
void unloadMap(TileMap& map);

bool loadTokens(Script& script, const char* path);
IoOutcome saveScript(Script& script, const char* name);
IoOutcome loadScript(Script& script, const char* name);
