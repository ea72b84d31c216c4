// Drawing the map's lines: each run is a one-pixel-wide quad in a client
// pixel projection, so that it covers exactly its pixels.

#include "tilemap_gl/map_lines_gl.h"
#include "tilemap/map_lines.h"

#include <vector>

#include <GL/gl.h>

#include "tilemap/map_view_state.h"
#include "tilemap/tile_map.h"

namespace {

// Each run becomes one quad of whole pixels, its end pixel included: a horizontal run from 3 to 5
// at 7 gives corners (3,7), (6,7), (6,8), (3,8), covering pixels 3, 4 and 5 of row 7.
void drawRuns(const std::vector<PixelRun>& runs, LineColour colour) {
    if (runs.empty())
        return;
    std::vector<GLint> corners;
    // Eight integers a run: four corners of two coordinates each.
    corners.reserve(runs.size() * 8);
    for (const PixelRun& run : runs) {
        const GLint x0 = run.vertical ? run.at : run.from;
        const GLint x1 = run.vertical ? run.at + 1 : run.to + 1;
        const GLint y0 = run.vertical ? run.from : run.at;
        const GLint y1 = run.vertical ? run.to + 1 : run.at + 1;
        corners.insert(corners.end(), {x0, y0, x1, y0, x1, y1, x0, y1});
    }
    glColor4ub(colour.r, colour.g, colour.b, 255);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_INT, 0, corners.data());
    glDrawArrays(GL_QUADS, 0, static_cast<GLsizei>(corners.size() / 2));
    glDisableClientState(GL_VERTEX_ARRAY);
}

} // namespace

void drawMapLines(const TileMap& map, const MapViewState& view, bool edgeLines, bool cellLines) {
    const std::vector<PixelRun> edge = edgeLines ? mapEdgeRuns(map, view) : std::vector<PixelRun>{};
    const std::vector<PixelRun> cells =
        cellLines ? cellLineRuns(map, view) : std::vector<PixelRun>{};
    if (edge.empty() && cells.empty())
        return;
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    // Both matrices are pushed and popped afterwards, so the caller's zoomed view projection is
    // left as it was.
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // A zero client size is taken as 1, since glOrtho rejects equal left and right or bottom and
    // top.
    glOrtho(0.0, view.clientWidth == 0 ? 1.0 : double(view.clientWidth), 0.0,
            view.clientHeight == 0 ? 1.0 : double(view.clientHeight), 0.0, 3.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // Cell lines first, so the edge lines are drawn over them where both fall.
    drawRuns(cells, kCellLineColour);
    drawRuns(edge, kMapEdgeColour);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    // White again, so later textured drawing, which the current colour tints, is not tinted.
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}
