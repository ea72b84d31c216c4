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
    // These values with every field that differs between from and to set to
    // to's: what an edit from `from` to `to` of one image makes of another
    // image's values (the fields not edited stay as they are).
    ImageValues withEdit(const ImageValues& from, const ImageValues& to) const;
};

// What a box takes: whole numbers within [minimum, maximum] (the id and the
// parameters are i32 in the file, the frame size one byte each), or
// coordinates: a frame corner along the image's width or height (below).
enum class BoxKind { integer, coordinate };
enum class TexelAxis { none, width, height };
struct BoxRule {
    const char* name; // as the reasons name the box
    BoxKind kind;
    std::int64_t minimum;
    std::int64_t maximum;
    TexelAxis axis = TexelAxis::none; // coordinates: the image's side they measure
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
    {"x", BoxKind::coordinate, 0, 0, TexelAxis::width},
    {"y", BoxKind::coordinate, 0, 0, TexelAxis::height},
    {"x`", BoxKind::coordinate, 0, 0, TexelAxis::width},
    {"y`", BoxKind::coordinate, 0, 0, TexelAxis::height},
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
//
// Coordinates of an open image (texels: the image's size along the rule's
// axis, more than 0) are texels or texture fractions by their text: a whole
// number (a sign and digits only, "16") counts texels, 0 to texels; any
// other number ("0.25", "1.", "5.e-002") is a fraction of the side, 0 to 1.
// Either way coordinate is the fraction (t / texels, exact as one division
// gives it: on a texel edge for every whole t) and inTexels tells which it
// was; a frame corner outside the image is refused. With texels 0 (no image
// open) every number is a fraction and any finite one is taken.
enum class BoxVerdict { accepted, incomplete, refused };
struct BoxCheck {
    BoxVerdict verdict = BoxVerdict::refused;
    std::int64_t integer = 0;
    double coordinate = 0.0;
    bool inTexels = false;
    std::string reason;
};
BoxCheck checkBoxText(const BoxRule& rule, std::string_view text, std::uint32_t texels = 0);

// A corner's text: whole texels ("16") where the fraction lies on a texel
// edge of an image `texels` wide (or high), else the fraction in formatG4
// ("0.3333", always with a point). With texels 0 the fraction in formatG4.
std::string cornerText(double fraction, std::uint32_t texels);
// The corner's fraction in texels of an image `texels` wide or high, as a
// short text for lists and tips: "16", "1.333" (three decimals at most).
std::string texelText(double fraction, std::uint32_t texels);
