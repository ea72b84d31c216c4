// The rules that check what is typed into the pane's boxes.
#include "image_handler_core/pane_values.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(BoxRules, EachKindTakesItsNumbersAndRefusesTheRestWithAReason) {
    const std::string manyNines(400, '9');
    struct Case {
        const BoxRule* rule;
        const char* text;
        BoxVerdict verdict;
        double value;       // when accepted
        const char* reason; // when not
    };
    const Case cases[] = {
        {&kIdRule, "7", BoxVerdict::accepted, 7, ""},
        {&kIdRule, "-2147483648", BoxVerdict::accepted, -2147483648.0, ""},
        {&kIdRule, "+12", BoxVerdict::accepted, 12, ""},
        {&kIdRule, "007", BoxVerdict::accepted, 7, ""},
        {&kIdRule, "", BoxVerdict::incomplete, 0, "Id: a whole number, please"},
        {&kIdRule, "-", BoxVerdict::incomplete, 0, "Id: a whole number, please"},
        {&kIdRule, "abc", BoxVerdict::refused, 0, "Id: whole numbers only"},
        {&kIdRule, "12abc", BoxVerdict::refused, 0, "Id: whole numbers only"},
        {&kIdRule, " 1", BoxVerdict::refused, 0, "Id: whole numbers only"},
        {&kIdRule, "1.5", BoxVerdict::refused, 0, "Id: whole numbers only"},
        {&kIdRule, "2147483648", BoxVerdict::refused, 0, "Id: at most 2147483647"},
        {&kIdRule, "99999999999", BoxVerdict::refused, 0, "Id: at most 2147483647"},
        {&kIdRule, manyNines.c_str(), BoxVerdict::refused, 0, "Id: at most 2147483647"},
        {&kParamRules[2], "-2147483649", BoxVerdict::refused, 0, "Param 2: at least -2147483648"},
        {&kFrameWidthRule, "255", BoxVerdict::accepted, 255, ""},
        {&kFrameWidthRule, "0", BoxVerdict::accepted, 0, ""},
        {&kFrameWidthRule, "256", BoxVerdict::refused, 0, "Width: at most 255 (one byte)"},
        {&kFrameHeightRule, "300", BoxVerdict::refused, 0, "Height: at most 255 (one byte)"},
        {&kFrameHeightRule, "-", BoxVerdict::refused, 0, "Height: not below 0"},
        {&kCornerRules[0], "0.0078125", BoxVerdict::accepted, 1.0 / 128, ""},
        {&kCornerRules[0], "5.e-002", BoxVerdict::accepted, 0.05, ""},
        {&kCornerRules[0], ".5", BoxVerdict::accepted, 0.5, ""},
        {&kCornerRules[0], "-2", BoxVerdict::accepted, -2, ""},
        {&kCornerRules[0], "+1E2", BoxVerdict::accepted, 100, ""},
        {&kCornerRules[1], "1.", BoxVerdict::accepted, 1, ""},
        {&kCornerRules[1], "", BoxVerdict::incomplete, 0, "y: a number, please"},
        {&kCornerRules[1], "-.", BoxVerdict::incomplete, 0, "y: a number, please"},
        {&kCornerRules[2], "1e", BoxVerdict::incomplete, 0, "x`: a number, please"},
        {&kCornerRules[2], "1e-", BoxVerdict::incomplete, 0, "x`: a number, please"},
        {&kCornerRules[2], "e1", BoxVerdict::refused, 0, "x`: numbers only"},
        {&kCornerRules[3], "0,5", BoxVerdict::refused, 0, "y`: numbers only"},
        {&kCornerRules[3], "inf", BoxVerdict::refused, 0, "y`: numbers only"},
        {&kCornerRules[3], "nan", BoxVerdict::refused, 0, "y`: numbers only"},
        {&kCornerRules[3], "0x1p3", BoxVerdict::refused, 0, "y`: numbers only"},
        {&kCornerRules[3], "1e999", BoxVerdict::refused, 0, "y`: too large or too small"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rule->name) + " \"" + c.text + "\"");
        const BoxCheck check = checkBoxText(*c.rule, c.text);
        EXPECT_EQ(check.verdict, c.verdict);
        EXPECT_EQ(check.reason, c.reason);
        if (c.verdict == BoxVerdict::accepted) {
            EXPECT_EQ(check.coordinate, c.value);
            if (c.rule->kind == BoxKind::integer) {
                EXPECT_EQ(check.integer, std::int64_t(c.value));
            }
        }
    }
}

