#include "image.h"

#include <cstdlib>

#include "texture_queue.h"

Image::Image() {
    lastTick = g_clock.read();
}

void Image::release() {
    if (texture != 0) {
        // Deleted later by the owner that made it, with its context current.
        retireTexture(textureOwner, texture);
        texture = 0;
    }
    textureOwner = 0;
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
