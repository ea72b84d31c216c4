#pragma once

#include <cstdint>
#include <string>

// What the TMX export writes and the import reads back: the format version
// whose output the export matches attribute for attribute, and the names of
// the map properties and tile property that carry what a TMX map has no
// place for.

namespace tolm {

// The export writes exactly what the leading TMX editor of this version
// writes when it saves the same map, so that a round trip through it changes
// nothing.
constexpr const char* kTmxFormatVersion = "1.8";
constexpr const char* kTmxEditorVersion = "1.8.2";

// The one tileset of an export: a collection of images, one tile per image.
constexpr const char* kTmxTilesetName = "images";
// Tile property naming the engine image a tile stands for (teif\forest\3_7.bmp).
constexpr const char* kEngineImageProperty = "engine image";

// Map properties holding the map's settings. Positions are "x,y" (0 to 255).
constexpr const char* kScriptProperty = "scriptName";
constexpr const char* kMusicProperty = "musicName";
constexpr const char* kPlayerStartProperty = "playerStart"; // + 0 to 7
constexpr const char* kPortalProperty = "portal";           // + 0 to 7

// Tile layer names of an export, layer 0 to 2 (the import goes by order).
std::string tmxLayerName(std::uint32_t layer);

// text is valid UTF-8 without control characters (what a TMX attribute can
// hold and give back unchanged).
bool isPlainUtf8(const std::string& text);

// text escaped for a double-quoted XML attribute as the editor escapes it.
std::string xmlAttribute(const std::string& text);

} // namespace tolm
