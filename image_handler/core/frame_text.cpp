/*
 * Formats and reads back the editor pane's texts: numbers in two notations, frame entries in three
 * styles, and the integers and coordinates typed into boxes. `formatG4` and `formatExact` do the
 * number formatting, and every frame-text builder joins four of their outputs. `parseFrameText`,
 * `readInteger` and `readCoordinate` turn text back into values. `checkNewFrame` and
 * `rebuildFrames` decide which frames enter an image's table and then write them there.
 */
#include "image_handler_core/frame_text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "image_handler_core/pane_values.h"

// Indexed by an image's flag value; the texts are shown exactly as spelled here.
const char* const kFlagTexts[kFlagCount] = {
    "Neutral flag", "Blockade flag", "Brekable flag", "Enemy flag",
    "Player flag",  "Item flag",     "Used item",     "Interactable Object",
};

namespace {

// Removes zeros ending the fraction of a number text (the point stays).
void stripFractionZeros(std::string& text) {
    const std::size_t point = text.find('.');
    if (point == std::string::npos)
        return;
    // Trims from the end back toward the point, but never past it: "1.500" becomes "1.5" and
    // "2.000" becomes "2.".
    std::size_t end = text.size();
    while (end > point + 1 && text[end - 1] == '0')
        --end;
    text.resize(end);
}

// atof of a piece of text (strtod needs a terminated copy).
double toDouble(std::string_view piece) {
    const std::string copy(piece);
    // Text with no leading number gives 0.0, and trailing junk is ignored.
    return std::strtod(copy.c_str(), nullptr);
}

} // namespace

std::string formatExact(double value) {
    char text[32];
    // Without a format argument, to_chars gives the shortest text that round-trips; 32 characters
    // covers every double.
    const auto written = std::to_chars(text, text + sizeof text, value);
    return std::string(text, written.ptr);
}

std::string formatG4(double value) {
    char buffer[64];
    if (!std::isfinite(value)) {
        std::snprintf(buffer, sizeof buffer, "%g", value);
        return buffer;
    }
    // -0.0 compares equal to 0.0, so negative zero is also written "0.".
    if (value == 0.0)
        return "0.";
    // The exponent after rounding to four significant digits decides the form
    // (9999.7 rounds to 1.000e+04 and is written with an exponent).
    std::snprintf(buffer, sizeof buffer, "%.3e", value);
    std::string scientific = buffer;
    const std::size_t e = scientific.find('e');
    // %.3e always writes an exponent, so e is found; for 0.123456 the text is "1.235e-01" and the
    // exponent is -1.
    const int exponent = std::atoi(scientific.c_str() + e + 1);
    if (exponent >= -1 && exponent <= 3) {
        // The '#' flag keeps the point even with zero decimals: 9999.4 gives exponent 3, 0
        // decimals and "9999.", while 0.123456 gets 4 decimals and "0.1235".
        std::snprintf(buffer, sizeof buffer, "%#.*f", 3 - exponent, value);
        std::string plain = buffer;
        stripFractionZeros(plain);
        return plain;
    }
    // The mantissa always holds a point, so stripping leaves at least "5."; 0.05 becomes "5." plus
    // "e-002".
    std::string mantissa = scientific.substr(0, e);
    stripFractionZeros(mantissa);
    std::snprintf(buffer, sizeof buffer, "e%c%03d", exponent < 0 ? '-' : '+',
                  exponent < 0 ? -exponent : exponent);
    return mantissa + buffer;
}

FrameNumbers parseFrameText(std::string_view text) {
    // Every step clamps its position to the text, so a short or malformed
    // entry reads empty pieces (0) instead of running past its end.
    std::size_t position = std::min<std::size_t>(1, text.size());
    auto pieceUpTo = [&](char stop) {
        // Once position reaches the end, find gives npos and the piece is empty, which reads as 0.
        const std::size_t found = text.find(stop, position);
        const std::size_t end = found == std::string_view::npos ? text.size() : found;
        const std::string_view piece = text.substr(position, end - position);
        position = end;
        return piece;
    };
    auto skip = [&](std::size_t count) { position = std::min(text.size(), position + count); };

    FrameNumbers numbers;
    numbers.left = toDouble(pieceUpTo(','));
    skip(1); // the ','
    numbers.bottom = toDouble(pieceUpTo(')'));
    // For "(0.25,0)-(0.5,1)" this steps over ")-(" so the next piece starts at "0.5".
    skip(3); // ")", the separator, "("
    numbers.right = toDouble(pieceUpTo(','));
    skip(1);
    numbers.top = toDouble(pieceUpTo(')'));
    return numbers;
}

