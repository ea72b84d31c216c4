/*
 * Moves an image's editable numbers (id, flag, four parameters, frame size) between an Image and a
 * plain ImageValues record, and merges edits onto a record field by field. checkBoxText judges the
 * text of a value box in one of two ways: as a whole number within a rule's range, or as a texture
 * coordinate given either in texels of the image or as a fraction from 0 to 1. cornerText and
 * texelText go the other way. They show a stored fraction as whole texels when it lies exactly on
 * a texel edge.
 */
#include "image_handler_core/pane_values.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "image_handler_core/frame_text.h"

ImageValues ImageValues::of(const Image& image) {
    ImageValues v;
    v.id = image.id;
    v.flag = image.flag;
    for (int i = 0; i < 4; ++i)
        v.params[i] = image.params[i];
    v.frameWidth = image.frameWidth;
    v.frameHeight = image.frameHeight;
    return v;
}

void ImageValues::applyTo(Image& image) const {
    image.id = id;
    image.flag = flag;
    for (int i = 0; i < 4; ++i)
        image.params[i] = params[i];
    image.frameWidth = frameWidth;
    image.frameHeight = frameHeight;
}

// Three-way merge: a field takes to's value only where from and to differ, and every other field
// keeps this record's own. With this.id 5, from.id 3 and to.id 7 the result has id 7; with
// from.flag equal to to.flag the result keeps this record's flag.
ImageValues ImageValues::withEdit(const ImageValues& from, const ImageValues& to) const {
    ImageValues edited = *this;
    const auto take = [](auto& field, const auto& before, const auto& after) {
        if (before != after)
            field = after;
    };
    take(edited.id, from.id, to.id);
    take(edited.flag, from.flag, to.flag);
    for (int i = 0; i < 4; ++i)
        take(edited.params[i], from.params[i], to.params[i]);
    take(edited.frameWidth, from.frameWidth, to.frameWidth);
    take(edited.frameHeight, from.frameHeight, to.frameHeight);
    return edited;
}

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

BoxCheck verdict(BoxVerdict v, const BoxRule& rule, const std::string& why) {
    BoxCheck check;
    check.verdict = v;
    check.reason = std::string(rule.name) + ": " + why;
    return check;
}

// Reads an optional sign, then digits. Empty text or a lone sign is incomplete and any other
// character refuses. On acceptance both integer and coordinate hold the value.
BoxCheck checkInteger(const BoxRule& rule, std::string_view text) {
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+'))
        ++i;
    // This test comes before the digit check, so under a non-negative minimum "-" or "-x" gets the
    // "not below" reason at once rather than waiting for digits.
    if (negative && rule.minimum >= 0)
        return verdict(BoxVerdict::refused, rule, "not below " + std::to_string(rule.minimum));
    // Saturates far beyond any range: a long row of digits stays out of it.
    std::int64_t magnitude = 0;
    for (std::size_t k = i; k < text.size(); ++k) {
        if (!isDigit(text[k]))
            return verdict(BoxVerdict::refused, rule, "whole numbers only");
        // Capped at 2^40, so a row of twenty nines stays a large number that the maximum test
        // refuses instead of overflowing int64.
        magnitude = std::min<std::int64_t>(magnitude * 10 + (text[k] - '0'), INT64_C(1) << 40);
    }
    if (i == text.size())
        return verdict(BoxVerdict::incomplete, rule, "a whole number, please");
    const std::int64_t value = negative ? -magnitude : magnitude;
    // For a rule with maximum 255, "300" is refused as "at most 255 (one byte)", after the rule's
    // name.
    if (value > rule.maximum) {
        std::string why = "at most " + std::to_string(rule.maximum);
        if (rule.maximum == 255)
            why += " (one byte)";
        return verdict(BoxVerdict::refused, rule, why);
    }
    if (value < rule.minimum)
        return verdict(BoxVerdict::refused, rule, "at least " + std::to_string(rule.minimum));
    BoxCheck check;
    check.verdict = BoxVerdict::accepted;
    check.integer = value;
    check.coordinate = double(value);
    return check;
}

