/*
 * Manages an Image's pixels, GPU texture and frame animation, and reduces frames to averaged
 * colours. Textures are never deleted here: they go to retireTexture together with the owner that
 * made them. stepAnimation and nextFrameChange count g_clock ticks from lastTick. For reduction,
 * frameSums samples each frame pixel from the texel source and sums alpha-weighted colours in unit
 * x unit blocks. halved merges those sums for coarser levels, and rounded turns them into
 * ReducedFrame bytes.
 */
#include "foundation/image.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <utility>

#include "foundation/texture_queue.h"

Image::Image() {
    // The first frame change waits frameDelay from construction, not from some earlier tick.
    lastTick = g_clock.read();
}

void Image::release() {
    if (texture != 0) {
        // Deleted later by the owner that made it, with its context current.
        retireTexture(textureOwner, texture);
        texture = 0;
    }
    textureOwner = 0;
    upload = 0;
    textureArea = TextureArea{};
    opaque = false;
    std::free(pixels);
    pixels = nullptr;
    frameCount = 0;
    pixelWidth = 0;
    pixelHeight = 0;
    id = 0;
    for (std::int32_t& param : params)
        param = 0;
}

// Moves a freshly loaded picture in: fresh loses its pixels, and its texture is retired. The
// current frame survives when it still lies in the new range.
void Image::takePicture(Image& fresh) {
    if (texture != 0) {
        retireTexture(textureOwner, texture);
        texture = 0;
    }
    textureOwner = 0;
    textureArea = TextureArea{};
    opaque = false;
    std::free(pixels);
    pixels = std::exchange(fresh.pixels, nullptr);
    pixelWidth = fresh.pixelWidth;
    pixelHeight = fresh.pixelHeight;
    frameWidth = fresh.frameWidth;
    frameHeight = fresh.frameHeight;
    flag = fresh.flag;
    firstFrame = fresh.firstFrame;
    endFrame = fresh.endFrame;
    animationMode = fresh.animationMode;
    id = fresh.id;
    frameCount = fresh.frameCount;
    frameDelay = fresh.frameDelay;
    std::copy(std::begin(fresh.frames), std::end(fresh.frames), std::begin(frames));
    std::copy(std::begin(fresh.params), std::end(fresh.params), std::begin(params));
    if (currentFrame < firstFrame || currentFrame >= endFrame)
        currentFrame = firstFrame;
    if (fresh.texture != 0)
        retireTexture(fresh.textureOwner, fresh.texture);
    fresh.texture = 0;
}

bool Image::stepAnimation(std::int64_t tick) {
    bool finished = false;
    // Strictly more than frameDelay seconds must pass; each call moves on by at most one frame.
    if (g_clock.seconds(lastTick, tick) > frameDelay) {
        lastTick = tick;
        ++currentFrame;
    }
    // Wraps to firstFrame and reports the loop's end to the caller.
    if (currentFrame >= endFrame) {
        finished = true;
        currentFrame = firstFrame;
    }
    return finished;
}

std::int64_t Image::nextFrameChange() const {
    // The next stepAnimation wraps at once, so the change is already due at lastTick. If
    // firstFrame is itself past endFrame, the frame never changes.
    if (currentFrame >= endFrame) // the next step goes back to firstFrame
        return currentFrame != firstFrame ? lastTick : kNoFrameChange;
    const std::uint32_t next = currentFrame + 1 >= endFrame ? firstFrame : currentFrame + 1;
    // A one-frame loop, a delay of 1e6 seconds or more, or a NaN delay never changes frame.
    if (next == currentFrame || !(frameDelay < 1e6))
        return kNoFrameChange;
    if (frameDelay < 0.0)
        return lastTick; // every step moves on
    // The first count at which more than frameDelay seconds have passed.
    const double counts = frameDelay * static_cast<double>(g_clock.frequency);
    // For example, a delay of 0.1 at a frequency of 10,000,000 gives counts of 1,000,000, so the
    // change is due at lastTick + 1,000,001.
    return lastTick + static_cast<std::int64_t>(counts) + 1;
}

