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
