/*
 * Watches the image files named in the maps of the registered views and reloads an image in every
 * view showing it when its file changes or goes. addView registers a view and makes follow rebuild
 * its lists. follow collects the image names of all loaded maps, maps each name's path back to its
 * name in nameOf_, and re-watches only when the set of paths differs. The watcher's callbacks hand
 * paths to reload, which has each loaded map reload that name in its own view's context, uploads
 * textures, asks for a redraw and calls onReloaded.
 */
#include "tilemap_gui/live_images.h"

#include <algorithm>
#include <set>

#include "foundation/notices.h"
#include "foundation_gui/gl_view_window.h"
#include "tilemap/tile_map.h"
#include "tilemap_gl/map_textures.h"
#include "tilemap_gui/tile_view.h"

LiveImages::LiveImages(const ContentRoot& root, const LoaderOptions& options, QObject* parent)
    : QObject(parent), root_(root), options_(options), watch_(this) {
    // Changed and vanished files both go to reload; reloadImage tells a missing file from a
    // changed one.
    watch_.onChanged = [this](const std::vector<std::string>& paths) { reload(paths); };
    watch_.onGone = [this](const std::vector<std::string>& paths) { reload(paths); };
}

void LiveImages::addView(TileView* view) {
    if (view != nullptr)
        views_.push_back(view);
    // Clearing the stored signature makes follow rebuild the names and the watch list, even when
    // view was null.
    followed_.clear();
    follow();
}

std::vector<std::uint64_t> LiveImages::signature() const {
    // Lists only grow until the grid is rebuilt: their sizes and the grid
    // tell whether an image came or went.
    std::vector<std::uint64_t> shape;
    for (const TileView* view : views_) {
        const TileMap* map = view->map();
        // The map's address leads, so a view moving to another map, or to none, changes the
        // signature even when the counts match.
        shape.push_back(reinterpret_cast<std::uintptr_t>(map));
        if (map == nullptr)
            continue;
        shape.push_back(map->gridVersion());
        for (const ImageList& list : map->layerImages)
            shape.push_back(std::uint64_t(list.count));
    }
    return shape;
}

void LiveImages::follow() {
    std::vector<std::uint64_t> now = signature();
    if (now == followed_)
        return;
    followed_ = std::move(now);
    // A set, so an image named in several layers or views is watched once and its names come out
    // sorted.
    std::set<std::string> names;
    for (const TileView* view : views_) {
        const TileMap* map = view->map();
        if (map == nullptr || !map->loaded)
            continue;
        for (const ImageList& list : map->layerImages) {
            const ImageNode* node = list.head;
            // Only the first count nodes are walked; unnamed images and the Null Brush have no
            // file to watch.
            for (std::int32_t i = 0; i < list.count; ++i, node = node->next)
                if (node->image.name[0] != '\0' && std::string(node->image.name) != kNullBrushName)
                    names.insert(node->image.name);
        }
    }
    std::map<std::string, std::string> nameOf;
    std::vector<std::string> paths;
    for (const std::string& name : names) {
        std::string path = root_.path(name.c_str());
        // The watcher reports paths; this maps each back to the image name reloadImage looks for.
        nameOf.emplace(path, name);
        paths.push_back(std::move(path));
    }
    // Watching anew takes every file as it is now: only the list changes.
    std::vector<std::string> before = watch_.watched();
    std::sort(before.begin(), before.end());
    std::vector<std::string> sorted = paths;
    std::sort(sorted.begin(), sorted.end());
    // nameOf_ is replaced even when the watch list is kept, so reload always resolves against the
    // current names.
    nameOf_ = std::move(nameOf);
    // Both sides are sorted first, since watched() may list the same paths in another order.
    if (before != sorted)
        watch_.watch(paths);
}

void LiveImages::reload(const std::vector<std::string>& paths) {
    bool shown = false;
    for (const std::string& path : paths) {
        // A path no longer named by any map is skipped.
        const auto found = nameOf_.find(path);
        if (found == nameOf_.end())
            continue;
        for (TileView* view : views_) {
            TileMap* map = view->map();
            if (map == nullptr || !map->loaded)
                continue;
            // The records' textures are made in the view's own context.
            view->window()->makeCurrent();
            Notices notices;
            const TileMap::Reload outcome =
                map->reloadImage(root_, found->second.c_str(), options_, &notices);
            logNotices(root_, notices);
            // none means no record had that name; unreadable means the records were kept as they
            // were, so nothing is uploaded or redrawn.
            if (outcome == TileMap::Reload::none || outcome == TileMap::Reload::unreadable)
                continue;
            uploadTextures(*map, view->textures(), options_);
            view->window()->requestPass();
            shown = true;
        }
    }
    // Called at most once per batch of paths, however many views changed.
    if (shown && onReloaded)
        onReloaded();
}
