#include "editor_io.h"

#include <GL/gl.h>

#include "image.h"
#include "image_files.h"
#include "image_folders.h"
#include "map_textures.h"
#include "notices.h"
#include "script.h"
#include "textures.h"
#include "tile_map.h"
#include "utilities.h"
#include "view_state.h"

namespace {

IoOutcome outcomeOf(const Result& result, const Notices& notices) {
    logNotices(notices);
    if (result.ok())
        return {};
    return {false, result.reason().empty() ? std::string("unknown reason") : result.reason()};
}

} // namespace

void drawMapView(TileMap& map, std::int32_t left, std::int32_t top, std::int32_t right,
                 std::int32_t bottom) {
    drawViewPass([&] { map.render(); },
                 [&] {
                     glColor4f(1, 1, 1, 1);
                     drawOutline(left, bottom, right, top);
                 });
}

void createMap(TileMap& map, TextureOwner& textures, std::uint32_t columns, std::uint32_t rows) {
    map.create(columns, rows);
    uploadTextures(map, textures, kMapEditorLoading);
}

IoOutcome loadMap(TileMap& map, TextureOwner& textures, const char* name) {
    Notices notices;
    const Result result = map.load(name, kMapEditorLoading, &notices);
    uploadTextures(map, textures, kMapEditorLoading);
    return outcomeOf(result, notices);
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
    return outcomeOf(result, notices);
}
