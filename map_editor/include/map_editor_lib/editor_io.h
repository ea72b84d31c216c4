#pragma once

#include "map_editor_lib/tool.h"

#include <cstdint>
#include <span>
#include <span>
#include <string>
#include <vector>

class ContentRoot;
class MapDrawing;
class Script;
class StampPicture;
class TextureOwner;
class TileMap;
struct MapViewState;

// The map editor's calls into the libraries, in one place: each loads with
// the map editor's loader options, writes the debug.txt lines the editor is
// known for from the notices it gets back, uploads what was decoded to the
// view that shows it, and hands back the reason the windows show the person.

struct IoOutcome {
    bool ok = true;
    std::string reason; // empty when ok
};

// Lines the map view draws over the cells (map_lines.h): the map's outer
// edge and the lines between cells. The palette view draws neither.
struct MapViewLines {
    bool edge = false;
    bool cells = false;
};

// What the map view draws over the map besides the cursor: a tool's preview
// (the cells it would change, each image at half opacity in place, a cell
// whose image is chosen as it is painted as a translucent white square),
// the selection's outline and, in the palette, the images of the brush
// outlined. A held stamp's preview may come composed instead (stamp, its
// top-left cell on stampOrigin; stamp_picture.h).
struct MapOverlay {
    std::span<const PreviewCell> preview;
    const StampPicture* stamp = nullptr;
    TileIndex stampOrigin;
    CellRect selection;
    std::span<const CellRect> marks;
};

// Clears to opaque black, draws the map's visible cells (with the view's
// drawing, MapDrawing: every cell, or zoomed far out its overview), the lines
// asked for, then the cursor rectangle in white. The view's context must be
// current and set up; owner is its texture owner. Animations step at tick;
// returns the tick of the next frame change (renderMap).
std::int64_t drawMapView(TileMap& map, const MapViewState& view, MapDrawing& drawing,
                         TextureOwner& owner, std::int32_t left, std::int32_t top,
                         std::int32_t right, std::int32_t bottom, std::int64_t tick,
                         MapViewLines lines = {}, const MapOverlay* overlay = nullptr);

// These run with the context of the view that shows map current; textures
// go to that view's owner, and a map created or loaded shows its top-left
// corner in view (showTopLeft, map_view_state.h). Files are found below root, and debug.txt is
// root's.
void createMap(TileMap& map, MapViewState& view, TextureOwner& textures, std::uint32_t columns,
               std::uint32_t rows);
// Keeps the cells of images that cannot be read (map.unreadableImages()).
// read, when given, gets the file's bytes.
IoOutcome loadMap(const ContentRoot& root, TileMap& map, MapViewState& view, TextureOwner& textures,
                  const char* name, std::vector<std::uint8_t>* read = nullptr);
// written, when given, gets the bytes written.
IoOutcome saveMap(const ContentRoot& root, TileMap& map, const char* name,
                  std::vector<std::uint8_t>* written = nullptr);
// Replaces map with the map file's bytes (a recovery snapshot's map), named
// name as if loaded from temf/<name>.
IoOutcome restoreMap(const ContentRoot& root, TileMap& map, MapViewState& view,
                     TextureOwner& textures, std::span<const std::uint8_t> file, const char* name);
bool selectBrush(const ContentRoot& root, TileMap& map, TextureOwner& textures,
                 const char* imageName, std::uint32_t layer);
bool listFolders(const ContentRoot& root, std::vector<std::string>& folders);
bool loadPalette(const ContentRoot& root, TileMap& palette, MapViewState& view,
                 TextureOwner& textures, const char* folderName);
// Empties the map and deletes its textures (the owning view's context current).
void unloadMap(TileMap& map, TextureOwner& textures);

bool loadTokens(const ContentRoot& root, Script& script, const char* path);
IoOutcome saveScript(const ContentRoot& root, Script& script, const char* name);
// On success the script's text is the loaded source, for the editor to show.
// Fails, leaving the script reset (no name, no blocks; the editor's text
// stays as it was), when the compiled file or its source cannot be loaded
// whole: a source that cannot be read or holds a zero byte included.
IoOutcome loadScript(const ContentRoot& root, Script& script, const char* name);
