// Drawing an Image in the current GL context (the views set up the state).

#include <GL/gl.h>

#include "foundation_gl/image_draw.h"

namespace {

// The image's quad with the texture coordinates of frame f (in the image's
// area of its texture), at opacity.
void drawQuad(const Image& image, const Frame& frame, float opacity = 1.0f) {
    const Frame f = frameInTexture(image, frame);
    const double x0 = image.x;
    const double y0 = image.y;
    const double x1 = static_cast<double>(static_cast<std::int64_t>(image.x) + image.frameWidth);
    const double y1 = static_cast<double>(static_cast<std::int64_t>(image.y) + image.frameHeight);
    glBindTexture(GL_TEXTURE_2D, image.texture);
    glColor4f(1.0f, 1.0f, 1.0f, opacity);
    glBegin(GL_QUADS);
    glTexCoord2d(f.left, f.bottom);
    glVertex2d(x0, y0);
    glTexCoord2d(f.right, f.bottom);
    glVertex2d(x1, y0);
    glTexCoord2d(f.right, f.top);
    glVertex2d(x1, y1);
    glTexCoord2d(f.left, f.top);
    glVertex2d(x0, y1);
    glEnd();
}

} // namespace

bool drawImage(Image& image, std::int64_t tick) {
    const bool finished = image.stepAnimation(tick);
    drawImageFrame(image, image.currentFrame);
    return finished;
}

void drawImageFrame(const Image& image, std::uint32_t index, float opacity) {
    if (index >= kMaxFrames)
        return;
    drawQuad(image, image.frames[index], opacity);
}

void drawWholeTexture(const Image& image) {
    Frame whole;
    whole.left = 0;
    whole.bottom = 0;
    whole.right = 1;
    whole.top = 1;
    drawQuad(image, whole);
}

void drawOutline(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
    glBegin(GL_LINE_STRIP);
    glVertex2d(x0, y1);
    glVertex2d(x1, y1);
    glVertex2d(x1, y0);
    glVertex2d(x0, y0);
    glVertex2d(x0, y1);
    glEnd();
}
