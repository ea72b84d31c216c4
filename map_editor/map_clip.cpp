/*
 * Turns a rectangle of map cells into a clip, and the clip to and from plain text for the
 * clipboard. copyClip numbers each distinct image from 1 in the order it is first seen, uses 0 for
 * empty or null-brush cells, and stores each layer column by column. clipText writes a format
 * line, the size, one line per image name and then each layer row by row. parseClip reads that
 * text back. It checks the size, each layer's header and each row's width, and it rejects any cell
 * number above the count of names. The names are shared by all layers, so a number means the same
 * image in every layer.
 */
#include "map_editor_lib/map_clip.h"

#include <charconv>
#include <cstring>
#include <unordered_map>

namespace {

constexpr std::string_view kFormatLine = "tolm map cells 1";

// The text's lines, one at a time, without their line ends.
class LineReader {
public:
    explicit LineReader(std::string_view text) : text_(text) {}
    // Takes the text up to the next newline, or to the end, and drops a trailing carriage return
    // so CRLF and LF text read alike; position_ moves past the newline, so "a\n" yields only "a"
    // and no empty last line.
    bool next(std::string_view& line) {
        if (position_ >= text_.size())
            return false;
        const std::size_t end = text_.find('\n', position_);
        const std::size_t stop = end == std::string_view::npos ? text_.size() : end;
        line = text_.substr(position_, stop - position_);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        position_ = stop + 1;
        return true;
    }

private:
    std::string_view text_;
    std::size_t position_ = 0;
};

// Reads the unsigned numbers of line, separated by single blanks, into out.
bool readNumbers(std::string_view line, std::vector<std::uint32_t>& out) {
    out.clear();
    const char* at = line.data();
    const char* end = line.data() + line.size();
    while (at < end) {
        std::uint32_t value = 0;
        const auto [stop, error] = std::from_chars(at, end, value);
        // from_chars takes no sign or blank, so a leading or doubled blank, a minus sign or a
        // value beyond uint32 fails the whole line; an empty line reads as no numbers and
        // succeeds, and one trailing blank is accepted.
        if (error != std::errc() || stop == at)
            return false;
        out.push_back(value);
        at = stop;
        if (at < end) {
            if (*at != ' ')
                return false;
            ++at;
        }
    }
    return true;
}

} // namespace

MapClip copyClip(const TileMap& map, const CellRect& rect) {
    MapClip clip;
    // An unloaded map, or a rectangle that clips to nothing, gives an empty clip with zero size
    // and no names.
    const CellRect inside = map.loaded ? clipToMap(rect, map.width, map.height) : CellRect{};
    if (inside.empty())
        return clip;
    clip.columns = inside.columns;
    clip.rows = inside.rows;
    std::unordered_map<const Image*, std::uint32_t> numberOf;
    for (std::uint32_t layer = 0; layer < kLayerCount; ++layer) {
        std::vector<std::uint32_t>& cells = clip.cells[layer];
        cells.reserve(static_cast<std::size_t>(inside.columns) * static_cast<std::size_t>(inside.rows));
        for (std::int32_t column = 0; column < inside.columns; ++column)
            for (std::int32_t row = 0; row < inside.rows; ++row) {
                const Image* image =
                    map.cell(layer, static_cast<std::uint32_t>(inside.column + column),
                             static_cast<std::uint32_t>(inside.row + row));
                // No image, the map's own null brush, or any image bearing the null brush's name
                // all copy as 0, the number that names no image.
                if (image == nullptr || image == &map.nullBrush ||
                    std::strcmp(image->name, kNullBrushName) == 0) {
                    cells.push_back(0);
                    continue;
                }
                // try_emplace finds an image already numbered; a new one has its name appended and
                // takes the new count of names as its number, so images A, B, A give cells 1, 2,
                // 1.
                auto [found, added] = numberOf.try_emplace(image, 0);
                if (added) {
                    clip.names.emplace_back(image->name);
                    found->second = static_cast<std::uint32_t>(clip.names.size());
                }
                // Cells go in column by column, so a cell's index is column * rows + row, the same
                // layout parseClip fills.
                cells.push_back(found->second);
            }
    }
    return clip;
}

