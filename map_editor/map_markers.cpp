/*
 * Places and draws the markers for a map's portals and player starts over the map view, and finds
 * which marker a click hits. mapMarkers lists portals first, then starts. markerBox turns a
 * marker's tile into a pixel box in bottom-up client coordinates, moving off-map positions to the
 * nearest edge tile and flagging them as outside. drawMarkers draws each box as a coloured ring
 * around a black ring, with a small pixel label in the middle, and restores both GL matrices
 * afterwards. markerAt tests the same boxes in reverse order, so the marker drawn last is the one
 * picked.
 */
#include "map_editor_lib/map_markers.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "tilemap/view_mapping.h"

namespace {

// Glyphs of three by five pixels, rows from the top, bit 2 the left column.
constexpr std::uint8_t kDigits[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};
constexpr std::uint8_t kLetterP[5] = {6, 5, 6, 4, 4};
constexpr std::int32_t kGlyphScale = 2; // client pixels a glyph pixel
constexpr std::int32_t kGlyphWidth = 3 * kGlyphScale;
constexpr std::int32_t kGlyphHeight = 5 * kGlyphScale;
constexpr std::int32_t kGlyphGap = kGlyphScale;

// Only digits and "P" have glyphs; any other character gets nullptr and is skipped, leaving a gap.
const std::uint8_t* glyphOf(char c) {
    if (c >= '0' && c <= '9')
        return kDigits[c - '0'];
    return c == 'P' ? kLetterP : nullptr;
}

// The first client pixel whose centre lies at or beyond world position
// `world` along an axis showing `shown` units over `pixels` pixels from
// `camera` (as the map's lines place themselves, map_lines.h).
std::int64_t firstPixelAt(std::int64_t world, std::int64_t camera, std::uint32_t shown,
                          std::uint32_t pixels) {
    // A zero size counts as one, so an empty view still gives a finite scale. Example: 640 pixels
    // over 320 units is 2 per unit, and world 10 with camera 0 gives ceil(20 - 0.5) = 20.
    const double perUnit = double(pixels == 0 ? 1 : pixels) / double(shown == 0 ? 1 : shown);
    return static_cast<std::int64_t>(std::ceil(double(world - camera) * perUnit - 0.5));
}

// [from, to) widened about its middle to at least kMarkerPixels.
void widen(std::int64_t& from, std::int64_t& to) {
    if (to - from >= kMarkerPixels)
        return;
    // A box [10, 14) has middle 12 and becomes kMarkerPixels wide, starting kMarkerPixels / 2
    // before 12, so a marker stays centred on its tile however small the tile is drawn.
    const std::int64_t middle = (from + to) / 2;
    from = middle - kMarkerPixels / 2;
    to = from + kMarkerPixels;
}

void quad(std::vector<GLint>& corners, std::int32_t x0, std::int32_t y0, std::int32_t x1,
          std::int32_t y1) {
    // Appends one axis-aligned quad as eight ints, four corners going around it.
    corners.insert(corners.end(), {x0, y0, x1, y0, x1, y1, x0, y1});
}

void drawQuads(const std::vector<GLint>& corners, MarkerColour colour) {
    if (corners.empty())
        return;
    glColor4ub(colour.r, colour.g, colour.b, 255);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_INT, 0, corners.data());
    // Each vertex is two ints, so the vertex count is half the array.
    glDrawArrays(GL_QUADS, 0, static_cast<GLsizei>(corners.size() / 2));
    glDisableClientState(GL_VERTEX_ARRAY);
}

} // namespace

std::vector<MapMarker> mapMarkers(const TileMap& map) {
    std::vector<MapMarker> markers;
    markers.reserve(kPortalCount + kStartCount);
    for (std::uint32_t i = 0; i < kPortalCount; ++i)
        markers.push_back({{MarkerKind::portal, i}, map.portals[i]});
    for (std::uint32_t i = 0; i < kStartCount; ++i)
        markers.push_back({{MarkerKind::start, i}, map.playerStarts[i]});
    return markers;
}