// The corner boxes of an open image: whole numbers are texels, other
// numbers fractions of the side; each stands for the exact fraction, and a
// corner outside the image is refused. Shown back, a texel edge reads as
// whole texels and anything else as its fraction.
TEST(CornerBoxes, TakeTexelsOrFractionsInsideTheImageAndShowThemBack) {
    const char* const outsideX = "x: inside the image: 0 to 128 texels, or 0. to 1. of its width";
    const char* const outsideY = "y: inside the image: 0 to 3 texels, or 0. to 1. of its height";
    struct Case {
        int box; // kCornerRules index: 0 x (width 128), 1 y (height 3)
        const char* text;
        BoxVerdict verdict;
        double value; // the fraction kept
        bool inTexels;
        const char* reason;
        const char* shown; // cornerText of the value
    };
    const Case cases[] = {
        {0, "16", BoxVerdict::accepted, 0.125, true, "", "16"},
        {0, "1", BoxVerdict::accepted, 0.0078125, true, "", "1"}, // exact only in binary
        {0, "+3", BoxVerdict::accepted, 3.0 / 128, true, "", "3"},
        {0, "0", BoxVerdict::accepted, 0.0, true, "", "0"},
        {0, "128", BoxVerdict::accepted, 1.0, true, "", "128"},
        {0, "1.", BoxVerdict::accepted, 1.0, false, "", "128"},
        {0, "0.0078125", BoxVerdict::accepted, 0.0078125, false, "", "1"},
        {0, "5.e-002", BoxVerdict::accepted, 0.05, false, "", "5.e-002"},
        {0, "0.3", BoxVerdict::accepted, 0.3, false, "", "0.3"},
        {0, "129", BoxVerdict::refused, 0, false, outsideX, ""},
        {0, "-1", BoxVerdict::refused, 0, false, outsideX, ""},
        {0, "1.5", BoxVerdict::refused, 0, false, outsideX, ""},
        {0, "-0.25", BoxVerdict::refused, 0, false, outsideX, ""},
        {0, "-", BoxVerdict::incomplete, 0, false, "x: a number, please", ""},
        // Thirds are exact in no binary fraction: the division's own result
        // is the edge, and it shows as whole texels again.
        {1, "1", BoxVerdict::accepted, 1.0 / 3, true, "", "1"},
        {1, "2", BoxVerdict::accepted, 2.0 / 3, true, "", "2"},
        {1, "0.5", BoxVerdict::accepted, 0.5, false, "", "0.5"},
        {1, "4", BoxVerdict::refused, 0, false, outsideY, ""},
    };
    const std::uint32_t texels[2] = {128, 3};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(kCornerRules[c.box].name) + " \"" + c.text + "\"");
        const BoxCheck check = checkBoxText(kCornerRules[c.box], c.text, texels[c.box]);
        EXPECT_EQ(check.verdict, c.verdict);
        EXPECT_EQ(check.reason, c.reason);
        if (c.verdict != BoxVerdict::accepted)
            continue;
        EXPECT_EQ(check.coordinate, c.value);
        EXPECT_EQ(check.inTexels, c.inTexels);
        EXPECT_EQ(cornerText(check.coordinate, texels[c.box]), c.shown);
        // What is shown reads back as the same fraction, bit for bit, where
        // it is a texel edge.
        if (check.inTexels) {
            EXPECT_EQ(checkBoxText(kCornerRules[c.box], c.shown, texels[c.box]).coordinate,
                      c.value);
        }
    }
    // No image open: fractions only, and any finite one.
    EXPECT_EQ(checkBoxText(kCornerRules[0], "16", 0).coordinate, 16.0);
    EXPECT_FALSE(checkBoxText(kCornerRules[0], "16", 0).inTexels);
    EXPECT_EQ(cornerText(0.5, 0), "0.5");
    EXPECT_EQ(cornerText(0.0, 0), "0.");
    // Lists show texels with three decimals at most off the edges.
    EXPECT_EQ(texelText(1.0 / 3, 4), "1.333");
    EXPECT_EQ(texelText(0.25, 4), "1");
    EXPECT_EQ(texelText(0.5, 3), "1.5");
}

TEST(ImageValues, AnEditOfOneImageChangesOnlyItsFieldsInAnother) {
    ImageValues from;
    from.id = 4;
    from.flag = 1;
    from.params[2] = 9;
    ImageValues to = from;
    to.id = 7;
    to.params[2] = -1;
    ImageValues other;
    other.id = 20;
    other.flag = 5;
    other.params[0] = 3;
    other.params[2] = 2;
    other.frameWidth = 16;
    const ImageValues edited = other.withEdit(from, to);
    EXPECT_EQ(edited.id, 7);
    EXPECT_EQ(edited.flag, 5u); // not edited: its own
    EXPECT_EQ(edited.params[0], 3);
    EXPECT_EQ(edited.params[2], -1);
    EXPECT_EQ(edited.frameWidth, 16u);
    EXPECT_EQ(other.withEdit(from, from), other);
}

TEST(ImageValues, GoIntoAnImageAndComeBackUnchanged) {
    Image image;
    image.id = -7;
    image.flag = 9; // outside the flag list, as a damaged file may have it
    image.params[3] = 2147483647;
    image.frameWidth = 255;
    image.frameHeight = 1;
    const ImageValues values = ImageValues::of(image);
    Image other;
    values.applyTo(other);
    EXPECT_EQ(ImageValues::of(other), values);
    EXPECT_EQ(other.flag, 9u);
    EXPECT_EQ(other.params[3], 2147483647);
}

} // namespace
