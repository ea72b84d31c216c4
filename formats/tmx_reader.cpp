/*
 * Turns TMX bytes into TmxMap records in one streaming pass with QXmlStreamReader: read checks the
 * root element, readMapElement takes the map's attributes and hands each child to the properties,
 * tileset or layer reader. Each reader consumes its element through its end tag, so the caller's
 * readNextStartElement resumes at the next sibling. Every problem is appended to the shared
 * refusals with a subject and reading goes on; only broken XML in the map file or a wrong root
 * makes read return false. External tilesets are parsed by a second reader over their own file's
 * bytes.
 */
#include "formats/tmx_reader.h"

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "foundation/byte_io.h"
#include "tilemap/tile_map.h"

namespace {

namespace fs = std::filesystem;

std::string text(QStringView view) {
    return view.toString().toStdString();
}

// Reads a TMX map (and the external tilesets it names) into plain records.
class TmxReader {
public:
    // map and refusals are held by reference, so the caller's objects must outlive the reader;
    // refusals already in the list are kept and new ones are appended.
    TmxReader(std::string file, TmxMap& map, std::vector<TmxRefusal>& refusals)
        : file_(std::move(file)), map_(map), refusals_(refusals) {}

    bool read(const QByteArray& bytes) {
        QXmlStreamReader xml(bytes);
        // readNextStartElement returns false both on an XML error and on a document without
        // elements, which is why hasError chooses between the two refusals.
        if (!xml.readNextStartElement() || xml.name() != QLatin1String("map")) {
            if (!xml.hasError())
                refuse("not a TMX map (its root element is not <map>)");
            else
                refuseXml(file_, xml);
            return false;
        }
        readMapElement(xml);
        // The reading loops stop once the stream is in error, so records filled up to that point
        // stay in map even though false is returned.
        if (xml.hasError()) {
            refuseXml(file_, xml);
            return false;
        }
        return true;
    }

private:
    // Refusals made here name the map file; problems inside an external tileset are pushed with
    // that tileset's path instead.
    void refuse(const std::string& reason) { refusals_.push_back({file_, reason}); }

    void refuseXml(const std::string& subject, const QXmlStreamReader& xml) {
        refusals_.push_back({subject, "not well-formed XML: " + xml.errorString().toStdString() +
                                          " (line " + std::to_string(xml.lineNumber()) + ")"});
    }

    std::string attribute(const QXmlStreamReader& xml, const char* name) {
        // An absent attribute gives an empty string, which the callers compare against
        // ("infinite", "value", "encoding").
        return text(xml.attributes().value(QLatin1String(name)));
    }
    bool hasAttribute(const QXmlStreamReader& xml, const char* name) {
        return xml.attributes().hasAttribute(QLatin1String(name));
    }

    // A whole-number attribute; fallback when it is absent.
    std::uint64_t number(QXmlStreamReader& xml, const char* name, std::uint64_t fallback,
                         const std::string& where) {
        // Absent means fallback with no refusal; present but not digits, or above 4294967295,
        // means a refusal and fallback. That limit is why callers may cast the result to 32 bits.
        if (!hasAttribute(xml, name))
            return fallback;
        std::uint64_t value = 0;
        const std::string written = attribute(xml, name);
        if (!parseTmxNumber(written, 0xffffffffull, value)) {
            refuse(where + ": " + name + "=\"" + written + "\" is not a whole number");
            return fallback;
        }
        return value;
    }

    // A decimal attribute compared with the value that changes nothing.
    bool differs(QXmlStreamReader& xml, const char* name, double neutral) {
        // Absent counts as neutral, while a value that does not parse as a decimal counts as
        // differing: "1.0" for opacity passes, "abc" is refused.
        if (!hasAttribute(xml, name))
            return false;
        bool ok = false;
        const double value = xml.attributes().value(QLatin1String(name)).toDouble(&ok);
        return !ok || value != neutral;
    }