std::string frameTextFixed(const Frame& frame) {
    // Four %f fields plus seven punctuation characters fit here; snprintf would truncate rather
    // than overflow anyway.
    char buffer[4 * 330 + 16]; // %f of the largest double is 316 characters
    std::snprintf(buffer, sizeof buffer, "(%f,%f)=(%f,%f)", frame.left, frame.bottom, frame.right,
                  frame.top);
    return buffer;
}

std::string frameTextG4(const Frame& frame) {
    // Appended piece by piece (GCC 12 warns falsely on a chain of + here).
    std::string text = "(";
    text.append(formatG4(frame.left)).append(",").append(formatG4(frame.bottom));
    text.append(")-(").append(formatG4(frame.right)).append(",").append(formatG4(frame.top));
    text.append(")");
    return text;
}

std::int32_t readInteger(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::int64_t value = 0;
    // The cap is one past INT32_MAX, so "-2147483648" negates to exactly INT32_MIN; it also keeps
    // value * 10 + 9 well inside int64.
    constexpr std::int64_t limit = std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min(limit, value * 10 + (text[i] - '0'));
    if (negative)
        value = -value;
    // A positive value that hit the cap is brought down to INT32_MAX here, so "99999999999" gives
    // 2147483647.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

double readCoordinate(std::string_view text) {
    return toDouble(text);
}

std::string cornerBoxText(std::string_view text) {
    // Text of 31 characters or fewer is returned whole.
    return std::string(text.substr(0, std::min(text.size(), kCornerBoxChars)));
}

EntryVerdict checkNewFrame(std::span<const Frame> frames, const Frame& frame, bool adding) {
    // The checks run in a fixed order: an empty rectangle is reported even when it is also a
    // duplicate or the list is full.
    if (frame.left == frame.right || frame.bottom == frame.top)
        return EntryVerdict::emptyRectangle;
    // Frames match only when all four doubles compare exactly equal; no tolerance is applied.
    for (const Frame& existing : frames)
        if (existing.left == frame.left && existing.bottom == frame.bottom &&
            existing.right == frame.right && existing.top == frame.top)
            return EntryVerdict::duplicate;
    // When adding is false, the check never reports a full list.
    if (adding && frames.size() >= kMaxFrames)
        return EntryVerdict::listFull;
    return EntryVerdict::accepted;
}

std::string frameTexelText(const Frame& frame, std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0)
        return frameTextG4(frame);
    // The size parts are right - left and top - bottom, each converted along its own axis.
    std::string text = texelText(frame.left, width);
    text.append(", ").append(texelText(frame.bottom, height)).append(", ");
    text.append(texelText(frame.right - frame.left, width)).append(" x ");
    text.append(texelText(frame.top - frame.bottom, height));
    return text;
}

std::string frameExactText(const Frame& frame) {
    std::string text = "(";
    text.append(formatExact(frame.left)).append(",").append(formatExact(frame.bottom));
    text.append(")=(").append(formatExact(frame.right)).append(",").append(formatExact(frame.top));
    text.append(")");
    return text;
}

std::string entryRefusalText(EntryVerdict verdict) {
    // Only a full list produces a message; every other verdict returns empty text.
    if (verdict == EntryVerdict::listFull)
        return "The frame was not added: an image holds at most 64 frames. Remove a frame or "
               "alter one instead.";
    return {};
}

void rebuildFrames(Image& image, std::span<const Frame> frames) {
    image.frameCount = 0;
    for (const Frame& frame : frames) {
        // Frames past kMaxFrames are dropped without notice.
        if (image.frameCount >= kMaxFrames)
            break;
        image.frames[image.frameCount++] = frame;
    }
    image.firstFrame = 0;
    image.endFrame = image.frameCount;
    // A currentFrame equal to frameCount is kept; only a larger one is reset.
    if (image.currentFrame > image.frameCount)
        image.currentFrame = 0;
}
