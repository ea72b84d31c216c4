#include "foundation/image.h"

#include <cstdlib>

#include "foundation/texture_queue.h"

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
    textureArea = TextureArea{};
    std::free(pixels);
    pixels = nullptr;
    frameCount = 0;
    pixelWidth = 0;
    pixelHeight = 0;
    id = 0;
    for (std::int32_t& param : params)
        param = 0;
}

bool Image::stepAnimation(std::int64_t tick) {
    bool finished = false;
    if (g_clock.seconds(lastTick, tick) > frameDelay) {
        lastTick = tick;
        ++currentFrame;
    }
    if (currentFrame >= endFrame) {
        finished = true;
        currentFrame = firstFrame;
    }
    return finished;
}

std::int64_t Image::nextFrameChange() const {
    if (currentFrame >= endFrame) // the next step goes back to firstFrame
        return currentFrame != firstFrame ? lastTick : kNoFrameChange;
    const std::uint32_t next = currentFrame + 1 >= endFrame ? firstFrame : currentFrame + 1;
    if (next == currentFrame || !(frameDelay < 1e6))
        return kNoFrameChange;
    if (frameDelay < 0.0)
        return lastTick; // every step moves on
    // The first count at which more than frameDelay seconds have passed.
    const double counts = frameDelay * static_cast<double>(g_clock.frequency);
    return lastTick + static_cast<std::int64_t>(counts) + 1;
}