// The text is parsed only after this grammar passes. A mantissa with no digit ("", "-", ".") or an
// exponent with none ("1e", "2E+") is incomplete so typing can go on, while "e5" never enters the
// exponent branch and is refused.
BoxCheck checkCoordinate(const BoxRule& rule, std::string_view text, std::uint32_t texels) {
    // sign? digits* ('.' digits*)? (('e'|'E') sign? digits*)?, with a digit
    // before the exponent and, when there is an exponent, in it.
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        ++i;
    std::size_t mantissaDigits = 0;
    while (i < text.size() && isDigit(text[i]))
        ++i, ++mantissaDigits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i]))
            ++i, ++mantissaDigits;
    }
    bool exponent = false;
    std::size_t exponentDigits = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E') && mantissaDigits > 0) {
        exponent = true;
        ++i;
        if (i < text.size() && (text[i] == '-' || text[i] == '+'))
            ++i;
        while (i < text.size() && isDigit(text[i]))
            ++i, ++exponentDigits;
    }
    if (i != text.size())
        return verdict(BoxVerdict::refused, rule, "numbers only");
    if (mantissaDigits == 0 || (exponent && exponentDigits == 0))
        return verdict(BoxVerdict::incomplete, rule, "a number, please");
    // from_chars reads the same in every locale; it takes no '+'.
    std::string_view digits = text;
    // text cannot be empty here, since a mantissa digit was found.
    if (digits[0] == '+')
        digits.remove_prefix(1);
    double value = 0.0;
    const auto read = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (read.ec != std::errc() || read.ptr != digits.data() + digits.size() ||
        !std::isfinite(value))
        return verdict(BoxVerdict::refused, rule, "too large or too small");
    BoxCheck check;
    check.verdict = BoxVerdict::accepted;
    check.coordinate = value;
    // With no texel count or no axis, any finite number is taken as it is.
    if (texels == 0 || rule.axis == TexelAxis::none)
        return check;
    // A sign and digits only: texels of the image.
    const bool whole = text.find_first_of(".eE") == std::string_view::npos;
    // With 64 texels, "32" is read as texels and stored as 0.5 with inTexels set. "0.5" is already
    // a fraction. "65" and "1.5" are refused.
    const bool inside =
        whole ? value >= 0.0 && value <= double(texels) : value >= 0.0 && value <= 1.0;
    if (!inside)
        return verdict(BoxVerdict::refused, rule,
                       "inside the image: 0 to " + std::to_string(texels) +
                           " texels, or 0. to 1. of its " +
                           (rule.axis == TexelAxis::width ? "width" : "height"));
    if (whole) {
        check.inTexels = true;
        check.coordinate = value / double(texels);
    }
    return check;
}

} // namespace

BoxCheck checkBoxText(const BoxRule& rule, std::string_view text, std::uint32_t texels) {
    return rule.kind == BoxKind::integer ? checkInteger(rule, text)
                                         : checkCoordinate(rule, text, texels);
}

namespace {
// The whole number of texels at fraction, when it lies on a texel edge.
bool wholeTexels(double fraction, std::uint32_t texels, std::int64_t& whole) {
    // The 1e6 bound keeps fraction * texels well inside the int64 cast. With 64 texels, 0.5 scales
    // to 32 and 32/64 gives back 0.5, so 32 is returned; 0.51 rounds to 33, and 33/64 is 0.515625,
    // so it is no edge.
    if (texels == 0 || !std::isfinite(fraction) || std::abs(fraction) > 1e6)
        return false;
    const double scaled = std::round(fraction * texels);
    // The edge's own fraction, made as the boxes make it from the texels.
    if (scaled / double(texels) != fraction)
        return false;
    whole = std::int64_t(scaled);
    return true;
}
} // namespace

// Whole texels when the fraction sits exactly on an edge; otherwise formatG4 of the fraction
// itself.
std::string cornerText(double fraction, std::uint32_t texels) {
    std::int64_t whole = 0;
    if (wholeTexels(fraction, texels, whole))
        return std::to_string(whole);
    return formatG4(fraction);
}

// At 64 texels, 0.51 gives "32.640" from %.3f, trimmed to "32.64", while 0.5 gives "32" through
// wholeTexels. Without a texel count the fraction goes to formatG4.
std::string texelText(double fraction, std::uint32_t texels) {
    std::int64_t whole = 0;
    if (wholeTexels(fraction, texels, whole) || texels == 0)
        return texels == 0 ? formatG4(fraction) : std::to_string(whole);
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", fraction * texels);
    std::string shown = text;
    // Zeros ending the fraction go, and a point left alone.
    while (!shown.empty() && shown.back() == '0')
        shown.pop_back();
    if (!shown.empty() && shown.back() == '.')
        shown.pop_back();
    return shown;
}