    void readMapElement(QXmlStreamReader& xml) {
        // A map without an orientation attribute is taken as orthogonal.
        const std::string orientation =
            hasAttribute(xml, "orientation") ? attribute(xml, "orientation") : "orthogonal";
        if (orientation != "orthogonal")
            refuse("an " + orientation + " map; only orthogonal maps can be imported");
        map_.width = number(xml, "width", 0, "the map");
        map_.height = number(xml, "height", 0, "the map");
        map_.tileWidth = number(xml, "tilewidth", 0, "the map");
        map_.tileHeight = number(xml, "tileheight", 0, "the map");
        // A missing tile size reads as 0 and is refused here, like any size other than kTileSize.
        if (map_.tileWidth != kTileSize || map_.tileHeight != kTileSize)
            refuse("tiles of " + std::to_string(map_.tileWidth) + " x " +
                   std::to_string(map_.tileHeight) + " pixels; a map's tiles are 32 x 32");
        // The size check runs only for a finite map, so at most one of these two refusals is made.
        if (attribute(xml, "infinite") == "1")
            refuse("an infinite map; a map has a fixed size of at most 255 x 255");
        else if (map_.width > kMaxMapSize || map_.height > kMaxMapSize)
            refuse("a map of " + std::to_string(map_.width) + " x " + std::to_string(map_.height) +
                   " cells; a map holds at most 255 x 255");

        // External tileset sources, and images of tilesets inside the map, are resolved against
        // the map file's folder.
        const fs::path folder = fs::path(file_).parent_path();
        // Each branch must consume its whole child element; otherwise the next
        // readNextStartElement would step into that child's children.
        while (xml.readNextStartElement()) {
            const QStringView element = xml.name();
            if (element == QLatin1String("properties")) {
                readProperties(xml, &map_.properties);
            } else if (element == QLatin1String("tileset")) {
                readTilesetReference(xml, folder);
            } else if (element == QLatin1String("layer")) {
                readLayer(xml);
            } else if (element == QLatin1String("objectgroup") ||
                       element == QLatin1String("imagelayer") ||
                       element == QLatin1String("group")) {
                refuse("the " + text(element) + " \"" + attribute(xml, "name") +
                       "\"; a map holds tile layers only");
                xml.skipCurrentElement();
            } else {
                xml.skipCurrentElement(); // editor settings and the like
            }
        }
    }

    // <properties>: the name and value of each <property> (a value with line
    // breaks is the element's text).
    void readProperties(QXmlStreamReader& xml, std::vector<TmxProperty>* into) {
        while (xml.readNextStartElement()) {
            if (xml.name() != QLatin1String("property")) {
                xml.skipCurrentElement();
                continue;
            }
            const std::string name = attribute(xml, "name");
            // A value attribute, even an empty one, wins over the element's text. The text is read
            // in every case because readElementText is what moves the cursor to the end tag. A
            // null into consumes the properties without keeping them.
            const bool inAttribute = hasAttribute(xml, "value");
            std::string value = attribute(xml, "value");
            const std::string elementText =
                xml.readElementText(QXmlStreamReader::SkipChildElements).toStdString();
            if (!inAttribute)
                value = elementText;
            if (into != nullptr)
                into->push_back({name, value});
        }
    }

