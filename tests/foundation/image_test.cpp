#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "foundation/image.h"
#include "foundation/texture_queue.h"

namespace {

// Steps an image through a sequence of frame ticks (in seconds from the
// image's last step) and records (currentFrame, finished) after each call.
struct Step {
    double at;
    std::uint32_t frame;
    bool finished;
};

void expectSteps(Image& image, const std::vector<Step>& steps) {
    const std::int64_t start = image.lastTick;
    for (const Step& step : steps) {
        const std::int64_t tick =
            start + static_cast<std::int64_t>(step.at * static_cast<double>(g_clock.frequency));
        const bool finished = image.stepAnimation(tick);
        EXPECT_EQ(image.currentFrame, step.frame) << "at " << step.at;
        EXPECT_EQ(finished, step.finished) << "at " << step.at;
    }
}

} // namespace

TEST(ImageRecord, ConstructedCleared) {
    const std::int64_t before = g_clock.read();
    Image image;
    EXPECT_EQ(image.frameDelay, 1.0);
    EXPECT_GE(image.lastTick, before);
    EXPECT_EQ(image.texture, 0u);
    EXPECT_EQ(image.frameCount, 0u);
    EXPECT_EQ(image.useCount, 0);
    EXPECT_EQ(image.animationMode, 0);
    EXPECT_STREQ(image.name, "");
    EXPECT_EQ(image.pixels, nullptr);
}

TEST(ImageRecord, ReleaseClearsCountsButKeepsUseCountAndFrames) {
    Image image;
    image.frameCount = 2;
    image.frames[1].right = 0.5;
    image.pixelWidth = 3;
    image.pixelHeight = 4;
    image.id = 9;
    image.params[3] = 2;
    image.useCount = 5;
    image.release();
    EXPECT_EQ(image.frameCount, 0u);
    EXPECT_EQ(image.pixelWidth, 0u);
    EXPECT_EQ(image.pixelHeight, 0u);
    EXPECT_EQ(image.id, 0);
    EXPECT_EQ(image.params[3], 0);
    EXPECT_EQ(image.useCount, 5);
    EXPECT_EQ(image.frames[1].right, 0.5);
}

// A texture shared by images (a page of packed images) is queued for its
// owner to delete once the last of them is released, and only then.
TEST(ImageRecord, ASharedTextureGoesWithTheLastImageReleased) {
    const std::uint32_t owner = registerTextureOwner();
    Image images[3];
    for (Image& image : images) {
        image.texture = 7;
        image.textureOwner = owner;
        image.textureArea = {0.25, 0.5, 0.125, 0.25};
    }
    for (int i = 0; i < 3; ++i)
        addTextureUser(owner, 7);
    EXPECT_EQ(textureUsers(owner, 7), 3u);
    Image single;
    single.texture = 8;
    single.textureOwner = owner;
    single.release();
    EXPECT_EQ(takeRetiredTextures(owner), (std::vector<std::uint32_t>{8}));
    images[0].release();
    images[2].release();
    EXPECT_TRUE(takeRetiredTextures(owner).empty());
    EXPECT_EQ(images[0].textureArea.width, 1.0); // the whole texture again
    EXPECT_EQ(textureUsers(owner, 7), 1u);
    images[1].release();
    EXPECT_EQ(takeRetiredTextures(owner), (std::vector<std::uint32_t>{7}));
    EXPECT_EQ(textureUsers(owner, 7), 0u);
    unregisterTextureOwner(owner);
}

TEST(Animation, ThreeFramesLoopAfterEachDelay) {
    Image image;
    image.endFrame = 3;
    // Steps happen only when strictly more than frameDelay has passed since
    // the last step; the move from 2 to 3 shows frame 0 and reports the end.
    expectSteps(image, {{0.5, 0, false},
                        {1.0, 0, false},
                        {1.01, 1, false},
                        {2.0, 1, false},
                        {2.02, 2, false},
                        {3.03, 0, true},
                        {3.5, 0, false},
                        {4.04, 1, false}});
}

TEST(Animation, LongPauseAdvancesOnlyOneFrame) {
    Image image;
    image.endFrame = 5;
    expectSteps(image, {{10.0, 1, false}, {10.5, 1, false}, {11.01, 2, false}});
}

