/*
 * Helpers shared by the TMX export and import: the layer names written, a check that a string
 * survives a round trip through a TMX attribute, and the escaping used when writing one.
 */
#include "tmx_format.h"

namespace tolm {

// Layer 0 gives "Layer 0"; the import goes by the order of the layers, not by this name.
std::string tmxLayerName(std::uint32_t layer) {
    return "Layer " + std::to_string(layer);
}

bool isPlainUtf8(const std::string& text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        // ASCII passes except C0 controls (tab and newline included) and DEL.
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7f)
                return false;
            ++p;
            continue;
        }
        int extra = 0;
        std::uint32_t code = 0;
        // The lead byte fixes the sequence length; 0xc0 and 0xc1 (which only begin overlong
        // two-byte forms), 0xf5 and above, and stray continuation bytes fall to the rejection.
        if (c >= 0xc2 && c <= 0xdf) {
            extra = 1;
            code = c & 0x1f;
        } else if (c >= 0xe0 && c <= 0xef) {
            extra = 2;
            code = c & 0x0f;
        } else if (c >= 0xf0 && c <= 0xf4) {
            extra = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        // The lead byte and its extra continuation bytes must all lie before end: with two bytes
        // left and extra 2, end - p is 2, and the truncated text is refused.
        if (end - p <= extra)
            return false;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xc0) != 0x80)
                return false;
            code = (code << 6) | (p[i] & 0x3f);
        }
        // Overlong forms, surrogates and code points beyond U+10FFFF.
        if ((extra == 2 && code < 0x800) || (extra == 3 && (code < 0x10000 || code > 0x10ffff)) ||
            (code >= 0xd800 && code <= 0xdfff) || (code >= 0x80 && code <= 0x9f))
            return false;
        p += extra + 1;
    }
    return true;
}

std::string xmlAttribute(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            result += "&amp;";
            break;
        case '<':
            result += "&lt;";
            break;
        case '>':
            result += "&gt;";
            break;
        case '"':
            result += "&quot;";
            break;
        default:
            result += c;
        }
    }
    return result;
}

} // namespace tolm