    void readTilesetReference(QXmlStreamReader& xml, const fs::path& folder) {
        TmxTileset tileset;
        // A missing firstgid reads as 0 and is refused, yet the tileset is still stored.
        tileset.firstGid = static_cast<std::uint32_t>(number(xml, "firstgid", 0, "a tileset"));
        if (tileset.firstGid == 0)
            refuse("a tileset without a first global tile id");
        // A tileset written inside the map is read in place; readTileset consumes it through its
        // end tag.
        if (!hasAttribute(xml, "source")) {
            tileset.baseFolder = folder;
            readTileset(xml, tileset);
            map_.tilesets.push_back(std::move(tileset));
            return;
        }
        // An external tileset file, relative to the map.
        const fs::path path = folder / fs::path(attribute(xml, "source"));
        xml.skipCurrentElement();
        // baseFolder becomes the tileset file's own folder, so its tile images resolve relative to
        // that file and not to the map.
        tileset.baseFolder = path.parent_path();
        tileset.file = path;
        tileset.label = "tileset " + path.string();
        std::string reason;
        const auto bytes = readWholeFile(path.string(), kMaxTmxFileBytes, &reason);
        // The tileset is still pushed, marked unreadable, so its place in the list and its
        // firstGid remain for the cells that use it.
        if (!bytes) {
            refusals_.push_back({path.string(), "the map's tileset cannot be read: " + reason});
            tileset.readable = false;
            map_.tilesets.push_back(std::move(tileset));
            return;
        }
        // Errors from this second reader never set the map reader's error state: they become
        // refusals under the tileset's path, mark it unreadable, and the map read can still return
        // true.
        QXmlStreamReader external(
            QByteArray(reinterpret_cast<const char*>(bytes->data()), qsizetype(bytes->size())));
        if (!external.readNextStartElement() || external.name() != QLatin1String("tileset")) {
            if (external.hasError())
                refuseXml(path.string(), external);
            else
                refusals_.push_back(
                    {path.string(), "not a TMX tileset (its root element is not <tileset>)"});
            tileset.readable = false;
        } else {
            readTileset(external, tileset);
            if (external.hasError()) {
                refuseXml(path.string(), external);
                tileset.readable = false;
            }
        }
        map_.tilesets.push_back(std::move(tileset));
    }

    void readTileset(QXmlStreamReader& xml, TmxTileset& tileset) {
        tileset.name = attribute(xml, "name");
        // An external tileset already has its file-based label, which is kept.
        if (tileset.label.empty())
            tileset.label = "tileset \"" + tileset.name + "\"";
        while (xml.readNextStartElement()) {
            const QStringView element = xml.name();
            if (element == QLatin1String("image")) {
                tileset.cutFromPicture = true;
                xml.skipCurrentElement();
            } else if (element == QLatin1String("tileoffset")) {
                // A later <tileoffset> overwrites what an earlier one set.
                tileset.offset = differs(xml, "x", 0) || differs(xml, "y", 0);
                xml.skipCurrentElement();
            } else if (element == QLatin1String("tile")) {
                const auto id =
                    static_cast<std::uint32_t>(number(xml, "id", 0xffffffffull, tileset.label));
                tileset.tiles[id] = readTile(xml);
            } else {
                xml.skipCurrentElement(); // grid, properties, terrain and wang sets
            }
        }
    }

    TmxTile readTile(QXmlStreamReader& xml) {
        TmxTile tile;
        while (xml.readNextStartElement()) {
            const QStringView element = xml.name();
            if (element == QLatin1String("image")) {
                tile.hasImage = true;
                // When a tile has several <image> elements, the last one's source is kept.
                tile.source = attribute(xml, "source");
                xml.skipCurrentElement();
            } else if (element == QLatin1String("properties")) {
                readProperties(xml, &tile.properties);
            } else if (element == QLatin1String("animation")) {
                tile.animated = true;
                xml.skipCurrentElement();
            } else {
                xml.skipCurrentElement(); // collision shapes
            }
        }
        return tile;
    }

