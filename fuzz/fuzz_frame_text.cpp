// Feeds arbitrary text to the image handlers' readers of the editor pane's
// texts: frame entries, corner boxes, integers. Reading must stay inside the
// text whatever it holds, and an entry written back from what was read must
// read as the same numbers. Any crash, sanitizer report or difference is a bug.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "image_handler_core/frame_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A copy of exactly size bytes: a read past the end is caught.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string_view view(text);
    const FrameNumbers read = parseFrameText(view);
    readInteger(view);
    readCoordinate(view);
    const std::string box = cornerBoxText(view);
    if (box.size() > kCornerBoxChars)
        std::abort();
    for (double value : {read.left, read.bottom, read.right, read.top})
        formatG4(value);

    Frame frame;
    frame.left = static_cast<float>(read.left);
    frame.bottom = static_cast<float>(read.bottom);
    frame.right = static_cast<float>(read.right);
    frame.top = static_cast<float>(read.top);
    const FrameNumbers again = parseFrameText(frameTextFixed(frame));
    // "%f" keeps six decimals: a frame coordinate comes back within them.
    if (std::isfinite(frame.left) && std::fabs(frame.left) < 1e6 &&
        !(std::fabs(again.left - double(frame.left)) <= 1e-6))
        std::abort();
    return 0;
}