TilePos& markerPosition(TileMap& map, MarkerId id) {
    // The index wraps by the array's size, so an id beyond the range still names a real slot:
    // start kStartCount is start 0.
    return id.kind == MarkerKind::start ? map.playerStarts[id.index % kStartCount]
                                        : map.portals[id.index % kPortalCount];
}

std::string markerLabel(MarkerId id) {
    const std::string number = std::to_string(id.index);
    // Starts show their bare index and portals add a "P" in front: start 2 is "2", portal 2 is
    // "P2".
    return id.kind == MarkerKind::start ? number : "P" + number;
}

MarkerBox markerBox(const TileMap& map, const MapViewState& view, TilePos at) {
    MarkerBox box;
    if (map.width == 0 || map.height == 0)
        return box;
    // A position past the map is drawn on the nearest edge tile and flagged outside, which
    // markerColour turns into kOutsideColour.
    box.outside = at.x >= map.width || at.y >= map.height;
    const std::uint32_t column = std::min<std::uint32_t>(at.x, map.width - 1);
    const std::uint32_t row = std::min<std::uint32_t>(at.y, map.height - 1);
    const ShownExtent shown = shownExtent(view);
    const auto cameraX = static_cast<std::int32_t>(view.cameraX);
    const auto cameraY = static_cast<std::int32_t>(view.cameraY);
    const std::int64_t worldLeft = std::int64_t(column) * kTileSize;
    // Rows count down from the top while world y grows upward, so in a 10-row map the bottom of
    // row 0 is 9 tiles up.
    const std::int64_t worldBottom = std::int64_t(map.height - 1 - row) * kTileSize;
    std::int64_t left = firstPixelAt(worldLeft, cameraX, shown.width, view.clientWidth);
    std::int64_t right =
        firstPixelAt(worldLeft + kTileSize, cameraX, shown.width, view.clientWidth);
    std::int64_t bottom = firstPixelAt(worldBottom, cameraY, shown.height, view.clientHeight);
    std::int64_t top =
        firstPixelAt(worldBottom + kTileSize, cameraY, shown.height, view.clientHeight);
    widen(left, right);
    widen(bottom, top);
    // Clamping to plus or minus 2^24 keeps the 64-bit coordinates within int32 range before they
    // become GL ints.
    const auto clamp = [](std::int64_t v) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, -(1 << 24), 1 << 24));
    };
    box.left = clamp(left);
    box.right = clamp(right);
    box.bottom = clamp(bottom);
    box.top = clamp(top);
    return box;
}

MarkerColour markerColour(MarkerId id, bool outside) {
    if (outside)
        return kOutsideColour;
    return id.kind == MarkerKind::start ? kStartColour : kPortalColour;
}

std::optional<MarkerId> markerAt(const TileMap& map, const MapViewState& view,
                                 const std::vector<MapMarker>& markers, std::int32_t x,
                                 std::int32_t y) {
    const std::int32_t height = view.clientHeight == 0 ? 1 : std::int32_t(view.clientHeight);
    // Mouse y counts from the top, and up flips it into the boxes' bottom-up coordinates: in a
    // 480-pixel view, y 0 is up 479.
    const std::int32_t up = height - 1 - y;
    for (auto marker = markers.rbegin(); marker != markers.rend(); ++marker) {
        const MarkerBox box = markerBox(map, view, marker->at);
        const bool inside = x >= box.left && x < box.right && up >= box.bottom && up < box.top;
        // Only the band kMarkerGrip pixels wide along the inside edges picks a marker, so a click
        // in the middle of a box returns no marker.
        const bool inRing = x < box.left + kMarkerGrip || x >= box.right - kMarkerGrip ||
                            up < box.bottom + kMarkerGrip || up >= box.top - kMarkerGrip;
        if (inside && inRing)
            return marker->id;
    }
    return std::nullopt;
}