    void readLayer(QXmlStreamReader& xml) {
        TmxLayer layer;
        layer.name = attribute(xml, "name");
        const std::string where = "layer \"" + layer.name + "\"";
        layer.width = static_cast<std::uint32_t>(number(xml, "width", 0, where));
        layer.height = static_cast<std::uint32_t>(number(xml, "height", 0, where));
        // e.g. opacity="0.5" is refused, opacity="1" passes, and a missing opacity passes.
        if (differs(xml, "opacity", 1.0))
            refuse(where + ": drawn with opacity " + attribute(xml, "opacity") +
                   "; a map draws its layers opaque");
        if (differs(xml, "offsetx", 0.0) || differs(xml, "offsety", 0.0))
            refuse(where + ": drawn with an offset; a map's layers lie on its grid");
        if (hasAttribute(xml, "tintcolor"))
            refuse(where + ": drawn with a tint colour; a map draws its images as they are");
        // Several <data> elements all append to the same gids, and the one keep bound covers their
        // total.
        while (xml.readNextStartElement()) {
            if (xml.name() == QLatin1String("data"))
                readLayerData(xml, layer, where);
            else
                xml.skipCurrentElement();
        }
        // The layer is stored even when it drew refusals.
        map_.layers.push_back(std::move(layer));
    }

    void readLayerData(QXmlStreamReader& xml, TmxLayer& layer, const std::string& where) {
        layer.dataRead = true;
        const std::string encoding = attribute(xml, "encoding");
        const std::string compression = attribute(xml, "compression");
        // Never more values than the layer has cells, plus one to notice extra ones.
        const std::uint64_t cells = std::uint64_t(layer.width) * layer.height;
        // width * height of two 32-bit values cannot overflow 64 bits. With 10 x 10 cells keep is
        // 101; with 1000 x 1000 it is capped at 65025 + 1 = 65026.
        const std::uint64_t keep =
            std::min<std::uint64_t>(cells, std::uint64_t(kMaxMapSize) * kMaxMapSize) + 1;
        if (encoding.empty()) {
            // One <tile gid="..."/> element per cell.
            while (xml.readNextStartElement()) {
                // Every chunk draws its own refusal, and reading goes on past it.
                if (xml.name() == QLatin1String("chunk")) {
                    refuse(where + ": stored in chunks (an infinite map)");
                } else if (xml.name() == QLatin1String("tile") && layer.gids.size() < keep) {
                    layer.gids.push_back(static_cast<std::uint32_t>(number(xml, "gid", 0, where)));
                }
                // Tile elements beyond keep are not stored but are still skipped, so the loop
                // keeps its place.
                xml.skipCurrentElement();
            }
            return;
        }
        if (encoding != "csv" && encoding != "base64") {
            refuse(where + ": layer data in the unknown encoding \"" + encoding + "\"");
            // The whole <data> element, contents included, is skipped without reading anything.
            xml.skipCurrentElement();
            return;
        }
        std::string data;
        // Gathers all the character text until the </data> end tag; this leaves the cursor where
        // readLayer's loop expects it. Nested elements are skipped, and chunks among them are
        // refused.
        while (!xml.atEnd()) {
            const QXmlStreamReader::TokenType token = xml.readNext();
            if (token == QXmlStreamReader::Characters) {
                data += xml.text().toString().toStdString();
            } else if (token == QXmlStreamReader::StartElement) {
                if (xml.name() == QLatin1String("chunk"))
                    refuse(where + ": stored in chunks (an infinite map)");
                xml.skipCurrentElement();
            } else if (token == QXmlStreamReader::EndElement) {
                break;
            }
        }
        if (encoding == "csv") {
            // The refusal does not stop the values from being parsed as plain CSV.
            if (!compression.empty())
                refuse(where + ": CSV layer data cannot be compressed");
            std::size_t position = 0;
            // Each field has its leading whitespace skipped, is cut at the next comma and loses
            // its trailing whitespace: "1, 2,\n3" gives 1, 2, 3. A trailing comma ends the loop at
            // the find_first_not_of npos, while an empty field as in "1,,2" fails to parse.
            while (position < data.size() && layer.gids.size() < keep) {
                position = data.find_first_not_of(" \t\r\n", position);
                if (position == std::string::npos)
                    break;
                const std::size_t end = data.find_first_of(",", position);
                std::string value = data.substr(
                    position, end == std::string::npos ? std::string::npos : end - position);
                while (!value.empty() && std::strchr(" \t\r\n", value.back()) != nullptr)
                    value.pop_back();
                std::uint64_t gid = 0;
                // On a bad field, parsing stops with the values read so far kept in gids, and the
                // refusal quotes at most 20 characters of the field.
                if (!parseTmxNumber(value, 0xffffffffull, gid)) {
                    refuse(where + ": the CSV layer data holds \"" + value.substr(0, 20) +
                           "\", not a tile number");
                    return;
                }
                layer.gids.push_back(static_cast<std::uint32_t>(gid));
                if (end == std::string::npos)
                    break;
                position = end + 1;
            }
            return;
        }
        const QByteArray decoded = QByteArray::fromBase64(QByteArray::fromStdString(data));
        std::vector<std::uint8_t> raw;
        if (compression.empty()) {
            raw.assign(decoded.begin(), decoded.end());
        } else if (compression == "zlib" || compression == "gzip") {
            // 4 bytes per gid: keep 101 allows 404 bytes, read into a buffer of 405 so that longer
            // data shows.
            if (!inflateData(decoded, 4 * keep, raw)) {
                refuse(where + ": its " + compression + " layer data is damaged");
                return;
            }
        } else {
            refuse(where + ": layer data compressed with \"" + compression +
                   "\", which cannot be read");
            return;
        }
        // Each gid is 4 bytes, least significant first: 01 00 00 80 gives 0x80000001. Leftover
        // bytes short of 4 are not stored and draw the refusal below.
        for (std::size_t i = 0; i + 4 <= raw.size() && layer.gids.size() < keep; i += 4)
            layer.gids.push_back(std::uint32_t(raw[i]) | std::uint32_t(raw[i + 1]) << 8 |
                                 std::uint32_t(raw[i + 2]) << 16 | std::uint32_t(raw[i + 3]) << 24);
        if (raw.size() % 4 != 0)
            refuse(where + ": its layer data is not a whole number of 4-byte tile numbers");
    }

