#include "map_commands.h"

#include <cstdio>
#include <cstring>
#include <set>

#include "command_support.h"
#include "map_loading.h"
#include "offscreen_gl.h"
#include "png_file.h"
#include "program.h"
#include "tile_map.h"

namespace tolm {

bool parseLayerList(const std::string& text, std::vector<std::uint32_t>& layers) {
    layers.clear();
    std::set<std::uint32_t> seen;
    for (const std::string& part : splitList(text)) {
        std::int32_t layer = 0;
        if (!parseInt32(part, layer) || layer < 0 || layer >= std::int32_t(kLayerCount) ||
            !seen.insert(static_cast<std::uint32_t>(layer)).second)
            return false;
        layers.push_back(static_cast<std::uint32_t>(layer));
    }
    return !layers.empty();
}

int mapInfo(const std::string& name) {
    setProgramKind(ProgramKind::MapEditor);
    TileMap map;
    const MapLoad loaded = loadMap(map, name);
    if (!loaded.loaded)
        return kExitBadInput;

    std::printf("map: %s\n", name.c_str());
    std::printf("size: %u x %u\n", map.width, map.height);
    std::printf("script: %s\n", map.scriptName);
    std::printf("music: %s\n", map.musicName);
    for (std::size_t i = 0; i < kStartCount; ++i)
        std::printf("player start %zu: %u, %u\n", i, map.playerStarts[i].x, map.playerStarts[i].y);
    for (std::size_t i = 0; i < kPortalCount; ++i)
        std::printf("portal %zu: %u, %u\n", i, map.portals[i].x, map.portals[i].y);
    for (std::uint32_t layer = 0; layer < kLayerCount; ++layer) {
        ImageList& list = map.layerImages[layer];
        std::int64_t cells = 0;
        list.rewind();
        for (std::int32_t i = 0; i < list.count; ++i, list.next())
            cells += list.current->image.useCount;
        std::printf("layer %u: %d images, %lld cells\n", layer, list.count, static_cast<long long>(cells));
        list.rewind();
        for (std::int32_t i = 0; i < list.count; ++i, list.next()) {
            const Image& image = list.current->image;
            std::printf("  %s: %d cells, %u x %u pixels, frame size %u x %u, %u frames\n", image.name,
                        image.useCount, image.pixelWidth, image.pixelHeight, image.frameWidth,
                        image.frameHeight, image.frameCount);
        }
    }
    map.unload();
    return loaded.problems.empty() ? kExitOk : kExitBadInput;
}

int mapRender(const std::string& name, const std::string& output, const std::vector<std::uint32_t>& layers) {
    setProgramKind(ProgramKind::MapEditor);
    OffscreenGl gl;
    std::string reason;
    if (!gl.create(reason)) {
        printError(output, "cannot render: " + reason);
        return kExitBadInput;
    }
    TileMap map;
    const MapLoad loaded = loadMap(map, name);
    if (!loaded.loaded || !loaded.problems.empty())
        return kExitBadInput;
    if (map.width == 0 || map.height == 0) {
        printError(mapShownName(name), "the map has no cells to draw");
        return kExitBadInput;
    }
    for (std::uint32_t layer = 0; layer < kLayerCount; ++layer)
        map.layerVisible[layer] = false;
    for (std::uint32_t layer : layers)
        map.layerVisible[layer] = true;

    // The whole map in one view: camera at the origin, view = world.
    map.cameraX = 0;
    map.cameraY = 0;
    map.viewWidth = map.worldWidth;
    map.viewHeight = map.worldHeight;
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    if (!gl.beginFrame(map.worldWidth, map.worldHeight, black, true, reason)) {
        printError(mapShownName(name), "cannot render: " + reason);
        return kExitBadInput;
    }
    map.render();
    const std::vector<std::uint8_t> rgba = gl.readPixels();
    map.unload();

    // The view is opaque: the picture is RGB.
    PngPicture picture;
    picture.width = map.worldWidth;
    picture.height = map.worldHeight;
    picture.channels = 3;
    picture.pixels.resize(rgba.size() / 4 * 3);
    for (std::size_t i = 0, o = 0; i < rgba.size(); i += 4, o += 3) {
        picture.pixels[o] = rgba[i];
        picture.pixels[o + 1] = rgba[i + 1];
        picture.pixels[o + 2] = rgba[i + 2];
    }
    if (!writePngFile(output, picture, &reason)) {
        printError(output, "cannot be written: " + reason);
        return kExitBadInput;
    }
    return kExitOk;
}

int mapCheck(const std::string&) { return kExitBadInput; }

} // namespace tolm
