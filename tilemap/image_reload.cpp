#include <cstring>
#include <vector>

#include "foundation/content_root.h"
#include "foundation/image_list.h"
#include "tilemap/tile_map.h"

TileMap::Reload TileMap::reloadImage(const ContentRoot& root, const char* name,
                                     const LoaderOptions& options, Notices* notices) {
    std::vector<Image*> records;
    if (name != nullptr && std::strcmp(name, kNullBrushName) != 0)
        for (ImageList& list : layerImages) {
            ImageNode* node = list.head;
            for (std::int32_t i = 0; i < list.count; ++i, node = node->next)
                if (std::strcmp(node->image.name, name) == 0)
                    records.push_back(&node->image);
        }
    if (records.empty())
        return Reload::none;

    LoaderOptions reading = options;
    reading.headerOnly = false;
    reading.pixelsOncePerFile = false;
    Reload outcome = Reload::reloaded;
    for (Image* record : records) {
        // Each record gets pixels of its own (each layer's record is uploaded
        // and freed on its own).
        Image fresh;
        const Result read = readImageBelow(root, fresh, name, reading, notices);
        if (read.ok()) {
            record->takePicture(fresh);
            unreadableRecords_.erase(record);
            ++imagesVersion_;
            continue;
        }
        fresh.release();
        if (!read.isMissing())
            return Reload::unreadable; // kept as it is until the file is whole
        outcome = Reload::gone;
        if (unreadableRecords_.contains(record))
            continue;
        // Drawn as missing at the size it had; its cells stay.
        Image nothing;
        nothing.frameWidth = record->frameWidth;
        nothing.frameHeight = record->frameHeight;
        record->takePicture(nothing);
        unreadableRecords_.insert(record);
        ++imagesVersion_;
    }
    return outcome;
}
