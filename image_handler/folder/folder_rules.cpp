/*
 * Holds the geometry and save rules of folder mode, where a TileMap's 32 x 32 cells show images on
 * layer 0. Client points and cells become outlines relative to the camera. Outlines shift against
 * camera moves, arrow keys step the selection within the grid, and the camera moves the least
 * needed to show a cell. Image names are mapped between .teif and .bmp, and every image on a cell
 * is encoded and written, with unchanged files skipped. Rows count down from the top while world y
 * counts up, so cell code flips a row with height - row - 1.
 */
#include "image_handler_folder/folder_rules.h"

#include <algorithm>
#include <cstring>

#include "foundation/byte_io.h"
#include "foundation/content_root.h"
#include "foundation/image_files.h"

Outline hoverOutline(const MapViewState& view, std::int32_t x, std::int32_t y) {
    const ViewRect rect =
        cursorRectAt(view, clientToWorld(view, std::uint32_t(x), std::uint32_t(y)), 0);
    // ViewRect's fields are reordered into Outline's left, bottom, right, top order.
    return {rect.left, rect.bottom, rect.right, rect.top};
}

Outline cellOutline(const TileMap& grid, const MapViewState& view, std::uint32_t column,
                    std::uint32_t row) {
    Outline outline;
    outline.left = std::int32_t(column * 32u - view.cameraX);
    outline.right = outline.left + 32;
    // Flips the row into world y. With a grid 10 rows high, row 0 has its bottom at (10 - 0 - 1) *
    // 32 = 288, minus the camera's y.
    outline.bottom = std::int32_t((grid.height - row - 1u) * 32u - view.cameraY);
    outline.top = outline.bottom + 32;
    return outline;
}

void followCamera(Outline& selection, std::int32_t cameraDx, std::int32_t cameraDy) {
    selection.left -= cameraDx;
    selection.right -= cameraDx;
    selection.bottom -= cameraDy;
    selection.top -= cameraDy;
}

void scrollByDrag(MapViewState& view, const TileMap& grid, Outline& selection, std::int32_t lastX,
                  std::int32_t lastY, std::int32_t x, std::int32_t y) {
    const std::uint32_t cameraX = view.cameraX;
    const std::uint32_t cameraY = view.cameraY;
    dragScroll(view, grid, lastX, lastY, x, y, nullptr);
    // The step is the camera's change after dragScroll has clamped it. When the camera moves back,
    // the unsigned difference wraps, and the int32 conversion turns it into the negative step. For
    // example, 100 to 96 gives -4.
    followCamera(selection, std::int32_t(view.cameraX - cameraX),
                 std::int32_t(view.cameraY - cameraY));
}

CellPosition cellBeside(const TileMap& grid, CellPosition cell, ArrowKey key) {
    CellPosition next = cell;
    switch (key) {
    case ArrowKey::left:
        next.column = cell.column > 0 ? cell.column - 1 : cell.column;
        break;
    case ArrowKey::right:
        // At the last column nothing moves. With width 10, column 9 + 1 is not below 10, so the
        // column stays 9.
        next.column = cell.column + 1 < grid.width ? cell.column + 1 : cell.column;
        break;
    case ArrowKey::up:
        next.row = cell.row > 0 ? cell.row - 1 : cell.row;
        break;
    case ArrowKey::down:
        next.row = cell.row + 1 < grid.height ? cell.row + 1 : cell.row;
        break;
    }
    return next;
}

namespace {
// The camera coordinate along one axis that shows [low, low + 32) in a view
// `view` units long over a world `world` units long.
std::uint32_t cameraShowing(std::uint32_t camera, std::uint32_t low, std::uint32_t view,
                            std::uint32_t world) {
    // A world no larger than the view cannot scroll, so the camera stays.
    if (world <= view)
        return camera;
    // Signed 64-bit arithmetic keeps low + 32 - view from wrapping when low is small.
    std::int64_t moved = camera;
    if (low < camera)
        moved = low;
    else if (std::int64_t(low) + 32 > std::int64_t(camera) + view)
        moved = std::int64_t(low) + 32 - view;
    // The clamp keeps the camera inside [0, world - view], the same range a drag allows. world >
    // view holds here.
    return std::uint32_t(std::clamp<std::int64_t>(moved, 0, std::int64_t(world) - view));
}
} // namespace

void keepCellInView(MapViewState& view, const TileMap& grid, std::uint32_t column,
                    std::uint32_t row) {
    // Cells outside the grid are ignored; otherwise the unsigned row flip below would wrap.
    if (!grid.contains(column, row))
        return;
    view.cameraX = cameraShowing(view.cameraX, column * 32u, view.viewWidth, grid.worldWidth);
    view.cameraY = cameraShowing(view.cameraY, (grid.height - row - 1u) * 32u, view.viewHeight,
                                 grid.worldHeight);
}

std::string bitmapBeside(const char* name) {
    std::string bitmap = name;
    const std::string extension = ".teif";
    // A name that is only ".teif", or shorter, has no stem and gives an empty result too.
    if (bitmap.size() <= extension.size() ||
        bitmap.compare(bitmap.size() - extension.size(), extension.size(), extension) != 0)
        return {};
    bitmap.replace(bitmap.size() - extension.size(), extension.size(), ".bmp");
    return bitmap;
}

std::string saveDirTarget(const char* name) {
    std::string target = name;
    const std::string extension = ".bmp";
    if (target.size() >= extension.size() &&
        target.compare(target.size() - extension.size(), extension.size(), extension) == 0)
        target.replace(target.size() - extension.size(), extension.size(), ".teif");
    return target;
}

std::vector<SaveFailure> saveFolder(const ContentRoot& root, const TileMap& grid,
                                    std::size_t* written) {
    std::vector<SaveFailure> failures;
    std::size_t count = 0;
    if (grid.loaded) {
        // One buffer is reused for each image's encoding.
        std::vector<std::uint8_t> bytes;
        for (std::uint32_t column = 0; column < grid.width; ++column) {
            for (std::uint32_t row = 0; row < grid.height; ++row) {
                const Image* image = grid.cell(0, column, row);
                // A cell counts as empty if it holds a null pointer, the grid's null brush, or an
                // image named like it. None of these is written.
                if (image == nullptr || image == &grid.nullBrush ||
                    std::strcmp(image->name, kNullBrushName) == 0)
                    continue;
                const std::string target = saveDirTarget(image->name);
                const std::string path = root.path(target.c_str());
                // writeContentFile fills this reason when a write fails.
                std::string reason;
                if (const Result encoded = encodeImageFile(*image, bytes); !encoded) {
                    // The failure is recorded under the target name, which
                    // FolderProgram::saveFolder matches against each image.
                    failures.push_back({target, encoded.reason()});
                    continue;
                }
                // A file that already holds these bytes is left alone: replacing
                // a file costs far more than reading it (the file system flushes
                // the new data on a rename over an old file), and untouched
                // images keep their dates.
                const auto existing = readContentFile(root, path, bytes.size());
                if (existing && *existing == bytes) {
                    ++count;
                    continue;
                }
                if (!writeContentFile(root, path, bytes, &reason)) {
                    failures.push_back({target, reason});
                    continue;
                }
                ++count;
            }
        }
    }
    // The count is optional; callers that only need the failures pass null.
    if (written != nullptr)
        *written = count;
    return failures;
}
