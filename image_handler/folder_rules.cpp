/*
 * Maps mouse positions and grid cells to 32-unit outlines, scrolls the grid's camera by drags, and
 * writes the grid's images to files. Outlines are in view units with the camera subtracted, and y
 * grows upward, so row 0 is the top row. scrollByDrag moves the camera and the selection outline
 * together, so the outline stays on its cell while the view scrolls. saveFolder encodes each named
 * image of the grid and writes it under the name saveDirTarget gives, but skips files that already
 * hold the same bytes.
 */
#include "folder_rules.h"

#include <algorithm>
#include <cstring>

#include "byte_io.h"
#include "image_files.h"

namespace {
// Guards the divisors in hoverOutline: a client width or height of zero becomes 1, so the scaling
// never divides by zero.
std::uint32_t atLeastOne(std::uint32_t value) {
    return value == 0 ? 1u : value;
}
} // namespace

// Scales the client pixel to view units, adds the camera, rounds down to a multiple of 32 with &
// ~31, then subtracts the camera again. For example, viewWidth 640, clientWidth 1280, x 300 and
// cameraX 10 give 150 + 10 = 160, which is already a multiple of 32, so left is 150 and right is
// 182. The client's y grows downward, so it is flipped by subtracting it from viewHeight: with
// height 480, y 100 and camera 0, (480 - 100) / 32 * 32 gives bottom 352 and top 384.
Outline hoverOutline(const TileMap& grid, std::int32_t x, std::int32_t y) {
    const std::uint32_t ux = std::uint32_t(x);
    const std::uint32_t uy = std::uint32_t(y);
    const std::uint32_t left =
        ((grid.viewWidth * ux / atLeastOne(grid.clientWidth) + grid.cameraX) & ~31u) - grid.cameraX;
    const std::uint32_t bottom =
        32u * ((grid.viewHeight - grid.viewHeight * uy / atLeastOne(grid.clientHeight) +
                grid.cameraY) /
               32u) -
        grid.cameraY;
    Outline outline;
    outline.left = std::int32_t(left);
    outline.right = std::int32_t(left + 32u);
    outline.bottom = std::int32_t(bottom);
    outline.top = std::int32_t(bottom + 32u);
    return outline;
}

// Rows count from the top, so the row is flipped against the grid height: height 15, row 0 and
// cameraY 0 give bottom 448 and top 480.
Outline cellOutline(const TileMap& grid, std::uint32_t column, std::uint32_t row) {
    Outline outline;
    outline.left = std::int32_t(column * 32u - grid.cameraX);
    outline.right = outline.left + 32;
    outline.bottom = std::int32_t((grid.height - row - 1u) * 32u - grid.cameraY);
    outline.top = outline.bottom + 32;
    return outline;
}

// Only an axis whose world is larger than the view scrolls, and the camera stays within 0 to world
// minus view. On x the camera moves against the mouse: cameraX 100 with a drag from 50 to 30
// becomes 120. On y it moves with the mouse, because view y grows upward.
void scrollByDrag(TileMap& grid, Outline& selection, std::int32_t lastX, std::int32_t lastY,
                  std::int32_t x, std::int32_t y) {
    if (grid.viewWidth < grid.worldWidth) {
        const std::int64_t limit = std::int64_t(grid.worldWidth) - grid.viewWidth;
        const std::int64_t moved =
            std::clamp<std::int64_t>(std::int64_t(grid.cameraX) + lastX - x, 0, limit);
        // At a clamp edge the camera cannot move, so the outline is left where it is too.
        if (std::uint32_t(moved) != grid.cameraX) {
            // The outline moves by the mouse's move, as the camera would
            // without its clamp.
            selection.left += x - lastX;
            selection.right += x - lastX;
            grid.cameraX = std::uint32_t(moved);
        }
    }
    if (grid.viewHeight < grid.worldHeight) {
        const std::int64_t limit = std::int64_t(grid.worldHeight) - grid.viewHeight;
        const std::int64_t moved =
            std::clamp<std::int64_t>(std::int64_t(grid.cameraY) + y - lastY, 0, limit);
        if (std::uint32_t(moved) != grid.cameraY) {
            // Outline coordinates are world minus camera, so the outline moves by the negative of
            // the camera's unclamped step, lastY - y.
            selection.bottom += lastY - y;
            selection.top += lastY - y;
            grid.cameraY = std::uint32_t(moved);
        }
    }
}

// Moves by exactly one cell per key; "up" raises bottom and top because y grows upward. No bounds
// are checked here.
void moveOutline(Outline& outline, ArrowKey key) {
    switch (key) {
    case ArrowKey::left:
        outline.left -= 32;
        outline.right -= 32;
        break;
    case ArrowKey::right:
        outline.left += 32;
        outline.right += 32;
        break;
    case ArrowKey::up:
        outline.bottom += 32;
        outline.top += 32;
        break;
    case ArrowKey::down:
        outline.bottom -= 32;
        outline.top -= 32;
        break;
    }
}

// Only a lower-case ".bmp" suffix is replaced: "a.bmp" becomes "a.teif", while "a.BMP" and names
// without the suffix come back unchanged.
std::string saveDirTarget(const char* name) {
    std::string target = name;
    const std::string extension = ".bmp";
    if (target.size() >= extension.size() &&
        target.compare(target.size() - extension.size(), extension.size(), extension) == 0)
        target.replace(target.size() - extension.size(), extension.size(), ".teif");
    return target;
}

// Returns one failure for each image not saved, and stores the number of saved images in *written
// when it is given. A grid with nothing loaded gives no failures and a count of 0.
std::vector<SaveFailure> saveFolder(const TileMap& grid, std::size_t* written) {
    std::vector<SaveFailure> failures;
    std::size_t count = 0;
    if (grid.loaded) {
        // One buffer is reused for every image's encoding.
        std::vector<std::uint8_t> bytes;
        for (std::uint32_t column = 0; column < grid.width; ++column) {
            for (std::uint32_t row = 0; row < grid.height; ++row) {
                const Image* image = grid.cell(0, column, row);
                // Empty cells and cells holding the null brush, found by address or by name, are
                // neither written nor counted.
                if (image == nullptr || image == &grid.nullBrush ||
                    std::strcmp(image->name, kNullBrushName) == 0)
                    continue;
                const std::string target = saveDirTarget(image->name);
                const std::string path = pathInStartDirectory(target.c_str());
                std::string reason;
                if (const Result encoded = encodeImageFile(*image, bytes); !encoded) {
                    failures.push_back({target, encoded.reason()});
                    continue;
                }
                // A file that already holds these bytes is left alone: replacing
                // a file costs far more than reading it (the file system flushes
                // the new data on a rename over an old file), and untouched
                // images keep their dates.
                const auto existing = readContentFile(path, bytes.size());
                // A file already holding identical bytes counts as written.
                if (existing && *existing == bytes) {
                    ++count;
                    continue;
                }
                // Failures are reported under the target name, not the full path.
                if (!writeContentFile(path, bytes, &reason)) {
                    failures.push_back({target, reason});
                    continue;
                }
                ++count;
            }
        }
    }
    if (written != nullptr)
        *written = count;
    return failures;
}
