#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

// A TMX map as the engine exchanges it with TMX editors: the records the TMX
// reader fills and the TMX writer writes, the format version the writer
// matches, and the names of the map properties and the tile property that
// carry what a TMX map has no place for.

// The writer writes exactly what the leading TMX editor of this version
// writes when it saves the same map, so that a round trip through it changes
// nothing.
constexpr const char* kTmxFormatVersion = "1.8";
constexpr const char* kTmxEditorVersion = "1.8.2";

// The one tileset of an exported map: a collection of images, one tile per
// image.
constexpr const char* kTmxTilesetName = "images";
// Tile property naming the engine image a tile stands for (teif\forest\3_7.bmp).
constexpr const char* kEngineImageProperty = "engine image";

// Map properties holding the map's settings. Positions are "x,y" (0 to 255).
constexpr const char* kScriptProperty = "scriptName";
constexpr const char* kMusicProperty = "musicName";
constexpr const char* kPlayerStartProperty = "playerStart"; // + 0 to 7
constexpr const char* kPortalProperty = "portal";           // + 0 to 7

struct TmxProperty {
    std::string name;
    std::string value;
};

struct TmxTile {
    bool hasImage = false;
    std::string source; // as written: relative to the tileset's file
    std::uint32_t imageWidth = 0;
    std::uint32_t imageHeight = 0;
    std::vector<TmxProperty> properties;
    bool animated = false; // read only: the tile has an animation
};

struct TmxTileset {
    std::uint32_t firstGid = 0;
    std::string name;
    std::uint32_t tileWidth = 0; // the largest tile image
    std::uint32_t tileHeight = 0;
    std::map<std::uint32_t, TmxTile> tiles; // by tile id
    // What the reader notes for the tilesets it cannot take.
    std::string label;                // for messages: tileset "name", or tileset <file>
    std::filesystem::path baseFolder; // image sources are relative to it
    std::filesystem::path file;       // an external tileset's file; empty for one in the map
    bool cutFromPicture = false;      // one picture cut into tiles
    bool offset = false;              // tiles drawn with an offset
    bool readable = true;             // an external tileset that could be read
};

struct TmxLayer {
    std::string name;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool dataRead = false;
    std::vector<std::uint32_t> gids; // row by row, top row first; 0 is an empty cell
};

// An orthogonal, finite map of tile layers.
struct TmxMap {
    std::uint64_t width = 0; // cells
    std::uint64_t height = 0;
    std::uint64_t tileWidth = 0; // pixels
    std::uint64_t tileHeight = 0;
    std::vector<TmxProperty> properties;
    std::vector<TmxTileset> tilesets;
    std::vector<TmxLayer> layers;
};

// Tile layer names of an exported map, layer 0 to 2 (the import goes by order).
std::string tmxLayerName(std::uint32_t layer);

// text is valid UTF-8 without control characters (what a TMX attribute can
// hold and give back unchanged).
bool isPlainUtf8(const std::string& text);

// A whole number as TMX files write them: decimal digits only, at most limit.
bool parseTmxNumber(const std::string& text, std::uint64_t limit, std::uint64_t& value);
