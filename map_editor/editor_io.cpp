/*
 * Gathers the map editor's drawing and library calls. drawMapView draws one view in two stages.
 * The first stage draws the map's cells, a translucent tool preview and a stamp. The second draws
 * the map lines, green marks, a yellow selection and the white cursor outline. The load, restore,
 * save, brush and palette calls go through the tilemap and script libraries with kMapEditorLoading
 * options and upload any new textures. outcomeOf then logs their notices and turns the Result into
 * an IoOutcome. loadScript is stricter than the library: a notice that the script's text could not
 * be read or was refused also fails it, and any failure resets the script.
 */
#include "map_editor_lib/editor_io.h"

#include <GL/gl.h>

#include <algorithm>
#include <vector>

#include "foundation/content_root.h"
#include "foundation/image.h"
#include "foundation/image_files.h"
#include "tilemap/image_folders.h"
#include "tilemap/map_file.h"
#include "tilemap_gl/map_lines_gl.h"
#include "tilemap/map_lines.h"
#include "tilemap/map_view_state.h"
#include "tilemap_gl/map_drawing.h"
#include "tilemap_gl/map_textures.h"
#include "foundation/notices.h"
#include "script/script.h"
#include "map_editor_lib/stamp_picture.h"
#include "foundation_gl/textures.h"
#include "tilemap/tile_map.h"
#include "foundation/utilities.h"
#include "foundation_gl/view_state.h"
#include "foundation_gl/image_draw.h"

namespace {

// Notices are logged on success and on failure alike. A failure whose reason is empty still gets
// the text "unknown reason", so a caller always has something to show.
IoOutcome outcomeOf(const ContentRoot& root, const Result& result, const Notices& notices) {
    logNotices(root, notices);
    if (result.ok())
        return {};
    return {false, result.reason().empty() ? std::string("unknown reason") : result.reason()};
}

// path without the root in front ("tesf/a.txt").
std::string pathBelowRoot(const ContentRoot& root, const std::string& path) {
    const std::string start = std::string(root.directory()) + "/";
    // rfind with position 0 is a prefix test. For root "/c", the path "/c/tesf/a.txt" gives
    // "tesf/a.txt", and a path outside the root comes back whole.
    return path.rfind(start, 0) == 0 ? path.substr(start.size()) : path;
}

} // namespace

