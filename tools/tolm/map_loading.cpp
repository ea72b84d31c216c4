#include "map_loading.h"

#include <filesystem>
#include <system_error>

#include "command_support.h"
#include "utilities.h"

namespace tolm {

std::string mapShownName(const std::string& name) {
    return "temf/" + name;
}

MapLoad loadMap(TileMap& map, const std::string& name) {
    MapLoad result;
    const std::string shown = mapShownName(name);
    const std::string path = pathInStartDirectory(("temf\\" + name).c_str());
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        printError(shown, "no such map file");
        return result;
    }
    // Images constructed by the load are younger than this tick: none of them
    // steps its animation when drawn against it.
    g_clock.beginFrame();
    // The map view's extent; the load places the camera with it.
    map.viewWidth = 640;
    map.viewHeight = 480;
    const LogWatcher watcher;
    result.loaded = map.load(name.c_str());
    if (!result.loaded) {
        printError(shown, watcher.reason("cannot be read", path));
        return result;
    }

    const std::string mapPrefix = "Map file " + path + ": ";
    const std::string imagePrefix = std::string("Error loading: ") + startDirectory + "/";
    for (const std::string& line : watcher.newLines()) {
        std::string subject = shown;
        std::string reason = line;
        if (line.rfind(mapPrefix, 0) == 0) {
            reason = line.substr(mapPrefix.size());
        } else if (line.rfind(imagePrefix, 0) == 0) {
            // "Error loading: <root>/<image>: <reason>"
            const std::string rest = line.substr(imagePrefix.size());
            const std::size_t colon = rest.rfind(": ");
            subject = rest.substr(0, colon);
            reason = colon == std::string::npos ? "cannot be read" : rest.substr(colon + 2);
        }
        printError(subject, reason);
        result.problems.push_back(subject + ": " + reason);
    }
    return result;
}

std::vector<std::string> mapInputFiles(TileMap& map, const std::string& name) {
    std::vector<std::string> files{pathInStartDirectory(("temf\\" + name).c_str())};
    for (ImageList& list : map.layerImages) {
        list.rewind();
        for (std::int32_t i = 0; i < list.count; ++i, list.next())
            files.push_back(pathInStartDirectory(list.current->image.name));
    }
    return files;
}

} // namespace tolm
