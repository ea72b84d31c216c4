#include "image_handler_core/pane_values.h"

#include <algorithm>
#include <charconv>
#include <cmath>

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

BoxCheck checkInteger(const BoxRule& rule, std::string_view text) {
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+'))
        ++i;
    if (negative && rule.minimum >= 0)
        return verdict(BoxVerdict::refused, rule, "not below " + std::to_string(rule.minimum));
    // Saturates far beyond any range: a long row of digits stays out of it.
    std::int64_t magnitude = 0;
    for (std::size_t k = i; k < text.size(); ++k) {
        if (!isDigit(text[k]))
            return verdict(BoxVerdict::refused, rule, "whole numbers only");
        magnitude = std::min<std::int64_t>(magnitude * 10 + (text[k] - '0'), INT64_C(1) << 40);
    }
    if (i == text.size())
        return verdict(BoxVerdict::incomplete, rule, "a whole number, please");
    const std::int64_t value = negative ? -magnitude : magnitude;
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

BoxCheck checkCoordinate(const BoxRule& rule, std::string_view text) {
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
    return check;
}

} // namespace

BoxCheck checkBoxText(const BoxRule& rule, std::string_view text) {
    return rule.kind == BoxKind::integer ? checkInteger(rule, text) : checkCoordinate(rule, text);
}
