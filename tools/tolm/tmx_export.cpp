// tolm map export-tmx: a map as a TMX map with one collection-of-images
// tileset whose tiles are the map's images, each written as a PNG file.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "byte_io.h"
#include "command_support.h"
#include "map_commands.h"
#include "map_loading.h"
#include "map_textures.h"
#include "offscreen_gl.h"
#include "png_file.h"
#include "tile_map.h"
#include "tmx_format.h"

namespace tolm {

namespace {

namespace fs = std::filesystem;

struct ExportTile {
    Image* image = nullptr; // the first layer's image of that name
    std::string name;       // engine name
    std::string source;     // PNG path relative to the TMX file, '/' separated
};

// The image's first frame at its frame size, drawn as the map view draws it
// but without blending, so that the PNG keeps the texture's alpha.
bool renderTileImage(OffscreenGl& gl, Image& image, PngPicture& picture, std::string& reason) {
    const float transparent[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (!gl.beginFrame(image.frameWidth, image.frameHeight, transparent, false, reason))
        return false;
    image.x = 0;
    image.y = 0;
    image.drawFrame(0);
    picture.width = image.frameWidth;
    picture.height = image.frameHeight;
    picture.channels = 4;
    picture.pixels = gl.readPixels();
    // Transparent pixels carry no colour (the texture has magenta there).
    for (std::size_t i = 0; i < picture.pixels.size(); i += 4)
        if (picture.pixels[i + 3] == 0)
            picture.pixels[i] = picture.pixels[i + 1] = picture.pixels[i + 2] = 0;
    return true;
}

std::string position(const TilePos& pos) {
    return std::to_string(pos.x) + "," + std::to_string(pos.y);
}

std::string property(const std::string& indent, const std::string& name, const std::string& value) {
    return indent + "<property name=\"" + xmlAttribute(name) + "\" value=\"" + xmlAttribute(value) +
           "\"/>\n";
}

// What an export has created so far; removed again unless the export
// completes, so that a failed export leaves no tile images behind. Files and
// folders that existed before are left alone.
class CreatedFiles {
public:
    CreatedFiles() = default;
    CreatedFiles(const CreatedFiles&) = delete;
    CreatedFiles& operator=(const CreatedFiles&) = delete;
    ~CreatedFiles() {
        if (kept_)
            return;
        std::error_code error;
        for (auto it = paths_.rbegin(); it != paths_.rend(); ++it)
            fs::remove(*it, error); // a folder only goes when empty
    }

    // Creates the folders up to folder, noting those that are new.
    void createFolders(const fs::path& folder) {
        std::vector<fs::path> missing;
        std::error_code error;
        for (fs::path p = folder; !p.empty() && !fs::exists(p, error); p = p.parent_path()) {
            missing.push_back(p);
            if (p == p.parent_path())
                break;
        }
        fs::create_directories(folder, error);
        paths_.insert(paths_.end(), missing.rbegin(), missing.rend());
    }
    // Notes file before it is written, when it is new.
    void noteFile(const fs::path& file) {
        std::error_code error;
        if (!fs::exists(fs::symlink_status(file, error)))
            paths_.push_back(file);
    }
    void keep() { kept_ = true; }

private:
    std::vector<fs::path> paths_;
    bool kept_ = false;
};

} // namespace

int mapExportTmx(const std::string& name, const std::string& output) {
    if (output == "-") {
        printError(output, "a TMX map goes with its tile images in a folder beside it: name a "
                           "file, not standard output");
        return kExitUsage;
    }
    OffscreenGl gl;
    std::string reason;
    if (!gl.create(reason)) {
        printError(output, "cannot draw the tile images: " + reason);
        return kExitBadInput;
    }
    TileMap map;
    const MapLoad loaded = loadMap(map, name);
    if (!loaded.loaded || !loaded.problems.empty())
        return kExitBadInput;
    TextureOwner textures;
    uploadTextures(map, textures, kMapEditorLoading);
    const std::string shown = mapShownName(name);
    if (map.width == 0 || map.height == 0) {
        printError(shown, "the map has no cells");
        return kExitBadInput;
    }
    if (outputIsAnInput(output, mapInputFiles(map, name)))
        return kExitBadInput;
    for (const char* text : {map.scriptName, map.musicName}) {
        if (!isPlainUtf8(text)) {
            printError(shown, std::string("the name \"") + text +
                                  "\" is not plain UTF-8 text and cannot be kept in a TMX map");
            return kExitBadInput;
        }
    }

    const fs::path outputPath(output);
    const std::string imageFolder = outputPath.stem().string() + "_images";
    const fs::path outputFolder =
        outputPath.parent_path().empty() ? fs::path(".") : outputPath.parent_path();

    // One tile per distinct image name in use, in the order of the layers'
    // lists (the order of their records in the map file).
    std::vector<ExportTile> tiles;
    std::unordered_map<std::string, std::uint32_t> tileOf;
    int result = kExitOk;
    for (ImageList& list : map.layerImages) {
        list.rewind();
        for (std::int32_t i = 0; i < list.count; ++i, list.next()) {
            Image& image = list.current->image;
            if (image.useCount <= 0 || tileOf.count(image.name) != 0)
                continue;
            if (!isPlainUtf8(image.name)) {
                printError(shown, std::string("the image name \"") + image.name +
                                      "\" is not plain UTF-8 text and cannot be kept in a TMX map");
                result = kExitBadInput;
                continue;
            }
            if (image.frameWidth == 0 || image.frameHeight == 0) {
                printError(shownName(image.name),
                           "its frame size " + std::to_string(image.frameWidth) + " x " +
                               std::to_string(image.frameHeight) +
                               " draws nothing and cannot be a TMX tile image");
                result = kExitBadInput;
                continue;
            }
            tileOf.emplace(image.name, static_cast<std::uint32_t>(tiles.size()));
            tiles.push_back(
                {&image, image.name, imageFolder + "/" + shownName(image.name) + ".png"});
        }
    }
    if (result != kExitOk)
        return result;

    std::uint32_t tileWidth = 0;
    std::uint32_t tileHeight = 0;
    CreatedFiles created;
    // A TMX map written to a device (/dev/null) goes nowhere: its tile images
    // are not made beside it (that would be a folder in /dev).
    std::error_code statusError;
    const fs::file_status outputStatus = fs::status(output, statusError);
    const bool toDevice = fs::is_character_file(outputStatus) || fs::is_block_file(outputStatus);
    for (const ExportTile& tile : tiles) {
        PngPicture picture;
        const fs::path path = outputFolder / tile.source;
        if (!toDevice) {
            created.createFolders(path.parent_path());
            created.noteFile(path);
            if (!renderTileImage(gl, *tile.image, picture, reason) ||
                !writePngFile(path.string(), picture, &reason)) {
                printError(path.string(), "cannot be written: " + reason);
                return kExitBadInput;
            }
        }
        tileWidth = std::max(tileWidth, tile.image->frameWidth);
        tileHeight = std::max(tileHeight, tile.image->frameHeight);
    }

    const std::string w = std::to_string(map.width);
    const std::string h = std::to_string(map.height);
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    xml += std::string("<map version=\"") + kTmxFormatVersion + "\" tiledversion=\"" +
           kTmxEditorVersion + "\" orientation=\"orthogonal\" renderorder=\"right-down\" width=\"" +
           w + "\" height=\"" + h +
           "\" tilewidth=\"32\" tileheight=\"32\" infinite=\"0\" nextlayerid=\"" +
           std::to_string(kLayerCount + 1) + "\" nextobjectid=\"1\">\n";
    // Properties in name order, as the editor writes them.
    xml += " <properties>\n";
    xml += property("  ", kMusicProperty, map.musicName);
    for (std::size_t i = 0; i < kStartCount; ++i)
        xml +=
            property("  ", kPlayerStartProperty + std::to_string(i), position(map.playerStarts[i]));
    for (std::size_t i = 0; i < kPortalCount; ++i)
        xml += property("  ", kPortalProperty + std::to_string(i), position(map.portals[i]));
    xml += property("  ", kScriptProperty, map.scriptName);
    xml += " </properties>\n";
    if (!tiles.empty()) {
        xml += std::string(" <tileset firstgid=\"1\" name=\"") + kTmxTilesetName +
               "\" tilewidth=\"" + std::to_string(tileWidth) + "\" tileheight=\"" +
               std::to_string(tileHeight) + "\" tilecount=\"" + std::to_string(tiles.size()) +
               "\" columns=\"0\">\n";
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            const ExportTile& tile = tiles[i];
            xml += "  <tile id=\"" + std::to_string(i) + "\">\n";
            xml += "   <properties>\n";
            xml += property("    ", kEngineImageProperty, tile.name);
            xml += "   </properties>\n";
            xml += "   <image width=\"" + std::to_string(tile.image->frameWidth) + "\" height=\"" +
                   std::to_string(tile.image->frameHeight) + "\" source=\"" +
                   xmlAttribute(tile.source) + "\"/>\n";
            xml += "  </tile>\n";
        }
        xml += " </tileset>\n";
    }
    for (std::uint32_t layer = 0; layer < kLayerCount; ++layer) {
        xml += " <layer id=\"" + std::to_string(layer + 1) + "\" name=\"" + tmxLayerName(layer) +
               "\" width=\"" + w + "\" height=\"" + h + "\">\n";
        xml += "  <data encoding=\"csv\">\n";
        for (std::uint32_t row = 0; row < map.height; ++row) {
            for (std::uint32_t column = 0; column < map.width; ++column) {
                const Image* image = map.cell(layer, column, row);
                std::uint32_t gid = 0;
                if (image != nullptr && image != &map.nullBrush &&
                    std::strcmp(image->name, kNullBrushName) != 0)
                    gid = tileOf.at(image->name) + 1;
                xml += std::to_string(gid);
                if (column + 1 < map.width || row + 1 < map.height)
                    xml += ',';
            }
            xml += '\n';
        }
        xml += "</data>\n";
        xml += " </layer>\n";
    }
    xml += "</map>\n";

    const std::vector<std::uint8_t> bytes(xml.begin(), xml.end());
    if (!writeFileAtomically(output, bytes, &reason)) {
        printError(output, "cannot be written: " + reason);
        return kExitBadInput;
    }
    created.keep();
    map.unload();
    return kExitOk;
}

} // namespace tolm
