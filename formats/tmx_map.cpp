/*
 * Three helpers shared by TMX reading and writing: the name given to each exported layer, a check
 * that text survives a trip through a TMX attribute, and strict parsing of TMX whole numbers.
 */
#include "formats/tmx_map.h"

#include "foundation/utf8.h"

std::string tmxLayerName(std::uint32_t layer) {
    return "Layer " + std::to_string(layer);
}

bool isPlainUtf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        char32_t code = 0;
        // A zero length from utf8Sequence is taken as a broken sequence, so the text is rejected.
        const std::size_t length = utf8Sequence(text, i, code);
        // C0 and C1 controls and DEL.
        if (length == 0 || code < 0x20 || (code >= 0x7f && code <= 0x9f))
            return false;
        i += length;
    }
    return true;
}

bool parseTmxNumber(const std::string& text, std::uint64_t limit, std::uint64_t& value) {
    if (text.empty() || text.size() > 20)
        return false;
    std::uint64_t number = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        number = number * 10 + std::uint64_t(c - '0');
        // The check follows every digit, so reading stops at the first digit past limit: with
        // limit 255, "256" fails at its third digit. On any failure value is left unchanged.
        if (number > limit)
            return false;
    }
    value = number;
    return true;
}