std::string clipText(const MapClip& clip) {
    std::string text(kFormatLine);
    // A 2 x 1 clip with one image gives "size 2 1", "image name", then for each layer "layer N"
    // and a line such as "1 0"; cells are separated by single blanks, the only form readNumbers
    // accepts.
    text += "\nsize " + std::to_string(clip.columns) + " " + std::to_string(clip.rows) + "\n";
    for (const std::string& name : clip.names)
        text += "image " + name + "\n";
    for (std::uint32_t layer = 0; layer < kLayerCount; ++layer) {
        text += "layer " + std::to_string(layer) + "\n";
        for (std::int32_t row = 0; row < clip.rows; ++row) {
            for (std::int32_t column = 0; column < clip.columns; ++column) {
                if (column > 0)
                    text += ' ';
                text += std::to_string(clip.at(layer, column, row));
            }
            text += '\n';
        }
    }
    return text;
}

bool parseClip(std::string_view text, MapClip& clip, std::string& reason) {
    // The clip is reset first, so after a failure it holds only what was read before the error,
    // and reason says what failed.
    clip = MapClip{};
    LineReader lines(text);
    std::string_view line;
    if (!lines.next(line) || line != kFormatLine) {
        reason = "the clipboard holds no map cells";
        return false;
    }
    std::vector<std::uint32_t> numbers;
    // Exactly two numbers, each from 1 to kMaxMapSize, are accepted; "size 0 4" or a third number
    // fails.
    if (!lines.next(line) || !line.starts_with("size ") || !readNumbers(line.substr(5), numbers) ||
        numbers.size() != 2 || numbers[0] == 0 || numbers[1] == 0 || numbers[0] > kMaxMapSize ||
        numbers[1] > kMaxMapSize) {
        reason = "the map cells' size is missing or larger than 255 x 255";
        return false;
    }
    clip.columns = static_cast<std::int32_t>(numbers[0]);
    clip.rows = static_cast<std::int32_t>(numbers[1]);
    bool more = lines.next(line);
    // Every "image " line before the first layer is a name, kept in order with its blanks, so name
    // n is cell number n.
    while (more && line.starts_with("image ")) {
        clip.names.emplace_back(line.substr(6));
        more = lines.next(line);
    }
    for (std::uint32_t layer = 0; layer < kLayerCount; ++layer) {
        // Layers must come in order from 0 with nothing between them; lines after the last layer's
        // rows are ignored.
        if (!more || line != "layer " + std::to_string(layer)) {
            reason = "layer " + std::to_string(layer) + " of the map cells is missing";
            return false;
        }
        std::vector<std::uint32_t>& cells = clip.cells[layer];
        cells.assign(static_cast<std::size_t>(clip.columns) * static_cast<std::size_t>(clip.rows), 0);
        for (std::int32_t row = 0; row < clip.rows; ++row) {
            if (!lines.next(line) || !readNumbers(line, numbers) ||
                numbers.size() != static_cast<std::size_t>(clip.columns)) {
                reason = "a row of layer " + std::to_string(layer) + " is incomplete";
                return false;
            }
            for (std::int32_t column = 0; column < clip.columns; ++column) {
                // A number may equal the count of names, naming the last image, but not exceed it;
                // 0 always passes.
                if (numbers[static_cast<std::size_t>(column)] > clip.names.size()) {
                    reason = "a cell names no image";
                    return false;
                }
                cells[static_cast<std::size_t>(column) * static_cast<std::size_t>(clip.rows) +
                      static_cast<std::size_t>(row)] = numbers[static_cast<std::size_t>(column)];
            }
        }
        more = lines.next(line);
    }
    return true;
}