namespace {

// A cell's lower-left corner in view units.
struct CellCorner {
    std::int64_t x;
    std::int64_t y;
};
CellCorner cellCorner(const TileMap& map, const MapViewState& view, TileIndex cell) {
    // Rows count down from the top while y counts up, so row r sits at kTileSize * (height - 1 -
    // r). In a 10-row map, row 0 sits at 9 * kTileSize and row 9 at 0. The products are computed
    // in 64 bits before the camera offset is subtracted.
    return {std::int64_t(kTileSize) * cell.column - static_cast<std::int32_t>(view.cameraX),
            std::int64_t(kTileSize) * (std::int64_t(map.height) - 1 - cell.row) -
                static_cast<std::int32_t>(view.cameraY)};
}

void outlineCells(const TileMap& map, const MapViewState& view, const CellRect& rect) {
    // The lower-left corner belongs to the rectangle's bottom row, rect.row + rect.rows - 1,
    // because rows grow downward. The outline then reaches columns * kTileSize to the right and
    // rows * kTileSize up.
    const CellCorner lowerLeft = cellCorner(map, view, {rect.column, rect.row + rect.rows - 1});
    drawOutline(static_cast<std::int32_t>(lowerLeft.x), static_cast<std::int32_t>(lowerLeft.y),
                static_cast<std::int32_t>(lowerLeft.x + std::int64_t(kTileSize) * rect.columns),
                static_cast<std::int32_t>(lowerLeft.y + std::int64_t(kTileSize) * rect.rows));
}

// The preview's cells inside what the client shows: images at half
// opacity, grouped by texture (one texture bind and one batch of quads
// each: the map's images share a few packed textures), then the cells
// without one as translucent white squares.
void drawPreview(const TileMap& map, const MapViewState& view, std::span<const PreviewCell> cells) {
    const ShownExtent shown = shownExtent(view);
    // A cell counts as visible when its square can overlap the shown extent. A corner at x =
    // -kTileSize + 1 still counts, while one at exactly -kTileSize does not.
    const auto visible = [&](const CellCorner& corner) {
        return corner.x > -std::int64_t(kTileSize) && corner.y > -std::int64_t(kTileSize) &&
               corner.x < std::int64_t(shown.width) && corner.y < std::int64_t(shown.height);
    };
    struct Quad {
        std::uint32_t texture;
        const Image* image;
        CellCorner corner;
    };
    std::vector<Quad> quads;
    bool squares = false;
    for (const PreviewCell& cell : cells) {
        // Cells without an image only raise the flag here; they are drawn afterwards as white
        // squares in a second loop.
        if (cell.image == nullptr) {
            squares = true;
            continue;
        }
        const CellCorner corner = cellCorner(map, view, cell.cell);
        // Cells whose image has no texture (texture 0) are left out of the textured quads.
        if (visible(corner) && cell.image->texture != 0)
            quads.push_back({cell.image->texture, cell.image, corner});
    }
    // A stable sort groups the quads by texture and keeps the preview's order within each group.
    std::stable_sort(quads.begin(), quads.end(),
                     [](const Quad& a, const Quad& b) { return a.texture < b.texture; });
    glColor4f(1, 1, 1, 0.5f);
    // Each outer iteration handles one run of equal textures: one bind, one glBegin/glEnd, then
    // first jumps to the run's end. Textures [3, 3, 7] give two batches.
    for (std::size_t first = 0; first < quads.size();) {
        std::size_t end = first;
        glBindTexture(GL_TEXTURE_2D, quads[first].texture);
        glBegin(GL_QUADS);
        for (; end < quads.size() && quads[end].texture == quads[first].texture; ++end) {
            const Image& image = *quads[end].image;
            // A currentFrame of kMaxFrames or more falls back to frame 0 instead of indexing past
            // the frames array.
            const Frame f = frameInTexture(image, image.frames[image.currentFrame < kMaxFrames
                                                                   ? image.currentFrame
                                                                   : 0]);
            const auto x0 = static_cast<GLdouble>(quads[end].corner.x);
            const auto y0 = static_cast<GLdouble>(quads[end].corner.y);
            // The quad takes the image's frame size, not kTileSize, so an image larger than a cell
            // overhangs it.
            const GLdouble x1 = x0 + image.frameWidth;
            const GLdouble y1 = y0 + image.frameHeight;
            glTexCoord2d(f.left, f.bottom);
            glVertex2d(x0, y0);
            glTexCoord2d(f.right, f.bottom);
            glVertex2d(x1, y0);
            glTexCoord2d(f.right, f.top);
            glVertex2d(x1, y1);
            glTexCoord2d(f.left, f.top);
            glVertex2d(x0, y1);
        }
        glEnd();
        first = end;
    }
    if (squares) {
        // Texturing is switched off so the squares come out as flat translucent white, and it is
        // switched back on after them.
        glDisable(GL_TEXTURE_2D);
        glColor4f(1, 1, 1, 0.35f);
        glBegin(GL_QUADS);
        for (const PreviewCell& cell : cells) {
            if (cell.image != nullptr)
                continue;
            const CellCorner corner = cellCorner(map, view, cell.cell);
            if (!visible(corner))
                continue;
            const auto x = static_cast<GLfloat>(corner.x);
            const auto y = static_cast<GLfloat>(corner.y);
            glVertex2f(x, y);
            glVertex2f(x + kTileSize, y);
            glVertex2f(x + kTileSize, y + kTileSize);
            glVertex2f(x, y + kTileSize);
        }
        glEnd();
        glEnable(GL_TEXTURE_2D);
    }
    // The colour is reset to opaque white so that later drawing is not drawn at half opacity.
    glColor4f(1, 1, 1, 1);
}

} // namespace

std::int64_t drawMapView(TileMap& map, const MapViewState& view, MapDrawing& drawing,
                         TextureOwner& owner, std::int32_t left, std::int32_t top,
                         std::int32_t right, std::int32_t bottom, std::int64_t tick,
                         MapViewLines lines, const MapOverlay* overlay) {
    // next stays kNoFrameChange unless the first stage runs and takes the value that drawing.draw
    // returns.
    std::int64_t next = kNoFrameChange;
    drawViewPass(
        [&] {
            next = drawing.draw(map, view, tick, owner);
            // Preview and stamp are drawn only over a loaded map.
            if (overlay != nullptr && !overlay->preview.empty() && map.loaded)
                drawPreview(map, view, overlay->preview);
            if (overlay != nullptr && overlay->stamp != nullptr && map.loaded)
                overlay->stamp->draw(map, view, overlay->stampOrigin);
        },
        [&] {
            drawMapLines(map, view, lines.edge, lines.cells);
            if (overlay != nullptr && map.loaded) {
                glColor4f(0, 1, 0, 1);
                // The marks are drawn before the selection, so the yellow selection outline lies
                // over any green mark on the same cells.
                for (const CellRect& mark : overlay->marks)
                    outlineCells(map, view, mark);
                if (!overlay->selection.empty()) {
                    glColor4f(1, 1, 0, 1);
                    outlineCells(map, view, overlay->selection);
                }
            }
            glColor4f(1, 1, 1, 1);
            // The cursor rectangle goes to drawOutline as left, bottom, right, top, matching the
            // x, y, x, y order used by outlineCells.
            drawOutline(left, bottom, right, top);
        });
    return next;
}

void createMap(TileMap& map, MapViewState& view, TextureOwner& textures, std::uint32_t columns,
               std::uint32_t rows) {
    // The view is moved to the map's top left after create, and textures are uploaded after both.
    map.create(columns, rows);
    showTopLeft(view, map);
    uploadTextures(map, textures, kMapEditorLoading);
}

