// tolm map export-tmx: a map as a TMX map with one collection-of-images
// tileset whose tiles are the map's images, each written as a PNG file.

#include <CLI/CLI.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "foundation/byte_io.h"
#include "tolm_commands/command_support.h"
#include "tolm_commands/map_commands.h"
#include "tolm_commands/map_loading.h"
#include "tilemap/map_raster.h"
#include "tilemap_gl/map_textures.h"
#include "tolm_commands/offscreen_gl.h"
#include "tolm_commands/png_file.h"
#include "tolm_commands/progress.h"
#include "tilemap/tile_map.h"
#include "formats/tmx_map.h"
#include "formats/tmx_writer.h"
#include "foundation_gl/image_draw.h"

namespace tolm {

namespace {

namespace fs = std::filesystem;

struct ExportTile {
    Image* image = nullptr; // the record of that name holding the pixels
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
    drawImageFrame(image, 0);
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

// The same picture taken straight from the decoded pixels where that gives
// exactly what drawing gives (map_raster.h: a bitmap's whole picture, a
// .teif frame on texel edges at its frame size, mirrored, magnified or
// repeated frames): each pixel the texel its centre samples. False when it
// does not.
bool copyTileImage(const Image& image, PngPicture& picture) {
    if (image.pixels == nullptr || image.frameWidth == 0 || image.frameHeight == 0)
        return false;
    const FrameSamples samples = frameSamples(image, 0);
    if (!samples.exact)
        return false;
    picture.width = image.frameWidth;
    picture.height = image.frameHeight;
    picture.channels = 4;
    picture.pixels.resize(std::size_t(picture.width) * picture.height * 4);
    for (std::uint32_t row = 0; row < picture.height; ++row) {
        // Pixels are BGRA bottom row first; the picture RGBA top row first.
        const std::uint8_t* texels =
            image.pixels +
            std::size_t(samples.rows[picture.height - 1 - row]) * image.pixelWidth * 4;
        std::uint8_t* out = picture.pixels.data() + std::size_t(row) * picture.width * 4;
        for (std::uint32_t x = 0; x < picture.width; ++x, out += 4) {
            const std::uint8_t* in = texels + std::size_t(samples.columns[x]) * 4;
            const bool transparent = in[3] == 0; // carries no colour, as drawn
            out[0] = transparent ? 0 : in[2];
            out[1] = transparent ? 0 : in[1];
            out[2] = transparent ? 0 : in[0];
            out[3] = in[3];
        }
    }
    return true;
}

std::string position(const TilePos& pos) {
    return std::to_string(pos.x) + "," + std::to_string(pos.y);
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

int mapExportTmx(const ContentRoot& root, const std::string& name, const std::string& output,
                 Dependencies* made) {
    if (output == "-") {
        printError(output, "a TMX map goes with its tile images in a folder beside it: name a "
                           "file, not standard output");
        return kExitUsage;
    }
    // The map editor's loading with the pixels kept: most tile images are
    // copied from them; a GL context is made only for those that must be drawn.
    LoaderOptions options = kMapEditorLoading;
    options.keepPixels = true;
    options.pixelsOncePerFile = true; // a tile is made from the first record of each file
    std::string reason;
    TileMap map;
    const MapLoad loaded = loadMap(root, map, name, options);
    if (!loaded.loaded || !loaded.problems.empty())
        return kExitBadInput;
    std::unique_ptr<OffscreenGl> gl;
    std::unique_ptr<TextureOwner> textures;
    const std::string shown = mapShownName(name);
    if (map.width == 0 || map.height == 0) {
        printError(shown, "the map has no cells");
        return kExitBadInput;
    }
    const std::vector<std::string> inputs = mapInputFiles(root, map, name);
    if (outputIsAnInput(output, inputs))
        return kExitBadInput;
    if (made != nullptr)
        *made = {{output}, inputs};
    for (const char* text : {map.scriptName, map.musicName}) {
        if (!isPlainUtf8(text)) {
            printError(shown, std::string("the name \"") + text +
                                  "\" is not plain UTF-8 text and cannot be kept in a TMX map");
            return kExitBadInput;
        }
    }

    const fs::path outputPath(output);
    const std::string imageFolder = outputPath.stem().string() + "_images";
    // The map names its tile images by paths in this folder.
    if (!isPlainUtf8(imageFolder)) {
        printError(output, "its name is not plain UTF-8 text, which the TMX map's paths of its "
                           "tile images cannot hold");
        return kExitBadInput;
    }
    const fs::path outputFolder =
        outputPath.parent_path().empty() ? fs::path(".") : outputPath.parent_path();

    const std::unordered_map<std::string, Image*> holders = pixelHolders(map);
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
            const auto holder = holders.find(image.name);
            tiles.push_back({holder != holders.end() ? holder->second : &image, image.name,
                             imageFolder + "/" + shownName(image.name) + ".png"});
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
        tileWidth = std::max(tileWidth, tile.image->frameWidth);
        tileHeight = std::max(tileHeight, tile.image->frameHeight);
        if (!toDevice) {
            const fs::path path = outputFolder / tile.source;
            created.createFolders(path.parent_path());
            created.noteFile(path);
        }
    }
    // The tile pictures are made a batch at a time on this thread (copied
    // from the pixels, or drawn with the GL context, which lives here); the
    // batch is then encoded and written on every core. A tile file that
    // already holds exactly the bytes to write is left alone.
    constexpr std::size_t kBatch = 256;
    const std::size_t workers = std::max(1u, std::thread::hardware_concurrency());
    Progress progress("exporting", tiles.size());
    for (std::size_t first = 0; !toDevice && first < tiles.size(); first += kBatch) {
        progress.update(first);
        const std::size_t count = std::min(kBatch, tiles.size() - first);
        std::vector<PngPicture> pictures(count);
        for (std::size_t i = 0; i < count; ++i) {
            const ExportTile& tile = tiles[first + i];
            if (copyTileImage(*tile.image, pictures[i]))
                continue;
            if (!gl) {
                gl = std::make_unique<OffscreenGl>();
                if (!gl->create(reason)) {
                    printError(output, "cannot draw the tile images: " + reason);
                    return kExitBadInput;
                }
                textures = std::make_unique<TextureOwner>();
                uploadTextures(map, *textures, options);
            }
            if (!renderTileImage(*gl, *tile.image, pictures[i], reason)) {
                printError((outputFolder / tile.source).string(), "cannot be written: " + reason);
                return kExitBadInput;
            }
        }
        std::vector<std::string> failures(count);
        std::atomic<std::size_t> next{0};
        auto work = [&]() {
            for (std::size_t i = next++; i < count; i = next++) {
                const std::string path = (outputFolder / tiles[first + i].source).string();
                std::vector<std::uint8_t> bytes;
                std::string why;
                if (!encodePng(pictures[i], bytes, &why)) {
                    failures[i] = why.empty() ? "cannot encode" : why;
                    continue;
                }
                const auto existing = readWholeFile(path, bytes.size() + 1, nullptr);
                if (existing && *existing == bytes)
                    continue;
                if (!writeFileAtomically(path, bytes, &why))
                    failures[i] = why.empty() ? "write error" : why;
            }
        };
        std::vector<std::thread> threads;
        for (std::size_t t = 1; t < std::min(workers, count); ++t)
            threads.emplace_back(work);
        work();
        for (std::thread& thread : threads)
            thread.join();
        for (std::size_t i = 0; i < count; ++i)
            if (!failures[i].empty()) {
                printError((outputFolder / tiles[first + i].source).string(),
                           "cannot be written: " + failures[i]);
                return kExitBadInput;
            }
    }
    progress.done();

    TmxMap tmx;
    tmx.width = map.width;
    tmx.height = map.height;
    tmx.tileWidth = kTileSize;
    tmx.tileHeight = kTileSize;
    tmx.properties.push_back({kMusicProperty, map.musicName});
    for (std::size_t i = 0; i < kStartCount; ++i)
        tmx.properties.push_back(
            {kPlayerStartProperty + std::to_string(i), position(map.playerStarts[i])});
    for (std::size_t i = 0; i < kPortalCount; ++i)
        tmx.properties.push_back({kPortalProperty + std::to_string(i), position(map.portals[i])});
    tmx.properties.push_back({kScriptProperty, map.scriptName});
    if (!tiles.empty()) {
        TmxTileset& tileset = tmx.tilesets.emplace_back();
        tileset.firstGid = 1;
        tileset.name = kTmxTilesetName;
        tileset.tileWidth = tileWidth;
        tileset.tileHeight = tileHeight;
        for (std::uint32_t i = 0; i < tiles.size(); ++i) {
            TmxTile& tile = tileset.tiles[i];
            tile.properties.push_back({kEngineImageProperty, tiles[i].name});
            tile.hasImage = true;
            tile.imageWidth = tiles[i].image->frameWidth;
            tile.imageHeight = tiles[i].image->frameHeight;
            tile.source = tiles[i].source;
        }
    }
    for (std::uint32_t layer = 0; layer < kLayerCount; ++layer) {
        TmxLayer& data = tmx.layers.emplace_back();
        data.name = tmxLayerName(layer);
        data.width = map.width;
        data.height = map.height;
        data.gids.reserve(std::size_t(map.width) * map.height);
        for (std::uint32_t row = 0; row < map.height; ++row) {
            for (std::uint32_t column = 0; column < map.width; ++column) {
                const Image* image = map.cell(layer, column, row);
                std::uint32_t gid = 0;
                if (image != nullptr && image != &map.nullBrush &&
                    std::strcmp(image->name, kNullBrushName) != 0)
                    gid = tileOf.at(image->name) + 1;
                data.gids.push_back(gid);
            }
        }
    }

    const std::vector<std::uint8_t> bytes = writeTmxMap(tmx);
    if (!writeOutputFile(output, bytes, &reason)) {
        printError(output, "cannot be written: " + reason);
        return kExitBadInput;
    }
    created.keep();
    map.unload();
    return kExitOk;
}

void registerMapExportTmxCommand(CLI::App& map, Commands& commands) {
    auto name = std::make_shared<std::string>();
    auto output = std::make_shared<std::string>();
    CLI::App* command = map.add_subcommand(
        "export-tmx", "Write the map as a TMX map (orthogonal, 32 x 32 tiles, three CSV tile "
                      "layers, one collection "
                      "of images tileset), with every image as a PNG file beside it");
    command->add_option("NAME", *name, "The map's file name in temf")->required();
    command->add_option("OUT", *output, "The .tmx file to write")->required();
    auto depfile = std::make_shared<std::optional<std::string>>();
    addDepfileOption(*command, *depfile);
    commands.push_back({command, [name] { return checkBareName(*name, "temf"); },
                        [name, output, depfile](const ContentRoot& root) {
                            Dependencies made;
                            return finishWithDepfile(mapExportTmx(root, *name, *output, &made),
                                                     *depfile, made);
                        }});
}

} // namespace tolm
