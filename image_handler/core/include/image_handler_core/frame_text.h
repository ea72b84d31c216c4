#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/image.h"

// Texts of the editor pane: numbers in the corner boxes, frame entries of the
// frame list, and the conversions that read them back. Nothing here touches
// a window; the pane and the tests call these with plain strings.
//
// A frame entry is "(L,B)s(R,T)": left, bottom, right and top of a frame in
// texture space, s a separator ('-' in folder mode, '=' in single-file mode).

// Four significant digits: plain notation for values from 0.1 up to 9999.5
// (3 - e decimals, e the decimal exponent after rounding), otherwise one digit,
// the point, three digits, 'e', the exponent's sign and at least three exponent
// digits. Zeros ending the fraction are removed, the point stays:
// 0.123456 -> "0.1235", 1 -> "1.", 0.05 -> "5.e-002", 0 -> "0.".
std::string formatG4(double value);
// The shortest text that reads back (atof) as exactly value, in plain
// notation where that is as short: 23.0 / 32 -> "0.71875", 0.25 -> "0.25",
// 1 -> "1", 1.0 / 3 -> "0.3333333333333333". At most 24 characters.
std::string formatExact(double value);

// The four numbers of a frame entry in text order (left, bottom, right, top).
struct FrameNumbers {
    double left = 0.0;
    double bottom = 0.0;
    double right = 0.0;
    double top = 0.0;
};

// Reads a frame entry: skips the first character, reads up to the first ','
// (left), from there up to the next ')' (bottom), skips the ')', the separator
// and the '(', reads up to ',' (right) and up to ')' (top). Each piece is
// converted like atof. Total on any text: a piece that is missing or
// malformed reads as far as it goes (0 when nothing is a number); nothing past
// the end of the text is read.
FrameNumbers parseFrameText(std::string_view text);

// "(%f,%f)=(%f,%f)" with left, bottom, right, top (single-file mode after a load).
std::string frameTextFixed(const Frame& frame);
// "(%s,%s)-(%s,%s)" with formatG4 of each value (folder mode).
std::string frameTextG4(const Frame& frame);

// Box readers. Integers like atoi (optional blanks and sign, then digits; no
// digits gives 0; values beyond the 32-bit range saturate); coordinates like
// atof.
std::int32_t readInteger(std::string_view text);
double readCoordinate(std::string_view text);

// The corner boxes are read through 32-character buffers: their text as read
// is at most 31 characters.
constexpr std::size_t kCornerBoxChars = 31;
std::string cornerBoxText(std::string_view text);

// A frame as the lists show it, in texels of an image width x height: x
// and y of its lower-left corner (y counts up from the image's bottom edge,
// as the texture does), then its width and height: "16, 0, 16 x 16";
// values off the texel edges with three decimals at most. With no size
// (0), the fractions as frameTextG4 gives them.
std::string frameTexelText(const Frame& frame, std::uint32_t width, std::uint32_t height);
// The frame's four fractions, each the shortest text that reads back as it:
// "(0.0078125,0)=(0.25,1)" (the lists' tips).
std::string frameExactText(const Frame& frame);

// Why a new frame is refused (Add, Alter, Insert).
enum class EntryVerdict {
    accepted,
    emptyRectangle, // left equals right, or bottom equals top
    duplicate,      // a frame with the same four numbers exists
    listFull,       // adding: the image holds kMaxFrames frames already
};

// Checks the rectangle of the four corner boxes against the frames, as Add,
// Alter and Insert do. Alter makes the same checks as Add (the frame it
// replaces counts too); only adding is refused at kMaxFrames frames, since
// Alter does not change the number of frames.
EntryVerdict checkNewFrame(std::span<const Frame> frames, const Frame& frame, bool adding);

// The message shown when an entry is refused for a reason the person should
// see; empty when the refusal stays silent.
std::string entryRefusalText(EntryVerdict verdict);

// Rebuilds image's frame table from the frame list's numbers: each frame into
// the table entry of the same index (at most kMaxFrames), frameCount = that
// number, then firstFrame 0, endFrame = frameCount, currentFrame 0 if it
// exceeds frameCount.
void rebuildFrames(Image& image, std::span<const Frame> frames);

// The flag list's texts, index = the image's flag.
constexpr std::size_t kFlagCount = 8;
extern const char* const kFlagTexts[kFlagCount];
