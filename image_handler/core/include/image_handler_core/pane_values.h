#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/image.h"

// The numbers the editor pane edits besides the frames, and the rules that
// check what is typed into its boxes. A value is taken where it is typed:
// text that is not a number of its box's kind, or a number outside the
// box's range, is refused there with a reason, and the value stays as it
// was. Saving writes the values as numbers; nothing is clamped or cut on the
// way to the file.

// Id, flag, parameters and frame size of an image (what the pane's value
// boxes and flag list hold, and what a history step of them changes).
struct ImageValues {
    std::int32_t id = 0;
    std::uint32_t flag = 0;
    std::int32_t params[4] = {};
    std::uint32_t frameWidth = 0;
    std::uint32_t frameHeight = 0;
    bool operator==(const ImageValues&) const = default;

    static ImageValues of(const Image& image);
    void applyTo(Image& image) const;
};

// What a box takes: whole numbers within [minimum, maximum] (the id and the
// parameters are i32 in the file, the frame size one byte each), or
// coordinates (any finite double: a frame may reach past the texture, which
// repeats).
enum class BoxKind { integer, coordinate };
struct BoxRule {
    const char* name; // as the reasons name the box
    BoxKind kind;
    std::int64_t minimum;
    std::int64_t maximum;
};
inline constexpr BoxRule kIdRule{"Id", BoxKind::integer, INT32_MIN, INT32_MAX};
inline constexpr BoxRule kParamRules[4] = {
    {"Param 0", BoxKind::integer, INT32_MIN, INT32_MAX},
    {"Param 1", BoxKind::integer, INT32_MIN, INT32_MAX},
    {"Param 2", BoxKind::integer, INT32_MIN, INT32_MAX},
    {"Param 3", BoxKind::integer, INT32_MIN, INT32_MAX},
};
inline constexpr BoxRule kFrameWidthRule{"Width", BoxKind::integer, 0, 255};
inline constexpr BoxRule kFrameHeightRule{"Height", BoxKind::integer, 0, 255};
inline constexpr BoxRule kCornerRules[4] = {
    {"x", BoxKind::coordinate, 0, 0},
    {"y", BoxKind::coordinate, 0, 0},
    {"x`", BoxKind::coordinate, 0, 0},
    {"y`", BoxKind::coordinate, 0, 0},
};

// A box text checked against its rule:
// - accepted: a number of the box's kind within its range (value set);
// - incomplete: the start of one ("", "-", "1e", "."), fine while typing but
//   no value yet;
// - refused: no number can start so ("abc", "1x"), or out of range (an
//   integer beyond its range, a coordinate too large for a double).
// Integers: an optional sign and decimal digits. Coordinates: an optional
// sign, digits with an optional point, an optional exponent. The reason
// (empty when accepted) names the box and what it takes.
enum class BoxVerdict { accepted, incomplete, refused };
struct BoxCheck {
    BoxVerdict verdict = BoxVerdict::refused;
    std::int64_t integer = 0;
    double coordinate = 0.0;
    std::string reason;
};
BoxCheck checkBoxText(const BoxRule& rule, std::string_view text);
