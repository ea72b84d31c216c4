#include "map_editor_lib/editor_io.h"

#include <GL/gl.h>

#include "foundation/image.h"
#include "foundation/image_files.h"
#include "tilemap/image_folders.h"
#include "tilemap/map_file.h"
#include "tilemap_gl/map_lines_gl.h"
#include "tilemap_gl/map_textures.h"
#include "foundation/notices.h"
#include "script/script.h"
#include "foundation_gl/textures.h"
#include "tilemap/tile_map.h"
#include "foundation/utilities.h"
#include "foundation_gl/view_state.h"
#include "foundation_gl/image_draw.h"

namespace {

IoOutcome outcomeOf(const Result& result, const Notices& notices) {
    logNotices(notices);
    if (result.ok())
        return {};
    return {false, result.reason().empty() ? std::string("unknown reason") : result.reason()};
}

// path without the start directory in front ("tesf/a.txt").
std::string pathBelowStartDirectory(const std::string& path) {
    const std::string start = std::string(startDirectory) + "/";
    return path.rfind(start, 0) == 0 ? path.substr(start.size()) : path;
}

} // namespace

std::int64_t drawMapView(TileMap& map, std::int32_t left, std::int32_t top, std::int32_t right,
                         std::int32_t bottom, std::int64_t tick,
                         MapViewLines lines) {
    std::int64_t next = kNoFrameChange;
    drawViewPass([&] { next = renderMap(map, tick); },
                 [&] {
                     drawMapLines(map, lines.edge, lines.cells);
                     glColor4f(1, 1, 1, 1);
                     drawOutline(left, bottom, right, top);
                 });
    return next;
}

void createMap(TileMap& map, TextureOwner& textures, std::uint32_t columns, std::uint32_t rows) {
    map.create(columns, rows);
    uploadTextures(map, textures, kMapEditorLoading);
}

IoOutcome loadMap(TileMap& map, TextureOwner& textures, const char* name) {
    Notices notices;
    // The cells of an image that cannot be read are kept (and saved back).
    LoaderOptions options = kMapEditorLoading;
    options.keepUnreadableImages = true;
    const Result result = map.load(name, options, &notices);
    uploadTextures(map, textures, kMapEditorLoading);
    return outcomeOf(result, notices);
}

IoOutcome restoreMap(TileMap& map, TextureOwner& textures, std::span<const std::uint8_t> file,
                     const char* name) {
    MapFileDescription description;
    if (Result parsed = parseMapFile(file, description); !parsed)
        return {false, parsed.reason()};
    Notices notices;
    LoaderOptions options = kMapEditorLoading;
    options.keepUnreadableImages = true;
    map.apply(description, name, options, &notices);
    uploadTextures(map, textures, kMapEditorLoading);
    return outcomeOf(Result::success(), notices);
}

IoOutcome saveMap(TileMap& map, const char* name) {
    Notices notices;
    const Result result = map.save(name, &notices);
    return outcomeOf(result, notices);
}

bool selectBrush(TileMap& map, TextureOwner& textures, const char* imageName, std::uint32_t layer) {
    Notices notices;
    const Result result = map.selectBrushImage(imageName, layer, kMapEditorLoading, &notices);
    uploadTextures(map, textures, kMapEditorLoading);
    return outcomeOf(result, notices).ok;
}

bool listFolders(std::vector<std::string>& folders) {
    Notices notices;
    const Result result = listImageFolders(folders, &notices);
    return outcomeOf(result, notices).ok;
}

bool loadPalette(TileMap& palette, TextureOwner& textures, const char* folderName) {
    Notices notices;
    const Result result = loadPaletteFolder(palette, folderName, kMapEditorLoading, &notices);
    uploadTextures(palette, textures, kMapEditorLoading);
    return outcomeOf(result, notices).ok;
}

void unloadMap(TileMap& map, TextureOwner& textures) {
    map.unload();
    textures.deleteRetired();
}

bool loadTokens(Script& script, const char* path) {
    Notices notices;
    const Result result = script.tokens.load(path, &notices);
    logNotices(notices);
    if (!result.ok())
        DebugLog("Could not setup instructions tokeniser : %s szTemp", path);
    return result.ok();
}

IoOutcome saveScript(Script& script, const char* name) {
    Notices notices;
    const Result result = script.save(name, &notices);
    return outcomeOf(result, notices);
}

IoOutcome loadScript(Script& script, const char* name) {
    Notices notices;
    const Result result = script.load(name, &notices);
    IoOutcome outcome = outcomeOf(result, notices);
    // The editor's text and the name go together: a source that is not in
    // the editor, whole, fails the load, so that no save ever writes one
    // script's text under another's name.
    for (const Notice& notice : notices) {
        if (notice.kind != NoticeKind::scriptTextLoadFailed &&
            notice.kind != NoticeKind::scriptTextRefused)
            continue;
        const std::string source = pathBelowStartDirectory(notice.subject);
        outcome = {false, notice.kind == NoticeKind::scriptTextRefused
                              ? "its source " + source + " " + notice.reason
                              : "its source " + source + " cannot be read (" + notice.reason +
                                    "), so it is not loaded"};
    }
    // A version the editor does not know names the script without loading it.
    if (!outcome.ok)
        script.reset();
    return outcome;
}
