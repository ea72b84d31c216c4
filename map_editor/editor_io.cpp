#include "editor_io.h"

#include <GL/gl.h>

#include <cstring>

#include "image.h"
#include "image_folders.h"
#include "script.h"
#include "tile_map.h"
#include "view_math.h"

void setUpViewGl(std::uint32_t clientWidth, std::uint32_t clientHeight, std::uint32_t baseWidth,
                 std::uint32_t baseHeight) {
    const ProjectionExtent extent =
        projectionExtent(clientWidth, clientHeight, baseWidth, baseHeight);
    glViewport(0, 0, static_cast<GLsizei>(clientWidth), static_cast<GLsizei>(clientHeight));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, extent.right, 0, extent.top, 0, 3);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void drawMapView(TileMap& map, std::int32_t left, std::int32_t top, std::int32_t right,
                 std::int32_t bottom) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    map.render();
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glColor4f(1, 1, 1, 1);
    drawOutline(left, bottom, right, top);
}

void createMap(TileMap& map, std::uint32_t columns, std::uint32_t rows) {
    map.create(columns, rows);
}

IoOutcome loadMap(TileMap& map, const char* name) {
    if (map.load(name))
        return {};
    return {false, "the file is missing or damaged"};
}

IoOutcome saveMap(TileMap& map, const char* name) {
    if (map.save(name))
        return {};
    return {false, "the file could not be written"};
}

bool selectBrush(TileMap& map, const char* imageName, std::uint32_t layer) {
    return map.selectBrushImage(imageName, layer);
}

bool listFolders(std::vector<std::string>& folders) {
    return listImageFolders(folders);
}

bool loadPalette(TileMap& palette, const char* folderName) {
    return loadPaletteFolder(palette, folderName);
}

void unloadMap(TileMap& map) {
    map.unload();
}

bool loadTokens(Script& script, const char* path) {
    return script.tokens.load(path);
}

IoOutcome saveScript(Script& script, const char* name) {
    // The script takes the name once its compiled file is written.
    char previous[sizeof script.name];
    std::memcpy(previous, script.name, sizeof previous);
    script.name[0] = '\0';
    script.save(name);
    if (script.name[0] != '\0')
        return {};
    std::memcpy(script.name, previous, sizeof previous);
    return {false, "the file could not be written"};
}

IoOutcome loadScript(Script& script, const char* name) {
    char previous[sizeof script.name];
    std::memcpy(previous, script.name, sizeof previous);
    script.name[0] = '\0';
    script.load(name);
    if (script.name[0] != '\0')
        return {};
    std::memcpy(script.name, previous, sizeof previous);
    return {false, "the file is missing or damaged"};
}