    // zlib or gzip data, at most limit bytes of output (one more is read to
    // notice longer data, which the caller then refuses by its count).
    static bool inflateData(const QByteArray& input, std::uint64_t limit,
                            std::vector<std::uint8_t>& output) {
        z_stream stream{};
        // Window bits 15 plus 32 let zlib take either a zlib or a gzip header.
        if (inflateInit2(&stream, 15 + 32) != Z_OK) // detects zlib and gzip headers
            return false;
        output.assign(static_cast<std::size_t>(limit + 1), 0);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
        stream.avail_in = static_cast<uInt>(input.size());
        stream.next_out = output.data();
        stream.avail_out = static_cast<uInt>(output.size());
        // A single inflate call with Z_FINISH into a buffer of limit + 1 zeroed bytes.
        const int status = inflate(&stream, Z_FINISH);
        const std::size_t produced = output.size() - stream.avail_out;
        inflateEnd(&stream);
        // Success is a finished stream, or a completely filled buffer, which means the data was
        // longer than limit and is kept cut at limit + 1 bytes. Any other status, such as damaged
        // or cut-off input, fails.
        if (status != Z_STREAM_END && !(status == Z_BUF_ERROR && stream.avail_out == 0))
            return false;
        output.resize(produced);
        return true;
    }

    // The subject of map-level refusals and the path whose folder anchors relative names.
    std::string file_;
    TmxMap& map_;
    std::vector<TmxRefusal>& refusals_;
};

} // namespace

// Nothing in map is cleared first: size fields are overwritten, while properties, tilesets and
// layers are appended to what is already there.
bool readTmxMap(std::span<const std::uint8_t> bytes, const std::string& file, TmxMap& map,
                std::vector<TmxRefusal>& refusals) {
    TmxReader reader(file, map, refusals);
    return reader.read(
        QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
}
