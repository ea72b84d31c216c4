/*
 * Loads a named map from the content root's temf folder into a TileMap and reports each problem
 * through printError: a missing file, a failed load, and every notice the loader raised. The
 * returned MapLoad says whether the load succeeded and keeps one "subject: reason" line per
 * notice. mapInputFiles and pixelHolders read the map as loaded. mapInputFiles lists the map file
 * and every layer image's path. pixelHolders indexes, by name, the layer images that hold pixels.
 */
#include "tolm_commands/map_loading.h"

#include <filesystem>
#include <system_error>

#include "tolm_commands/command_support.h"
#include "foundation/content_root.h"
#include "tilemap/map_file.h"
#include "foundation/utilities.h"

namespace tolm {

std::string mapShownName(const std::string& name) {
    return "temf/" + name;
}

MapLoad loadMap(const ContentRoot& root, TileMap& map, const std::string& name) {
    // The short form loads with the map editor's options, kMapEditorLoading.
    return loadMap(root, map, name, kMapEditorLoading);
}

MapLoad loadMap(const ContentRoot& root, TileMap& map, const std::string& name,
                const LoaderOptions& options) {
    MapLoad result;
    const std::string shown = mapShownName(name);
    const std::string path = mapFilePath(root, name.c_str());
    std::error_code error;
    // A failed existence check returns false here, so it is reported the same way as a missing
    // file.
    if (!std::filesystem::exists(path, error)) {
        printError(shown, "no such map file");
        return result;
    }
    // Images constructed by the load are younger than this tick: none of them
    // steps its animation when drawn against it.
    g_clock.beginFrame();
    Notices notices;
    const Result loaded = map.load(root, name.c_str(), options, &notices);
    result.loaded = loaded.ok();
    if (!result.loaded) {
        // A loader failure with an empty reason is shown as "cannot be read".
        printError(shown, loaded.reason().empty() ? "cannot be read" : loaded.reason());
        return result;
    }

    for (const Notice& notice : notices) {
        std::string subject = shown;
        std::string reason = notice.reason;
        // Image notices name the image by its path below the root rather than the map, so the
        // message points at the file to mend.
        if (notice.kind == NoticeKind::imageRefused) {
            subject = pathBelowRoot(root, notice.subject);
        } else if (notice.kind == NoticeKind::imageUnknownType) {
            subject = pathBelowRoot(root, notice.subject);
            reason = "cannot be read";
        }
        printError(subject, reason);
        result.problems.push_back(subject + ": " + reason);
    }
    return result;
}

std::vector<std::string> mapInputFiles(const ContentRoot& root, TileMap& map,
                                       const std::string& name) {
    std::vector<std::string> files{root.path(("temf\\" + name).c_str())};
    for (ImageList& list : map.layerImages) {
        // The list keeps a cursor, so each walk starts by rewinding it and is bounded by count,
        // not by a null current.
        list.rewind();
        for (std::int32_t i = 0; i < list.count; ++i, list.next())
            files.push_back(root.path(list.current->image.name));
    }
    return files;
}

std::unordered_map<std::string, Image*> pixelHolders(TileMap& map) {
    std::unordered_map<std::string, Image*> holders;
    for (ImageList& list : map.layerImages) {
        list.rewind();
        for (std::int32_t i = 0; i < list.count; ++i, list.next())
            if (list.current->image.pixels != nullptr)
                holders.emplace(list.current->image.name, &list.current->image);
        // Rewound again so the cursor is left at the head for whoever walks the list next.
        list.rewind();
    }
    return holders;
}

} // namespace tolm
