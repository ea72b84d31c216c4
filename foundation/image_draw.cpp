// Drawing an Image in the current GL context (the views set up the state).

#include <GL/gl.h>

#include "image.h"

// Steps the animation before drawing, so the quad shows the frame this step chose; returns
// stepAnimation's result.
bool Image::draw() {
    const bool finished = stepAnimation();
    drawFrame(currentFrame);
    return finished;
}

// An index at or past kMaxFrames draws nothing. The quad spans frameWidth x frameHeight from (x,
// y), and the frame's left/bottom texture corner lands on (x, y).
void Image::drawFrame(std::uint32_t index) {
    if (index >= kMaxFrames)
        return;
    const Frame& f = frames[index];
    const double x0 = x;
    const double y0 = y;
    const double x1 = static_cast<double>(static_cast<std::int64_t>(x) + frameWidth);
    const double y1 = static_cast<double>(static_cast<std::int64_t>(y) + frameHeight);
    glBindTexture(GL_TEXTURE_2D, texture);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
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

// Five vertices close the loop, starting and ending at (x0, y1).
void drawOutline(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
    glBegin(GL_LINE_STRIP);
    glVertex2d(x0, y1);
    glVertex2d(x1, y1);
    glVertex2d(x1, y0);
    glVertex2d(x0, y0);
    glVertex2d(x0, y1);
    glEnd();
}