TEST(Animation, EmptyRangeAlwaysFinishesAtFirstFrame) {
    Image image;
    image.firstFrame = 0;
    image.endFrame = 0;
    expectSteps(image, {{0.1, 0, true}, {1.5, 0, true}, {1.6, 0, true}});
    image.firstFrame = 2;
    image.endFrame = 2;
    image.currentFrame = 7;
    expectSteps(image, {{0.0, 2, true}});
}

// When the next step shows another frame: the moment more than frameDelay
// seconds have passed, unless the range holds one frame.
TEST(ImageRecord, NextFrameChangeIsTheFirstTickAStepMovesTheFrame) {
    struct Case {
        const char* what;
        std::uint32_t first, end, current;
        double delay;
        bool changes;
    };
    const Case cases[] = {
        {"four frames", 0, 4, 1, 0.25, true},
        {"last frame back to the first", 2, 6, 5, 0.5, true},
        {"a range of one frame", 3, 4, 3, 0.25, false},
        {"an empty range", 0, 0, 0, 0.25, false},
        {"a frame past the range: back to the first at once", 1, 3, 5, 0.25, true},
        {"a delay that is not a number", 0, 4, 0, std::nan(""), false},
        {"a delay beyond any run", 0, 4, 0, 1e12, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Image image;
        image.firstFrame = c.first;
        image.endFrame = c.end;
        image.currentFrame = c.current;
        image.frameDelay = c.delay;
        const std::int64_t change = image.nextFrameChange();
        if (!c.changes) {
            EXPECT_EQ(change, kNoFrameChange);
            continue;
        }
        ASSERT_NE(change, kNoFrameChange);
        const std::uint32_t before = image.currentFrame;
        if (change > image.lastTick) {
            Image early = image;
            early.stepAnimation(change - 1);
            EXPECT_EQ(early.currentFrame, before) << "one count before, the frame stays";
        }
        image.stepAnimation(change);
        EXPECT_NE(image.currentFrame, before) << "at the tick, the frame moves on";
    }
}

// reduceFrameLevels gives at each of its units what reduceFrame gives there,
// byte for byte: frames the size of a cell, not a multiple of any unit,
// drawn larger and smaller than their texels, from part of the texels and
// reaching past them (repeated), over texels of every alpha.
TEST(ReducedFrame, EachLevelIsTheFrameReducedAtItsUnit) {
    struct Case {
        std::uint32_t frameWidth, frameHeight, pixelWidth, pixelHeight;
        Frame frame;
    };
    const Case cases[] = {
        {32, 32, 32, 32, {1.0, 0.0, 0.0, 1.0}},
        {37, 23, 20, 30, {0.75, 0.25, 0.1, 0.9}},
        {64, 64, 32, 32, {2.0, 0.0, 0.0, 2.0}},
        {5, 3, 7, 7, {1.0, 0.0, 0.0, 1.0}},
        {100, 70, 9, 13, {0.5, 0.0, 0.5, 1.0}},
    };
    for (const Case& c : cases) {
        Image image;
        image.frameWidth = c.frameWidth;
        image.frameHeight = c.frameHeight;
        image.pixelWidth = c.pixelWidth;
        image.pixelHeight = c.pixelHeight;
        image.frames[2] = c.frame;
        std::vector<std::uint8_t> texels(std::size_t(c.pixelWidth) * c.pixelHeight * 4);
        for (std::size_t i = 0; i < texels.size(); ++i)
            texels[i] = static_cast<std::uint8_t>(i * 97 + i / 7 * 31);
        const TexelSource source{texels.data(), c.pixelWidth};
        const std::vector<ReducedFrame> levels = reduceFrameLevels(image, 2, 3, 4, source);
        ASSERT_EQ(levels.size(), 4u);
        for (std::uint32_t level = 0; level < 4; ++level) {
            SCOPED_TRACE(testing::Message() << c.frameWidth << "x" << c.frameHeight << " level "
                                            << level);
            const ReducedFrame expected = reduceFrame(image, 2, 3u << level, source);
            EXPECT_EQ(levels[level].width, expected.width);
            EXPECT_EQ(levels[level].height, expected.height);
            EXPECT_TRUE(levels[level].rgba == expected.rgba);
            EXPECT_FALSE(expected.rgba.empty());
        }
    }
    Image empty; // no texels: nothing at any level
    empty.frameWidth = empty.frameHeight = 32;
    for (const ReducedFrame& level : reduceFrameLevels(empty, 0, 4, 4, {}))
        EXPECT_TRUE(level.rgba.empty());
}