bool everyTexelOpaque(const Image& image) {
    if (image.pixels == nullptr)
        return false;
    const std::size_t texels = std::size_t(image.pixelWidth) * image.pixelHeight;
    // Four bytes per texel, with alpha at offset 3.
    for (std::size_t i = 0; i < texels; ++i)
        if (image.pixels[i * 4 + 3] != 255)
            return false;
    return true;
}

namespace {

// The texel sampled by drawn pixel i of count (its centre at (i + 0.5) /
// count of the span from `from` to `to`), in a texture of `size` texels that
// repeats.
std::uint32_t sampledTexel(double from, double to, std::uint32_t i, std::uint32_t count,
                           std::uint32_t size) {
    // For example, from 0, to 1, count 4, size 8 and i 1 give a position of 1.5 / 4 * 8 = 3, so
    // texel 3.
    const double position = (from + (i + 0.5) / count * (to - from)) * size;
    if (!std::isfinite(position))
        return 0;
    // The clamp keeps the cast in range. The double modulo wraps negatives: a whole of -1 with
    // size 8 gives ((-1 % 8) + 8) % 8 = 7.
    const auto whole = static_cast<std::int64_t>(std::floor(std::clamp(position, -1e9, 1e9)));
    return static_cast<std::uint32_t>(((whole % size) + size) % size);
}

} // namespace

namespace {

// The sums of a frame reduced at `unit` (red, green and blue weighted by
// alpha, and alpha, a texel's unit x unit pixels each), width x height of
// them; empty as reduceFrame is.
struct FrameSums {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint64_t> sums;
};

FrameSums frameSums(const Image& image, std::uint32_t frame, std::uint32_t unit,
                    const TexelSource& source) {
    FrameSums reduced;
    const std::uint32_t width = image.frameWidth;
    const std::uint32_t height = image.frameHeight;
    // Any of these gives empty sums, which reduceFrame and reduceFrameLevels return as empty
    // results.
    if (frame >= kMaxFrames || width == 0 || height == 0 || unit == 0 ||
        source.texels == nullptr || image.pixelWidth == 0 || image.pixelHeight == 0)
        return reduced;
    // Ceiling division: a width of 10 at unit 4 gives 3 blocks, the last covering 2 columns.
    reduced.width = (width + unit - 1) / unit;
    reduced.height = (height + unit - 1) / unit;
    reduced.sums.assign(std::size_t(reduced.width) * reduced.height * 4, 0);
    const Frame& f = image.frames[frame];
    // Columns are the same for every row, so they are sampled once here rather than per pixel.
    std::vector<std::uint32_t> columns(width);
    for (std::uint32_t x = 0; x < width; ++x)
        columns[x] = sampledTexel(shiftedFrameCoordinate(f.left, image.pixelWidth),
                                  shiftedFrameCoordinate(f.right, image.pixelWidth), x, width,
                                  image.pixelWidth);
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint32_t row =
            sampledTexel(shiftedFrameCoordinate(f.bottom, image.pixelHeight),
                         shiftedFrameCoordinate(f.top, image.pixelHeight), y, height,
                         image.pixelHeight);
        // Rows are source.stride texels apart, at 4 bytes per texel.
        const std::uint8_t* texels = source.texels + std::size_t(row) * source.stride * 4;
        std::uint64_t* sum = &reduced.sums[std::size_t(y / unit) * reduced.width * 4];
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint8_t* t = texels + std::size_t(columns[x]) * 4;
            std::uint64_t* s = sum + std::size_t(x / unit) * 4;
            const std::uint32_t alpha = t[3];
            // Source texels are B, G, R, A, while the sums are kept as R, G, B, A.
            s[0] += std::uint32_t(t[2]) * alpha;
            s[1] += std::uint32_t(t[1]) * alpha;
            s[2] += std::uint32_t(t[0]) * alpha;
            s[3] += alpha;
        }
    }
    return reduced;
}