IoOutcome loadMap(const ContentRoot& root, TileMap& map, MapViewState& view, TextureOwner& textures,
                  const char* name, std::vector<std::uint8_t>* read) {
    Notices notices;
    // The cells of an image that cannot be read are kept (and saved back).
    LoaderOptions options = kMapEditorLoading;
    options.keepUnreadableImages = true;
    const Result result = map.load(root, name, options, &notices, read);
    // The view moves only on a successful load, but textures are uploaded either way for whatever
    // the map then holds.
    if (result.ok())
        showTopLeft(view, map);
    uploadTextures(map, textures, kMapEditorLoading);
    return outcomeOf(root, result, notices);
}

IoOutcome restoreMap(const ContentRoot& root, TileMap& map, MapViewState& view,
                     TextureOwner& textures, std::span<const std::uint8_t> file, const char* name) {
    MapFileDescription description;
    // A file that does not parse returns the parser's reason at once; the map and view are left
    // untouched and no notices are logged.
    if (Result parsed = parseMapFile(file, description); !parsed)
        return {false, parsed.reason()};
    Notices notices;
    LoaderOptions options = kMapEditorLoading;
    options.keepUnreadableImages = true;
    // apply returns no Result, so this path always reports ok, and its notices are only logged.
    map.apply(root, description, name, options, &notices);
    showTopLeft(view, map);
    uploadTextures(map, textures, kMapEditorLoading);
    return outcomeOf(root, Result::success(), notices);
}

IoOutcome saveMap(const ContentRoot& root, TileMap& map, const char* name,
                  std::vector<std::uint8_t>* written) {
    Notices notices;
    // Saving neither moves the view nor uploads textures.
    const Result result = map.save(root, name, &notices, written);
    return outcomeOf(root, result, notices);
}

bool selectBrush(const ContentRoot& root, TileMap& map, TextureOwner& textures,
                 const char* imageName, std::uint32_t layer) {
    Notices notices;
    const Result result = map.selectBrushImage(root, imageName, layer, kMapEditorLoading, &notices);
    uploadTextures(map, textures, kMapEditorLoading);
    // Only ok is returned; the reason has already reached the log through outcomeOf.
    return outcomeOf(root, result, notices).ok;
}

bool listFolders(const ContentRoot& root, std::vector<std::string>& folders) {
    Notices notices;
    const Result result = listImageFolders(root, folders, &notices);
    return outcomeOf(root, result, notices).ok;
}

bool loadPalette(const ContentRoot& root, TileMap& palette, MapViewState& view,
                 TextureOwner& textures, const char* folderName) {
    Notices notices;
    const Result result = loadPaletteFolder(root, palette, folderName, kMapEditorLoading, &notices);
    if (result.ok())
        showTopLeft(view, palette);
    uploadTextures(palette, textures, kMapEditorLoading);
    return outcomeOf(root, result, notices).ok;
}

void unloadMap(TileMap& map, TextureOwner& textures) {
    // Unloading first lets the map's textures be retired; deleteRetired then deletes them in the
    // context that is current.
    map.unload();
    textures.deleteRetired();
}

bool loadTokens(const ContentRoot& root, Script& script, const char* path) {
    Notices notices;
    const Result result = script.tokens.load(path, &notices);
    logNotices(root, notices);
    // The tokeniser's result bypasses outcomeOf, so a failure writes this fixed line with the path
    // instead.
    if (!result.ok())
        DebugLog(root, "Could not setup instructions tokeniser : %s szTemp", path);
    return result.ok();
}

IoOutcome saveScript(const ContentRoot& root, Script& script, const char* name) {
    Notices notices;
    const Result result = script.save(root, name, &notices);
    return outcomeOf(root, result, notices);
}

IoOutcome loadScript(const ContentRoot& root, Script& script, const char* name) {
    Notices notices;
    const Result result = script.load(root, name, &notices);
    IoOutcome outcome = outcomeOf(root, result, notices);
    // The editor's text and the name go together: a source that is not in
    // the editor, whole, fails the load, so that no save ever writes one
    // script's text under another's name.
    for (const Notice& notice : notices) {
        // Only notices about the script's source text decide the extra failure; every other notice
        // only gets logged.
        if (notice.kind != NoticeKind::scriptTextLoadFailed &&
            notice.kind != NoticeKind::scriptTextRefused)
            continue;
        const std::string source = pathBelowRoot(root, notice.subject);
        // Each matching notice replaces outcome, so the last one decides the message. A refused
        // source reads "its source tesf/a.txt " followed by the notice's reason.
        outcome = {false, notice.kind == NoticeKind::scriptTextRefused
                              ? "its source " + source + " " + notice.reason
                              : "its source " + source + " cannot be read (" + notice.reason +
                                    "), so it is not loaded"};
    }
    // A version the editor does not know names the script without loading it.
    if (!outcome.ok)
        script.reset();
    return outcome;
}