TilePos markerCell(const TileMap& map, std::int32_t column, std::int32_t row) {
    const auto within = [](std::int32_t value, std::uint32_t size) {
        // Values are clamped to the map and to 0..255 so they fit the uint8 TilePos; an empty
        // dimension gives 0.
        const std::int32_t last =
            size == 0 ? 0 : std::int32_t(std::min<std::uint32_t>(size, 256) - 1);
        return static_cast<std::uint8_t>(std::clamp(value, 0, last));
    };
    return {within(column, map.width), within(row, map.height)};
}

void drawMarkers(const TileMap& map, const MapViewState& view,
                 const std::vector<MapMarker>& markers) {
    if (!map.loaded || map.width == 0 || map.height == 0 || markers.empty())
        return;
    // Texturing and blending are off, so the quads draw in flat colour.
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // One unit is one client pixel with the origin at the bottom left, the same coordinates
    // markerBox produces.
    glOrtho(0.0, view.clientWidth == 0 ? 1.0 : double(view.clientWidth), 0.0,
            view.clientHeight == 0 ? 1.0 : double(view.clientHeight), 0.0, 3.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    for (const MapMarker& marker : markers) {
        const MarkerBox box = markerBox(map, view, marker.at);
        // A coloured ring two pixels wide with a black one inside it, so
        // that it shows over light and dark art alike.
        std::vector<GLint> ring;
        std::vector<GLint> inner;
        const auto frame = [](std::vector<GLint>& out, std::int32_t l, std::int32_t b,
                              std::int32_t r, std::int32_t t, std::int32_t width) {
            quad(out, l, b, r, b + width);
            quad(out, l, t - width, r, t);
            quad(out, l, b + width, l + width, t - width);
            quad(out, r - width, b + width, r, t - width);
        };
        frame(ring, box.left, box.bottom, box.right, box.top, 2);
        // The inner ring starts 2 pixels in, so it lies just inside the coloured ring without
        // overlapping it.
        frame(inner, box.left + 2, box.bottom + 2, box.right - 2, box.top - 2, 1);
        drawQuads(inner, {0, 0, 0});
        const MarkerColour colour = markerColour(marker.id, box.outside);
        drawQuads(ring, colour);
        // The label in the middle, on black.
        const std::string label = markerLabel(marker.id);
        const auto glyphs = static_cast<std::int32_t>(label.size());
        // Glyphs are 6 by 10 pixels with 2 between them, so "P3" is 2 * 6 + 2 = 14 pixels wide.
        const std::int32_t width = glyphs * kGlyphWidth + (glyphs - 1) * kGlyphGap;
        const std::int32_t x0 = (box.left + box.right - width) / 2;
        const std::int32_t y0 = (box.bottom + box.top - kGlyphHeight) / 2;
        std::vector<GLint> backing;
        // The black backing reaches one pixel past the label on each side.
        quad(backing, x0 - 1, y0 - 1, x0 + width + 1, y0 + kGlyphHeight + 1);
        drawQuads(backing, {0, 0, 0});
        std::vector<GLint> text;
        for (std::int32_t g = 0; g < glyphs; ++g) {
            const std::uint8_t* glyph = glyphOf(label[std::size_t(g)]);
            if (glyph == nullptr)
                continue;
            const std::int32_t gx = x0 + g * (kGlyphWidth + kGlyphGap);
            for (std::int32_t line = 0; line < 5; ++line)
                for (std::int32_t bit = 0; bit < 3; ++bit)
                    if (glyph[line] & (4 >> bit)) {
                        const std::int32_t px = gx + bit * kGlyphScale;
                        const std::int32_t py = y0 + (4 - line) * kGlyphScale;
                        quad(text, px, py, px + kGlyphScale, py + kGlyphScale);
                    }
        }
        drawQuads(text, colour);
    }
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    // Colour is reset to opaque white so that later drawing does not keep the last marker's
    // colour.
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}
