// The parts of the tile map that call GL: texture upload and drawing.

#include "map_textures.h"

#include <algorithm>

#include <GL/gl.h>

#include "tile_map.h"

void uploadTextures(TileMap& map, TextureOwner& owner, const LoaderOptions& options) {
    owner.deleteRetired();
    if (!map.loaded)
        return;
    owner.upload(map.nullBrush, options.keepPixels);
    for (ImageList& list : map.layerImages) {
        ImageNode* node = list.head;
        for (std::int32_t i = 0; i < list.count; ++i, node = node->next)
            owner.upload(node->image, options.keepPixels);
    }
}

namespace {

// A cell whose image could not be read: a magenta square crossed in black,
// so that the person sees the cell is there and its image is not. Leaves
// texturing on and the colour white, as the image drawing expects.
void drawMissingImage(const Image& image) {
    const double x0 = image.x;
    const double y0 = image.y;
    const double x1 = x0 + image.frameWidth;
    const double y1 = y0 + image.frameHeight;
    glDisable(GL_TEXTURE_2D);
    glColor4f(1.0f, 0.0f, 1.0f, 1.0f);
    glBegin(GL_QUADS);
    glVertex2d(x0, y0);
    glVertex2d(x1, y0);
    glVertex2d(x1, y1);
    glVertex2d(x0, y1);
    glEnd();
    glColor4f(0.0f, 0.0f, 0.0f, 1.0f);
    glBegin(GL_LINES);
    glVertex2d(x0, y0);
    glVertex2d(x1, y1);
    glVertex2d(x0, y1);
    glVertex2d(x1, y0);
    glEnd();
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glEnable(GL_TEXTURE_2D);
}

} // namespace

void TileMap::render() {
    forEachDrawnImage([this](Image& image) {
        if (isUnreadable(&image))
            drawMissingImage(image);
        else
            image.draw();
    });
}
