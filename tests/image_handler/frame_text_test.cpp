/*
 * Tests the frame-text helpers and the frame list rules. Frames are written as two corners,
 * "(left,bottom)" then "(right,top)", either with six fixed decimals joined by '=' or with four
 * significant digits joined by '-'. parseFrameText reads either form back, and the box readers
 * take single numbers as the C library would. checkNewFrame decides whether a frame may join a
 * list. rebuildFrames copies a list into an Image and resets its frame range.
 */
#include "image_handler_core/frame_text.h"

#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

namespace {

TEST(FormatG4, FourSignificantDigitsWithTheEnginesExponentForm) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {0.123456, "0.1235"},    {0.5, "0.5"},        {1.0, "1."},
        {0.05, "5.e-002"},       {0.0, "0."},         {0.25, "0.25"},
        {0.75, "0.75"},          {100.0, "100."},     {1234.4, "1234."},
        {12346.0, "1.235e+004"}, {9999.7, "1.e+004"}, {0.1, "0.1"},
        {0.09999, "9.999e-002"}, {0.099996, "0.1"},   {-0.25, "-0.25"},
        {2.5e-7, "2.5e-007"},    {1e300, "1.e+300"},  {0.333333, "0.3333"},
        {-1.5, "-1.5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatG4(c.value), c.text) << "value " << c.value;
}

// Either separator, '=' or '-', is accepted. Any value not reached keeps 0, so a text that is cut
// short still gives the numbers before the cut.
TEST(ParseFrameText, ReadsTheFourNumbersOfAnyEntryForm) {
    struct Case {
        const char* text;
        double left, bottom, right, top;
    };
    const Case cases[] = {
        {"(0.5,0.25)=(0.75,0.5)", 0.5, 0.25, 0.75, 0.5},
        {"(0.250000,0.500000)=(0.750000,1.000000)", 0.25, 0.5, 0.75, 1.0},
        {"(1.,5.e-002)-(0.75,1.)", 1.0, 0.05, 0.75, 1.0},
        {"(-2,1e2)=(3.5,-0)", -2.0, 100.0, 3.5, 0.0},
        // Malformed texts read as far as they go.
        {"", 0, 0, 0, 0},
        {"(", 0, 0, 0, 0},
        {"(1", 1, 0, 0, 0},
        {"(1,2", 1, 2, 0, 0},
        {"(1,2)", 1, 2, 0, 0},
        {"(1,2)=(3", 1, 2, 3, 0},
        {"(1,2)=(3,", 1, 2, 3, 0},
        {"garbage", 0, 0, 0, 0},
        {"(,)=(,)", 0, 0, 0, 0},
        {"(a,b)=(c,d)", 0, 0, 0, 0},
        {"(1,2,3)=(4,5)", 1, 2, 4, 5}, // B is "2,3"; R starts three after its ')'
        {")))))))", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const FrameNumbers n = parseFrameText(c.text);
        EXPECT_EQ(n.left, c.left) << c.text;
        EXPECT_EQ(n.bottom, c.bottom) << c.text;
        EXPECT_EQ(n.right, c.right) << c.text;
        EXPECT_EQ(n.top, c.top) << c.text;
    }
}

TEST(ParseFrameText, NeverReadsPastTheText) {
    // The text ends inside the right value; the characters after it in memory
    // must not be read as part of it.
    const std::string memory = "(1,2)=(39,4)";
    for (std::size_t length = 0; length <= memory.size(); ++length) {
        const FrameNumbers n = parseFrameText(std::string_view(memory.data(), length));
        // Eight characters end at "(1,2)=(3", so right must read 3, not the 39 that follows in
        // memory.
        if (length == 8) {
            EXPECT_EQ(n.right, 3.0);
        }
        // The top digit sits at index 10, so no prefix of ten characters or fewer contains any of
        // it.
        if (length <= 10) { // the text ends before the top value
            EXPECT_EQ(n.top, 0.0) << length;
        }
    }
    // Every prefix of a long entry on the heap, exactly sized: the sanitizer
    // build reports any read beyond it.
    const std::string entry = "(0.250000,0.500000)=(0.750000,1.000000)";
    for (std::size_t length = 0; length <= entry.size(); ++length) {
        const std::string piece = entry.substr(0, length);
        // A vector holds exactly the prefix, with no terminating zero after it, so any read past
        // the view's end goes outside the allocation.
        std::vector<char> exact(piece.begin(), piece.end());
        parseFrameText(std::string_view(exact.data(), exact.size()));
    }
}

// Both formats start from the same Frame. The fixed form prints six decimals and '=', while the G4
// form uses formatG4 per value and '-'.
TEST(FrameText, FormatsOfTheTwoPrograms) {
    Frame frame;
    frame.left = 1.0 / 3.0;
    frame.bottom = 0.05;
    frame.right = 1.0;
    frame.top = 0.5;
    EXPECT_EQ(frameTextFixed(frame), "(0.333333,0.050000)=(1.000000,0.500000)");
    EXPECT_EQ(frameTextG4(frame), "(0.3333,5.e-002)-(1.,0.5)");
}

// Integers are clamped to the 32-bit range rather than wrapping, and text that is not a number
// reads as 0.
TEST(BoxNumbers, ReadLikeTheCLibrary) {
    EXPECT_EQ(readInteger("7"), 7);
    EXPECT_EQ(readInteger("  -12abc"), -12);
    EXPECT_EQ(readInteger("+3"), 3);
    EXPECT_EQ(readInteger("abc"), 0);
    EXPECT_EQ(readInteger(""), 0);
    EXPECT_EQ(readInteger("300"), 300);
    EXPECT_EQ(readInteger("99999999999"), 2147483647);
    EXPECT_EQ(readInteger("-99999999999"), -2147483647 - 1);
    EXPECT_EQ(readCoordinate("0.25xyz"), 0.25);
    EXPECT_EQ(readCoordinate("5.e-002"), 0.05);
    EXPECT_EQ(readCoordinate("."), 0.0);
    // A 40-character text comes back as 31 characters.
    EXPECT_EQ(cornerBoxText(std::string(40, '1')).size(), 31u);
}

// A frame is empty when left equals right or bottom equals top. Duplicates are found by comparing
// the values exactly, whatever the adding flag is. Only the full-list refusal depends on adding.
TEST(NewFrame, RefusesEmptyDuplicateAndFullLists) {
    const auto f = [](double l, double b, double r, double t) {
        return Frame{.top = t, .bottom = b, .left = l, .right = r};
    };
    std::vector<Frame> frames = {f(0.5, 0.25, 0.75, 0.5), f(0.01, 0, 1, 1)};
    struct Case {
        Frame frame;
        bool adding;
        EntryVerdict verdict;
    };
    const Case cases[] = {
        {f(0.1, 0.1, 0.2, 0.2), true, EntryVerdict::accepted},
        {f(0.5, 0.1, 0.5, 0.2), true, EntryVerdict::emptyRectangle},
        {f(0.1, 0.3, 0.2, 0.3), true, EntryVerdict::emptyRectangle},
        // Numbers decide, not how they were written: 0.5 and 0.50 are one.
        {f(0.5, 0.25, 0.75, 0.5), true, EntryVerdict::duplicate},
        {f(0.01, 0, 1, 1), false, EntryVerdict::duplicate},
        // One bit apart is another frame.
        {f(std::nextafter(0.5, 1.0), 0.25, 0.75, 0.5), true, EntryVerdict::accepted},
    };
    for (const Case& c : cases)
        EXPECT_EQ(checkNewFrame(frames, c.frame, c.adding), c.verdict)
            << c.frame.left << " " << c.frame.bottom << " " << c.frame.right << " " << c.frame.top;

    frames.clear();
    // Each frame's left is i, so all kMaxFrames entries differ and none is refused as a duplicate
    // while the list fills.
    for (std::size_t i = 0; i < kMaxFrames; ++i)
        frames.push_back(f(double(i), 0, 1000, 1));
    EXPECT_EQ(checkNewFrame(frames, f(0.1, 0.1, 0.2, 0.2), true), EntryVerdict::listFull);
    EXPECT_FALSE(entryRefusalText(EntryVerdict::listFull).empty());
    // With adding false, a full list does not refuse the frame.
    EXPECT_EQ(checkNewFrame(frames, f(0.1, 0.1, 0.2, 0.2), false), EntryVerdict::accepted);
    // A duplicate has no refusal text, while listFull does.
    EXPECT_TRUE(entryRefusalText(EntryVerdict::duplicate).empty());
}

// The frame table is rebuilt from the list's numbers. firstFrame becomes 0 and endFrame becomes
// the new count. currentFrame is reset only when it exceeds the count.
TEST(RebuildFrames, TableFollowsTheListAndTheRangeIsReset) {
    Image image;
    image.frameCount = 5;
    image.firstFrame = 2;
    image.endFrame = 4;
    image.currentFrame = 3;
    const std::vector<Frame> two = {Frame{.top = 0.5, .bottom = 0.25, .left = 0.5, .right = 0.75},
                                    Frame{.top = 1, .bottom = 0, .left = 0, .right = 1.0 / 3}};
    rebuildFrames(image, two);
    ASSERT_EQ(image.frameCount, 2u);
    EXPECT_EQ(image.frames[0].left, 0.5);
    EXPECT_EQ(image.frames[0].bottom, 0.25);
    EXPECT_EQ(image.frames[0].right, 0.75);
    EXPECT_EQ(image.frames[0].top, 0.5);
    EXPECT_EQ(image.frames[1].right, 1.0 / 3); // the number itself, no text between
    EXPECT_EQ(image.firstFrame, 0u);
    EXPECT_EQ(image.endFrame, 2u);
    EXPECT_EQ(image.currentFrame, 0u); // 3 exceeded the new count

    image.currentFrame = 2;
    rebuildFrames(image, two);
    EXPECT_EQ(image.currentFrame, 2u); // equal to the count: the next step wraps it

    // A list longer than kMaxFrames is cut to kMaxFrames entries.
    rebuildFrames(image, std::vector<Frame>(kMaxFrames + 3, Frame{.top = 1, .right = 1}));
    EXPECT_EQ(image.frameCount, kMaxFrames);
    rebuildFrames(image, {});
    EXPECT_EQ(image.frameCount, 0u);
    EXPECT_EQ(image.endFrame, 0u);
}

} // namespace

// formatExact writes the shortest text that readCoordinate turns back into the same double.
TEST(FrameText, FormatExactReadsBackAsTheSameValue) {
    const struct {
        double value;
        const char* text;
    } cases[] = {{23.0 / 32, "0.71875"},
                 {0.25, "0.25"},
                 {1.0, "1"},
                 {0.0, "0"},
                 {1.0 / 3, "0.3333333333333333"},
                 {7.0 / 1024, "0.0068359375"}};
    for (const auto& c : cases) {
        EXPECT_EQ(formatExact(c.value), c.text);
        EXPECT_EQ(readCoordinate(formatExact(c.value)), c.value) << c.text;
    }
}

// With an image size, the list shows left*width, bottom*height, then the size in texels. For
// example, 0.125*128=16, 0.25*64=16, (0.25-0.125)*128=16 and (0.5-0.25)*64=16. With a zero size it
// falls back to G4 fractions. The tip always shows the exact fractions.
TEST(FrameText, ListsShowTexelsAndTipsTheExactFractions) {
    const struct {
        Frame frame;
        std::uint32_t width, height;
        const char* shown;
        const char* tip;
    } cases[] = {
        {Frame{.top = 0.5, .bottom = 0.25, .left = 0.125, .right = 0.25}, 128, 64,
         "16, 16, 16 x 16", "(0.125,0.25)=(0.25,0.5)"},
        {Frame{.top = 3.0 / 128, .bottom = 0, .left = 1.0 / 128, .right = 2.0 / 128}, 128, 128,
         "1, 0, 1 x 3", "(0.0078125,0)=(0.015625,0.0234375)"},
        {Frame{.top = 1, .bottom = 0, .left = 1.0 / 3, .right = 2.0 / 3}, 4, 3,
         "1.333, 0, 1.333 x 3", "(0.3333333333333333,0)=(0.6666666666666666,1)"},
        // No image: the fractions.
        {Frame{.top = 1, .bottom = 0, .left = 0.5, .right = 1}, 0, 0, "(0.5,0.)-(1.,1.)",
         "(0.5,0)=(1,1)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(frameTexelText(c.frame, c.width, c.height), c.shown);
        EXPECT_EQ(frameExactText(c.frame), c.tip);
    }
}
