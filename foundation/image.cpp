#include "image.h"

#include <GL/gl.h>

#include <cstdlib>

Image::Image() {
    lastTick = g_clock.read();
}

void Image::release() {
    if (texture != 0) {
        const GLuint textureName = texture;
        glDeleteTextures(1, &textureName);
        texture = 0;
    }
    std::free(pixels);
    pixels = nullptr;
    frameCount = 0;
    pixelWidth = 0;
    pixelHeight = 0;
    id = 0;
    for (std::int32_t& param : params)
        param = 0;
}

bool Image::stepAnimation() {
    bool finished = false;
    if (g_clock.seconds(lastTick, g_clock.frameTick) > frameDelay) {
        lastTick = g_clock.frameTick;
        ++currentFrame;
    }
    if (currentFrame >= endFrame) {
        finished = true;
        currentFrame = firstFrame;
    }
    return finished;
}

bool Image::draw() {
    const bool finished = stepAnimation();
    drawFrame(currentFrame);
    return finished;
}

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

void drawOutline(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
    glBegin(GL_LINE_STRIP);
    glVertex2d(x0, y1);
    glVertex2d(x1, y1);
    glVertex2d(x1, y0);
    glVertex2d(x0, y0);
    glVertex2d(x0, y1);
    glEnd();
}
