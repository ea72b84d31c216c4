// tolm map import-tmx: a TMX map read into a TileMap and saved with
// TileMap::save. Only what a map file can hold exactly is accepted; every
// other feature is refused with its reason.

#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <tuple>
#include <vector>

#include "foundation/byte_io.h"
#include "tolm_commands/command_support.h"
#include "foundation/content_root.h"
#include "tolm_commands/map_commands.h"
#include "tolm_commands/map_loading.h"
#include "tolm_commands/progress.h"
#include "tilemap/tile_map.h"
#include "formats/tmx_map.h"
#include "formats/tmx_reader.h"

namespace tolm {

namespace {

namespace fs = std::filesystem;

// The report made right after parsing stops at this many without a summary; the final report adds
// one line counting the rest.
constexpr std::size_t kMaxRefusalsShown = 50;
// Flip and rotation bits of a global tile id.
constexpr std::uint32_t kFlipBits = 0xf0000000u;

// Collects the reasons for refusing the file, each with its subject.
struct Refusals {
    // readTmxMap appends straight into entries, so refusals found while parsing and those found
    // later share one list and one report.
    std::vector<TmxRefusal> entries;
    void add(const std::string& subject, const std::string& reason) {
        entries.push_back({subject, reason});
    }
    bool empty() const { return entries.empty(); }
};

// The engine image a tile names by its property (the last one of that name).
std::optional<std::string> engineImageOf(const TmxTile& tile) {
    // Each matching property overwrites name, so of two "engine image" properties the later one
    // wins; nullopt when there is none.
    std::optional<std::string> name;
    for (const TmxProperty& property : tile.properties)
        if (property.name == kEngineImageProperty)
            name = property.value;
    return name;
}

// The engine name of an image below the content root's teif folder, or the
// reason it cannot be one.
bool engineNameOf(const ContentRoot& root, const fs::path& imagePath, std::string& name,
                  std::string& reason) {
    // weakly_canonical resolves the existing part of each path through its symbolic links, so a
    // link inside teif that points elsewhere gives a relative path beginning with "..".
    std::error_code error;
    const fs::path teif = fs::weakly_canonical(fs::path(root.directory()) / "teif", error);
    const fs::path image = fs::weakly_canonical(imagePath, error);
    const fs::path relative = image.lexically_relative(teif);
    // relative is empty when the two paths share no base and begins with ".." when the image lies
    // above teif; /r/teif/forest/a.bmp against /r/teif gives forest/a.bmp.
    if (error || relative.empty() || *relative.begin() == ".." || relative.is_absolute()) {
        reason = "its image " + imagePath.string() + " lies outside the content root's teif folder";
        return false;
    }
    // Joined with backslashes, the form the map file stores: forest/a.bmp becomes
    // teif\forest\a.bmp.
    name = "teif";
    for (const fs::path& part : relative) {
        name += '\\';
        name += part.string();
    }
    return true;
}

// A name the map file can hold: inside teif, readable as an engine image.
bool checkEngineName(const ContentRoot& root, std::string& name, std::string& reason) {
    // Slashes written by a TMX editor become backslashes first, so the prefix test and the map
    // file see one separator.
    for (char& c : name)
        if (c == '/')
            c = '\\';
    // rfind at position 0 is a prefix test; the name must start with exactly teif\, case included.
    if (!isSafeRelativeName(name.c_str()) || name.rfind("teif\\", 0) != 0) {
        reason = "its engine image \"" + name + "\" lies outside the content root's teif folder";
        return false;
    }
    if (name.size() >= kPathSize) {
        reason = "its engine image name is longer than 259 characters";
        return false;
    }
    // The property is held to what a tile's image source is held to: it must
    // not reach out of teif through a symbolic link.
    std::string resolved;
    // The resolved name is discarded; the call only checks that the path still lies in teif once
    // its links are followed, and its reason is replaced with one naming the link.
    if (!engineNameOf(root, root.path(name.c_str()), resolved, reason)) {
        reason = "its engine image \"" + name +
                 "\" leads outside the content root's teif folder through a symbolic link";
        return false;
    }
    // The extension runs from the first dot of the file name part, so a.b.bmp gives .b.bmp and is
    // refused; the comparison is case-sensitive.
    const char* dot = std::strchr(fileNamePart(name.c_str()), '.');
    const std::string extension = dot == nullptr ? "" : dot;
    if (extension != ".bmp" && extension != ".teif") {
        reason = "its image " + shownName(name) + " is not a .bmp or .teif file";
        return false;
    }
    return true;
}

// Exactly two list items, each accepted by parseTmxNumber up to 255: "3,7" sets x 3 and y 7, while
// "3,256" or "3" return false and leave position unchanged.
bool parsePosition(const std::string& value, TilePos& position) {
    const std::vector<std::string> parts = splitList(value);
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    if (parts.size() != 2 || !parseTmxNumber(parts[0], 255, x) || !parseTmxNumber(parts[1], 255, y))
        return false;
    position.x = static_cast<std::uint8_t>(x);
    position.y = static_cast<std::uint8_t>(y);
    return true;
}

// The map's settings from the map properties.
void applyProperties(const std::vector<TmxProperty>& properties, TileMap& map,
                     const std::string& file, Refusals& refusals) {
    // Properties apply in file order, so for a repeated script or music name the last accepted
    // value is the one kept.
    for (const auto& [name, value] : properties) {
        if (name == kScriptProperty || name == kMusicProperty) {
            // The map file keeps each name behind a length byte.
            if (value.size() > 255 || value.find('\0') != std::string::npos)
                refusals.add(file, "the map property " + name + " is longer than 255 bytes");
            else
                copyName(name == kScriptProperty ? map.scriptName : map.musicName, kPathSize,
                         value.c_str());
            continue;
        }
        bool known = false;
        // A small table of prefix, target array and count; positions is a pointer into the map's
        // own array, so parsePosition writes the map directly.
        for (const auto& [prefix, positions, count] :
             {std::tuple{std::string(kPlayerStartProperty), map.playerStarts, kStartCount},
              std::tuple{std::string(kPortalProperty), map.portals, kPortalCount}}) {
            for (std::size_t i = 0; i < count; ++i) {
                // The wanted name is prefix plus index, so "portal3" sets index 3, while
                // "portal03" matches no index and only draws the warning.
                if (name != prefix + std::to_string(i))
                    continue;
                known = true;
                if (!parsePosition(value, positions[i]))
                    refusals.add(file, "the map property " + name + " is \"" + value +
                                           "\", not a position x,y with each from 0 to 255");
            }
        }
        // An unknown property is warned about but does not refuse the file.
        if (!known)
            printWarning(file,
                         "the map property \"" + name + "\" is not a map setting and is ignored");
    }
}

} // namespace

// Stops when the TMX file being read is the very map file the import would write.
int mapImportTmx(const ContentRoot& root, const std::string& input, const std::string& name) {
    if (outputIsAnInput(root.path(("temf\\" + name).c_str()), {input}))
        return kExitBadInput;
    std::string reason;
    // At most kMaxTmxFileBytes are read; on failure, whether the file exists decides which message
    // is shown.
    const auto bytes = readWholeFile(input, kMaxTmxFileBytes, &reason);
    if (!bytes) {
        std::error_code error;
        printError(input, std::filesystem::exists(input, error) ? "cannot be read: " + reason
                                                                : "no such file");
        return kExitBadInput;
    }
    return importTmx(root, *bytes, input, name);
}

// The option targets are held by shared pointers because the lambdas outlive this function; the
// first lambda checks the bare name before the second runs the import.
void registerMapImportTmxCommand(CLI::App& map, Commands& commands) {
    auto input = std::make_shared<std::string>();
    auto name = std::make_shared<std::string>();
    CLI::App* command = map.add_subcommand(
        "import-tmx",
        "Read a TMX map and save it as a map file; refuses what a map file cannot hold exactly");
    command->add_option("IN", *input, "The .tmx file to read")->required();
    command->add_option("NAME", *name, "The map's file name in temf")->required();
    commands.push_back(
        {command, [name] { return checkBareName(*name, "temf"); },
         [input, name](const ContentRoot& root) { return mapImportTmx(root, *input, *name); }});
}

int importTmx(const ContentRoot& root, std::span<const std::uint8_t> bytes,
              const std::string& input, const std::string& name) {
    Refusals refusals;
    TmxMap tmx;
    const bool parsed = readTmxMap(bytes, input, tmx, refusals.entries);
    // More layers than a map holds are refused; fewer are accepted, and the layers beyond them get
    // no cells set here.
    if (parsed && tmx.layers.size() > kLayerCount)
        refusals.add(input, std::to_string(tmx.layers.size()) + " tile layers; a map holds three");
    // Parse refusals stop the import here, before a map is built from a TileMap description that
    // may be incomplete.
    if (!refusals.empty() || !parsed) {
        for (std::size_t i = 0; i < refusals.entries.size() && i < kMaxRefusalsShown; ++i)
            printError(refusals.entries[i].subject, refusals.entries[i].reason);
        return kExitBadInput;
    }

    TileMap map;
    map.create(static_cast<std::uint32_t>(tmx.width), static_cast<std::uint32_t>(tmx.height));
    // Property refusals join the list and are reported with those from the layers, so one run
    // shows every problem.
    applyProperties(tmx.properties, map, input, refusals);

    // Each used tile's image, per layer: resolved once, loaded into the layer's list.
    std::map<std::pair<std::uint32_t, std::uint32_t>, Image*> imageOf; // (layer, gid)
    std::map<std::uint32_t, std::string> refusedGid;                   // gid -> reason
    const std::uint64_t cells = tmx.width * tmx.height;
    // The progress total covers every cell of every layer; the loop reports every 1024 cells.
    Progress progress("importing", tmx.layers.size() * cells);
    for (std::uint32_t layer = 0; layer < tmx.layers.size(); ++layer) {
        const TmxLayer& data = tmx.layers[layer];
        const std::string where = "layer \"" + data.name + "\"";
        // A layer of another size, or with the wrong number of tile ids, is refused whole and the
        // loop goes on, so every such layer is reported.
        if (data.width != tmx.width || data.height != tmx.height) {
            refusals.add(input, where + ": " + std::to_string(data.width) + " x " +
                                    std::to_string(data.height) + " cells in a map of " +
                                    std::to_string(tmx.width) + " x " + std::to_string(tmx.height));
            continue;
        }
        if (data.gids.size() != cells) {
            refusals.add(input, where + ": " + (data.gids.size() > cells ? "more" : "fewer") +
                                    " tile numbers than its " + std::to_string(cells) + " cells");
            continue;
        }
        // Counts flipped cells so that only the first one of each layer is reported, with its
        // position.
        std::uint64_t flipped = 0;
        for (std::uint64_t i = 0; i < cells; ++i) {
            if (i % 1024 == 0)
                progress.update(layer * cells + i);
            const std::uint32_t gid = data.gids[i];
            if (gid == 0)
                continue;
            // Tile ids are row-major: with width 10, i 23 is column 3, row 2.
            const auto column = static_cast<std::uint32_t>(i % tmx.width);
            const auto row = static_cast<std::uint32_t>(i / tmx.width);
            if ((gid & kFlipBits) != 0) {
                if (flipped++ == 0)
                    refusals.add(input, where + ": cell (" + std::to_string(column) + ", " +
                                            std::to_string(row) +
                                            ") holds a flipped or rotated tile; a map cell shows "
                                            "its image as it is");
                continue;
            }
            // imageOf is keyed by layer because selectBrushImage loads into that layer's list;
            // refusedGid is keyed by id alone, so a bad tile is reported once however many layers
            // use it.
            auto known = imageOf.find({layer, gid});
            if (known == imageOf.end()) {
                Image* image = nullptr;
                if (refusedGid.count(gid) == 0) {
                    std::string why;
                    // The tileset with the largest first id not above gid.
                    const TmxTileset* tileset = nullptr;
                    // With first ids 1 and 100, id 150 goes to the second tileset as its tile 50;
                    // id 0 was skipped above.
                    for (const TmxTileset& candidate : tmx.tilesets)
                        if (candidate.firstGid <= gid &&
                            (tileset == nullptr || candidate.firstGid > tileset->firstGid))
                            tileset = &candidate;
                    const TmxTile* tile = nullptr;
                    if (tileset != nullptr && tileset->tiles.count(gid - tileset->firstGid) != 0)
                        tile = &tileset->tiles.at(gid - tileset->firstGid);
                    std::string engineName;
                    // The checks run in order, and the first that fails gives the reason.
                    if (tileset == nullptr || !tileset->readable) {
                        why = tileset == nullptr ? "it names no tileset"
                                                 : "its tileset cannot be read";
                    } else if (tileset->cutFromPicture) {
                        why =
                            "its " + tileset->label +
                            " is cut from one picture; only collections of images can be imported";
                    } else if (tileset->offset) {
                        why = "its " + tileset->label + " draws its tiles with an offset";
                    } else if (tile == nullptr || (!tile->hasImage && !engineImageOf(*tile))) {
                        // The engine image property alone is enough: it names the file.
                        why = "it names no tile image of " + tileset->label;
                    } else if (tile->animated) {
                        why = "its tile is animated; an engine image animates by its own frames";
                    } else if (const auto named = engineImageOf(*tile)) {
                        engineName = *named;
                        checkEngineName(root, engineName, why);
                    } else if (engineNameOf(root, tileset->baseFolder / fs::path(tile->source),
                                            engineName, why)) {
                        checkEngineName(root, engineName, why);
                    }
                    if (why.empty()) {
                        // A successful selection loads the image into the layer's list and leaves
                        // it in map.brushImage.
                        const Result selected = map.selectBrushImage(root, engineName.c_str(),
                                                                     layer, kMapEditorLoading);
                        if (selected) {
                            image = map.brushImage;
                        } else {
                            why = "its image " + shownName(engineName) + " " +
                                  unreadableText(root.path(engineName.c_str()), selected);
                        }
                    }
                    if (image == nullptr) {
                        refusedGid[gid] = why;
                        refusals.add(input, "tile " + std::to_string(gid) + ": " + why);
                    }
                }
                // A refused tile is cached as nullptr too, so its later cells skip the lookup and
                // stay empty.
                known = imageOf.emplace(std::pair{layer, gid}, image).first;
            }
            if (known->second != nullptr)
                map.setCell(layer, column, row, known->second);
        }
    }
    if (!refusals.empty()) {
        for (std::size_t i = 0; i < refusals.entries.size() && i < kMaxRefusalsShown; ++i)
            printError(refusals.entries[i].subject, refusals.entries[i].reason);
        if (refusals.entries.size() > kMaxRefusalsShown)
            printError(input, std::to_string(refusals.entries.size() - kMaxRefusalsShown) +
                                  " more reasons not shown");
        return kExitBadInput;
    }

    // A content root without its temf folder gets one.
    std::error_code error;
    // The error is not checked: an existing folder is fine, and any other failure shows up when
    // saving.
    std::filesystem::create_directory(root.path("temf"), error);
    // An empty reason from save is reported as an unknown reason.
    if (const Result saved = map.save(root, name.c_str()); !saved) {
        printError(mapShownName(name),
                   "cannot be written: " +
                       (saved.reason().empty() ? std::string("unknown reason") : saved.reason()));
        return kExitBadInput;
    }
    map.unload();
    return kExitOk;
}

} // namespace tolm
