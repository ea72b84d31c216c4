#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "foundation/content_root.h"
#include "foundation/image_files.h"
#include "foundation_gui/file_watch.h"

class TileView;

// Keeps what tile views show up to date with the image files of their maps:
// another program repaints a bitmap or writes a .teif, and every view shows
// the new pixels without being asked. The files the views' maps hold images
// of are watched (FileWatch: the files and their folders, no polling; a file
// replaced by a rename, or written in place, is read once its notices have
// settled). A changed file is read again into the records of that name
// (TileMap::reloadImage) in every view's map, its textures made anew in that
// view's context, and the view redrawn: cells, names and whatever history
// the maps have stay. A file that disappears leaves its cells, drawn as a
// missing image; one that comes back is shown again. A file that cannot be
// read yet (half written) keeps the picture it had until it changes again.
class LiveImages : public QObject {
public:
    // Images are read below root (which outlives this) with options.
    LiveImages(const ContentRoot& root, const LoaderOptions& options, QObject* parent = nullptr);

    // A view whose map's images are followed (it outlives this).
    void addView(TileView* view);

    // Watches the files of the images the views' maps hold now, when they
    // may differ from those watched (cheap otherwise: the programs call it
    // every pass).
    void follow();

    // Reads these files (full paths) again into the views, as a notice of
    // the watch does.
    void reload(const std::vector<std::string>& paths);

    FileWatch& watch() { return watch_; }
    // The full paths watched.
    const std::vector<std::string>& watched() const { return watch_.watched(); }

    // After a reload changed what some view shows.
    std::function<void()> onReloaded;

private:
    // What the views' maps hold, as far as their image files go: per view
    // its map, grid and number of records.
    std::vector<std::uint64_t> signature() const;

    const ContentRoot& root_;
    LoaderOptions options_;
    std::vector<TileView*> views_;
    FileWatch watch_;
    std::vector<std::uint64_t> followed_;
    std::map<std::string, std::string> nameOf_; // full path -> engine name
};