// The sums at twice the unit: each the sum of 2 x 2 of them.
FrameSums halved(const FrameSums& from) {
    FrameSums to;
    // An odd width rounds up: 5 becomes 3, and the last one sums a single column.
    to.width = (from.width + 1) / 2;
    to.height = (from.height + 1) / 2;
    to.sums.assign(std::size_t(to.width) * to.height * 4, 0);
    for (std::uint32_t y = 0; y < from.height; ++y)
        for (std::uint32_t x = 0; x < from.width; ++x) {
            const std::uint64_t* s = &from.sums[(std::size_t(y) * from.width + x) * 4];
            std::uint64_t* d = &to.sums[(std::size_t(y / 2) * to.width + x / 2) * 4];
            for (int c = 0; c < 4; ++c)
                d[c] += s[c];
        }
    return to;
}

// The mean of each texel's unit x unit pixels.
ReducedFrame rounded(const FrameSums& sums, std::uint32_t unit) {
    ReducedFrame reduced;
    reduced.width = sums.width;
    reduced.height = sums.height;
    const std::uint64_t area = std::uint64_t(unit) * unit;
    reduced.rgba.resize(sums.sums.size());
    for (std::size_t i = 0; i < sums.sums.size(); i += 4) {
        // Alpha is the rounded mean over unit x unit pixels.
        reduced.rgba[i + 3] = static_cast<std::uint8_t>((sums.sums[i + 3] + area / 2) / area);
        for (int c = 0; c < 3; ++c)
            reduced.rgba[i + c] =
                static_cast<std::uint8_t>((sums.sums[i + c] + area * 255 / 2) / (area * 255));
    }
    return reduced;
}

} // namespace

ReducedFrame reduceFrame(const Image& image, std::uint32_t frame, std::uint32_t unit,
                         const TexelSource& source) {
    const FrameSums sums = frameSums(image, frame, unit, source);
    if (sums.sums.empty())
        return {};
    return rounded(sums, unit);
}

std::vector<ReducedFrame> reduceFrameLevels(const Image& image, std::uint32_t frame,
                                            std::uint32_t unit, std::uint32_t levels,
                                            const TexelSource& source) {
    // Always levels entries long; when nothing can be sampled, all of them are empty.
    std::vector<ReducedFrame> reduced(levels);
    FrameSums sums = frameSums(image, frame, unit, source);
    if (sums.sums.empty())
        return reduced;
    // The unit doubles with each level, so rounded divides by the matching area: unit 2 over three
    // levels gives areas 4, 16 and 64.
    for (std::uint32_t level = 0; level < levels; ++level, unit *= 2) {
        if (level > 0)
            sums = halved(sums);
        reduced[level] = rounded(sums, unit);
    }
    return reduced;
}

MeanColour meanColour(const Image& image, std::uint32_t frame, const TexelSource& source) {
    // The frame at its own size, pixel by pixel, then the mean of them all.
    const ReducedFrame whole = reduceFrame(image, frame, 1, source);
    MeanColour mean;
    if (whole.rgba.empty())
        return mean;
    std::uint64_t sums[4] = {};
    for (std::size_t i = 0; i < whole.rgba.size(); ++i)
        sums[i % 4] += whole.rgba[i];
    const std::uint64_t texels = whole.rgba.size() / 4;
    // Half the count is added before dividing, so each mean rounds to the nearest value rather
    // than down.
    mean.r = static_cast<std::uint8_t>((sums[0] + texels / 2) / texels);
    mean.g = static_cast<std::uint8_t>((sums[1] + texels / 2) / texels);
    mean.b = static_cast<std::uint8_t>((sums[2] + texels / 2) / texels);
    mean.a = static_cast<std::uint8_t>((sums[3] + texels / 2) / texels);
    return mean;
}
