// tolm map import-tmx: a TMX map read into a TileMap and saved with
// TileMap::save. Only what a map file can hold exactly is accepted; every
// other feature is refused with its reason.

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <tuple>
#include <vector>

#include "byte_io.h"
#include "command_support.h"
#include "progress.h"
#include "map_commands.h"
#include "map_loading.h"
#include "tile_map.h"
#include "tmx_format.h"
#include "view_state.h"

namespace tolm {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxTmxBytes = 64u * 1024u * 1024u;
constexpr std::size_t kMaxRefusalsShown = 50;
// Flip and rotation bits of a global tile id.
constexpr std::uint32_t kFlipBits = 0xf0000000u;

struct TmxTile {
    bool hasImage = false;
    std::string source; // as written
    std::optional<std::string> engineImage;
    bool animated = false;
};

struct TmxTileset {
    std::uint32_t firstGid = 0;
    std::string label;   // for messages: tileset "name"
    fs::path baseFolder; // image sources are relative to it
    bool cutFromPicture = false;
    bool offset = false;
    bool readable = true; // an external tileset that could be read
    std::map<std::uint32_t, TmxTile> tiles;
};

struct TmxLayer {
    std::string name;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool dataRead = false;
    std::vector<std::uint32_t> gids;
};

std::string text(QStringView view) {
    return view.toString().toStdString();
}

// Collects the reasons for refusing the file, each with its subject.
struct Refusals {
    std::vector<std::pair<std::string, std::string>> entries;
    void add(const std::string& subject, const std::string& reason) {
        entries.emplace_back(subject, reason);
    }
    bool empty() const { return entries.empty(); }
};

bool parseUnsigned(const std::string& value, std::uint64_t limit, std::uint64_t& result) {
    if (value.empty() || value.size() > 20)
        return false;
    std::uint64_t number = 0;
    for (char c : value) {
        if (c < '0' || c > '9')
            return false;
        number = number * 10 + std::uint64_t(c - '0');
        if (number > limit)
            return false;
    }
    result = number;
    return true;
}

// Reads a TMX map (and the external tilesets it names) into plain records.
class TmxReader {
public:
    TmxReader(std::string file, Refusals& refusals) : file_(std::move(file)), refusals_(refusals) {}

    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::vector<std::pair<std::string, std::string>> properties;
    std::vector<TmxTileset> tilesets;
    std::vector<TmxLayer> layers;

    bool read(const QByteArray& bytes) {
        QXmlStreamReader xml(bytes);
        if (!xml.readNextStartElement() || xml.name() != QLatin1String("map")) {
            if (!xml.hasError())
                refuse("not a TMX map (its root element is not <map>)");
            else
                refuseXml(file_, xml);
            return false;
        }
        readMapElement(xml);
        if (xml.hasError()) {
            refuseXml(file_, xml);
            return false;
        }
        return true;
    }

private:
    void refuse(const std::string& reason) { refusals_.add(file_, reason); }

    void refuseXml(const std::string& subject, const QXmlStreamReader& xml) {
        refusals_.add(subject, "not well-formed XML: " + xml.errorString().toStdString() +
                                   " (line " + std::to_string(xml.lineNumber()) + ")");
    }

    std::string attribute(const QXmlStreamReader& xml, const char* name) {
        return text(xml.attributes().value(QLatin1String(name)));
    }
    bool hasAttribute(const QXmlStreamReader& xml, const char* name) {
        return xml.attributes().hasAttribute(QLatin1String(name));
    }

    // A whole-number attribute; fallback when it is absent.
    std::uint64_t number(QXmlStreamReader& xml, const char* name, std::uint64_t fallback,
                         const std::string& where) {
        if (!hasAttribute(xml, name))
            return fallback;
        std::uint64_t value = 0;
        const std::string written = attribute(xml, name);
        if (!parseUnsigned(written, 0xffffffffull, value)) {
            refuse(where + ": " + name + "=\"" + written + "\" is not a whole number");
            return fallback;
        }
        return value;
    }

    // A decimal attribute compared with the value that changes nothing.
    bool differs(QXmlStreamReader& xml, const char* name, double neutral) {
        if (!hasAttribute(xml, name))
            return false;
        bool ok = false;
        const double value = xml.attributes().value(QLatin1String(name)).toDouble(&ok);
        return !ok || value != neutral;
    }

    void readMapElement(QXmlStreamReader& xml) {
        const std::string orientation =
            hasAttribute(xml, "orientation") ? attribute(xml, "orientation") : "orthogonal";
        if (orientation != "orthogonal")
            refuse("an " + orientation + " map; only orthogonal maps can be imported");
        width = number(xml, "width", 0, "the map");
        height = number(xml, "height", 0, "the map");
        const std::uint64_t tileWidth = number(xml, "tilewidth", 0, "the map");
        const std::uint64_t tileHeight = number(xml, "tileheight", 0, "the map");
        if (tileWidth != kTileSize || tileHeight != kTileSize)
            refuse("tiles of " + std::to_string(tileWidth) + " x " + std::to_string(tileHeight) +
                   " pixels; a map's tiles are 32 x 32");
        if (attribute(xml, "infinite") == "1")
            refuse("an infinite map; a map has a fixed size of at most 255 x 255");
        else if (width > kMaxMapSize || height > kMaxMapSize)
            refuse("a map of " + std::to_string(width) + " x " + std::to_string(height) +
                   " cells; a map holds at most 255 x 255");

        const fs::path folder = fs::path(file_).parent_path();
        while (xml.readNextStartElement()) {
            const QStringView element = xml.name();
            if (element == QLatin1String("properties")) {
                readProperties(xml, &properties);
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
    void readProperties(QXmlStreamReader& xml,
                        std::vector<std::pair<std::string, std::string>>* into) {
        while (xml.readNextStartElement()) {
            if (xml.name() != QLatin1String("property")) {
                xml.skipCurrentElement();
                continue;
            }
            const std::string name = attribute(xml, "name");
            const bool inAttribute = hasAttribute(xml, "value");
            std::string value = attribute(xml, "value");
            const std::string elementText =
                xml.readElementText(QXmlStreamReader::SkipChildElements).toStdString();
            if (!inAttribute)
                value = elementText;
            if (into != nullptr)
                into->emplace_back(name, value);
        }
    }

    void readTilesetReference(QXmlStreamReader& xml, const fs::path& folder) {
        TmxTileset tileset;
        tileset.firstGid = static_cast<std::uint32_t>(number(xml, "firstgid", 0, "a tileset"));
        if (tileset.firstGid == 0)
            refuse("a tileset without a first global tile id");
        if (!hasAttribute(xml, "source")) {
            tileset.baseFolder = folder;
            readTileset(xml, tileset);
            tilesets.push_back(std::move(tileset));
            return;
        }
        // An external tileset file, relative to the map.
        const fs::path path = folder / fs::path(attribute(xml, "source"));
        xml.skipCurrentElement();
        tileset.baseFolder = path.parent_path();
        tileset.label = "tileset " + path.string();
        std::string reason;
        const auto bytes = readWholeFile(path.string(), kMaxTmxBytes, &reason);
        if (!bytes) {
            refusals_.add(path.string(), "the map's tileset cannot be read: " + reason);
            tileset.readable = false;
            tilesets.push_back(std::move(tileset));
            return;
        }
        QXmlStreamReader external(
            QByteArray(reinterpret_cast<const char*>(bytes->data()), qsizetype(bytes->size())));
        if (!external.readNextStartElement() || external.name() != QLatin1String("tileset")) {
            if (external.hasError())
                refuseXml(path.string(), external);
            else
                refusals_.add(path.string(),
                              "not a TMX tileset (its root element is not <tileset>)");
            tileset.readable = false;
        } else {
            readTileset(external, tileset);
            if (external.hasError()) {
                refuseXml(path.string(), external);
                tileset.readable = false;
            }
        }
        tilesets.push_back(std::move(tileset));
    }

    void readTileset(QXmlStreamReader& xml, TmxTileset& tileset) {
        if (tileset.label.empty())
            tileset.label = "tileset \"" + attribute(xml, "name") + "\"";
        while (xml.readNextStartElement()) {
            const QStringView element = xml.name();
            if (element == QLatin1String("image")) {
                tileset.cutFromPicture = true;
                xml.skipCurrentElement();
            } else if (element == QLatin1String("tileoffset")) {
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
                tile.source = attribute(xml, "source");
                xml.skipCurrentElement();
            } else if (element == QLatin1String("properties")) {
                std::vector<std::pair<std::string, std::string>> tileProperties;
                readProperties(xml, &tileProperties);
                for (const auto& [name, value] : tileProperties)
                    if (name == kEngineImageProperty)
                        tile.engineImage = value;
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
        if (differs(xml, "opacity", 1.0))
            refuse(where + ": drawn with opacity " + attribute(xml, "opacity") +
                   "; a map draws its layers opaque");
        if (differs(xml, "offsetx", 0.0) || differs(xml, "offsety", 0.0))
            refuse(where + ": drawn with an offset; a map's layers lie on its grid");
        if (hasAttribute(xml, "tintcolor"))
            refuse(where + ": drawn with a tint colour; a map draws its images as they are");
        while (xml.readNextStartElement()) {
            if (xml.name() == QLatin1String("data"))
                readLayerData(xml, layer, where);
            else
                xml.skipCurrentElement();
        }
        layers.push_back(std::move(layer));
    }

    void readLayerData(QXmlStreamReader& xml, TmxLayer& layer, const std::string& where) {
        layer.dataRead = true;
        const std::string encoding = attribute(xml, "encoding");
        const std::string compression = attribute(xml, "compression");
        // Never more values than the layer has cells, plus one to notice extra ones.
        const std::uint64_t cells = std::uint64_t(layer.width) * layer.height;
        const std::uint64_t keep =
            std::min<std::uint64_t>(cells, std::uint64_t(kMaxMapSize) * kMaxMapSize) + 1;
        if (encoding.empty()) {
            // One <tile gid="..."/> element per cell.
            while (xml.readNextStartElement()) {
                if (xml.name() == QLatin1String("chunk")) {
                    refuse(where + ": stored in chunks (an infinite map)");
                } else if (xml.name() == QLatin1String("tile") && layer.gids.size() < keep) {
                    layer.gids.push_back(static_cast<std::uint32_t>(number(xml, "gid", 0, where)));
                }
                xml.skipCurrentElement();
            }
            return;
        }
        if (encoding != "csv" && encoding != "base64") {
            refuse(where + ": layer data in the unknown encoding \"" + encoding + "\"");
            xml.skipCurrentElement();
            return;
        }
        std::string data;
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
            if (!compression.empty())
                refuse(where + ": CSV layer data cannot be compressed");
            std::size_t position = 0;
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
                if (!parseUnsigned(value, 0xffffffffull, gid)) {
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
            if (!inflateData(decoded, 4 * keep, raw)) {
                refuse(where + ": its " + compression + " layer data is damaged");
                return;
            }
        } else {
            refuse(where + ": layer data compressed with \"" + compression +
                   "\", which cannot be read");
            return;
        }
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
        if (inflateInit2(&stream, 15 + 32) != Z_OK) // detects zlib and gzip headers
            return false;
        output.assign(static_cast<std::size_t>(limit + 1), 0);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
        stream.avail_in = static_cast<uInt>(input.size());
        stream.next_out = output.data();
        stream.avail_out = static_cast<uInt>(output.size());
        const int status = inflate(&stream, Z_FINISH);
        const std::size_t produced = output.size() - stream.avail_out;
        inflateEnd(&stream);
        if (status != Z_STREAM_END && !(status == Z_BUF_ERROR && stream.avail_out == 0))
            return false;
        output.resize(produced);
        return true;
    }

    std::string file_;
    Refusals& refusals_;
};

// The engine name of an image below the content root's teif folder, or the
// reason it cannot be one.
bool engineNameOf(const fs::path& imagePath, std::string& name, std::string& reason) {
    std::error_code error;
    const fs::path teif = fs::weakly_canonical(fs::path(startDirectory) / "teif", error);
    const fs::path image = fs::weakly_canonical(imagePath, error);
    const fs::path relative = image.lexically_relative(teif);
    if (error || relative.empty() || *relative.begin() == ".." || relative.is_absolute()) {
        reason = "its image " + imagePath.string() + " lies outside the content root's teif folder";
        return false;
    }
    name = "teif";
    for (const fs::path& part : relative) {
        name += '\\';
        name += part.string();
    }
    return true;
}

// A name the map file can hold: inside teif, readable as an engine image.
bool checkEngineName(std::string& name, std::string& reason) {
    for (char& c : name)
        if (c == '/')
            c = '\\';
    if (!isSafeRelativeName(name.c_str()) || name.rfind("teif\\", 0) != 0) {
        reason = "its engine image \"" + name + "\" lies outside the content root's teif folder";
        return false;
    }
    if (name.size() >= kPathSize) {
        reason = "its engine image name is longer than 259 characters";
        return false;
    }
    // The property is held to what a tile's image source is held to: it must
    // not reach out of teif through a symbolic link.
    std::string resolved;
    if (!engineNameOf(pathInStartDirectory(name.c_str()), resolved, reason)) {
        reason = "its engine image \"" + name +
                 "\" leads outside the content root's teif folder through a symbolic link";
        return false;
    }
    const char* dot = std::strchr(fileNamePart(name.c_str()), '.');
    const std::string extension = dot == nullptr ? "" : dot;
    if (extension != ".bmp" && extension != ".teif") {
        reason = "its image " + shownName(name) + " is not a .bmp or .teif file";
        return false;
    }
    return true;
}

bool parsePosition(const std::string& value, TilePos& position) {
    const std::vector<std::string> parts = splitList(value);
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    if (parts.size() != 2 || !parseUnsigned(parts[0], 255, x) || !parseUnsigned(parts[1], 255, y))
        return false;
    position.x = static_cast<std::uint8_t>(x);
    position.y = static_cast<std::uint8_t>(y);
    return true;
}

// The map's settings from the map properties.
void applyProperties(const std::vector<std::pair<std::string, std::string>>& properties,
                     TileMap& map, const std::string& file, Refusals& refusals) {
    for (const auto& [name, value] : properties) {
        if (name == kScriptProperty || name == kMusicProperty) {
            // The map file keeps each name behind a length byte.
            if (value.size() > 255 || value.find('\0') != std::string::npos)
                refusals.add(file, "the map property " + name + " is longer than 255 bytes");
            else
                copyName(name == kScriptProperty ? map.scriptName : map.musicName, kPathSize,
                         value.c_str());
            continue;
        }
        bool known = false;
        for (const auto& [prefix, positions, count] :
             {std::tuple{std::string(kPlayerStartProperty), map.playerStarts, kStartCount},
              std::tuple{std::string(kPortalProperty), map.portals, kPortalCount}}) {
            for (std::size_t i = 0; i < count; ++i) {
                if (name != prefix + std::to_string(i))
                    continue;
                known = true;
                if (!parsePosition(value, positions[i]))
                    refusals.add(file, "the map property " + name + " is \"" + value +
                                           "\", not a position x,y with each from 0 to 255");
            }
        }
        if (!known)
            printWarning(file,
                         "the map property \"" + name + "\" is not a map setting and is ignored");
    }
}

} // namespace

int mapImportTmx(const std::string& input, const std::string& name) {
    if (outputIsAnInput(pathInStartDirectory(("temf\\" + name).c_str()), {input}))
        return kExitBadInput;
    std::string reason;
    const auto bytes = readWholeFile(input, kMaxTmxBytes, &reason);
    if (!bytes) {
        std::error_code error;
        printError(input, std::filesystem::exists(input, error) ? "cannot be read: " + reason
                                                                : "no such file");
        return kExitBadInput;
    }
    return importTmx(*bytes, input, name);
}

int importTmx(std::span<const std::uint8_t> bytes, const std::string& input,
              const std::string& name) {
    Refusals refusals;
    TmxReader tmx(input, refusals);
    const bool parsed =
        tmx.read(QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
    if (parsed && tmx.layers.size() > kLayerCount)
        refusals.add(input, std::to_string(tmx.layers.size()) + " tile layers; a map holds three");
    if (!refusals.empty() || !parsed) {
        for (std::size_t i = 0; i < refusals.entries.size() && i < kMaxRefusalsShown; ++i)
            printError(refusals.entries[i].first, refusals.entries[i].second);
        return kExitBadInput;
    }

    TileMap map;
    map.viewWidth = kMapViewWidth;
    map.viewHeight = kMapViewHeight;
    map.create(static_cast<std::uint32_t>(tmx.width), static_cast<std::uint32_t>(tmx.height));
    applyProperties(tmx.properties, map, input, refusals);

    // Each used tile's image, per layer: resolved once, loaded into the layer's list.
    std::map<std::pair<std::uint32_t, std::uint32_t>, Image*> imageOf; // (layer, gid)
    std::map<std::uint32_t, std::string> refusedGid;                   // gid -> reason
    const std::uint64_t cells = tmx.width * tmx.height;
    Progress progress("importing", tmx.layers.size() * cells);
    for (std::uint32_t layer = 0; layer < tmx.layers.size(); ++layer) {
        const TmxLayer& data = tmx.layers[layer];
        const std::string where = "layer \"" + data.name + "\"";
        if (data.width != tmx.width || data.height != tmx.height) {
            refusals.add(input, where + ": " + std::to_string(data.width) + " x " +
                                    std::to_string(data.height) + " cells in a map of " +
                                    std::to_string(tmx.width) + " x " + std::to_string(tmx.height));
            continue;
        }
        if (data.gids.size() != cells) {
            refusals.add(input, where + ": " + (data.gids.size() > cells ? "more" : "fewer") +
                                    " tile numbers than its " + std::to_string(cells) + " cells");
            continue;
        }
        std::uint64_t flipped = 0;
        for (std::uint64_t i = 0; i < cells; ++i) {
            if (i % 1024 == 0)
                progress.update(layer * cells + i);
            const std::uint32_t gid = data.gids[i];
            if (gid == 0)
                continue;
            const auto column = static_cast<std::uint32_t>(i % tmx.width);
            const auto row = static_cast<std::uint32_t>(i / tmx.width);
            if ((gid & kFlipBits) != 0) {
                if (flipped++ == 0)
                    refusals.add(input, where + ": cell (" + std::to_string(column) + ", " +
                                            std::to_string(row) +
                                            ") holds a flipped or rotated tile; a map cell shows "
                                            "its image as it is");
                continue;
            }
            auto known = imageOf.find({layer, gid});
            if (known == imageOf.end()) {
                Image* image = nullptr;
                if (refusedGid.count(gid) == 0) {
                    std::string why;
                    // The tileset with the largest first id not above gid.
                    const TmxTileset* tileset = nullptr;
                    for (const TmxTileset& candidate : tmx.tilesets)
                        if (candidate.firstGid <= gid &&
                            (tileset == nullptr || candidate.firstGid > tileset->firstGid))
                            tileset = &candidate;
                    const TmxTile* tile = nullptr;
                    if (tileset != nullptr && tileset->tiles.count(gid - tileset->firstGid) != 0)
                        tile = &tileset->tiles.at(gid - tileset->firstGid);
                    std::string engineName;
                    if (tileset == nullptr || !tileset->readable) {
                        why = tileset == nullptr ? "it names no tileset"
                                                 : "its tileset cannot be read";
                    } else if (tileset->cutFromPicture) {
                        why =
                            "its " + tileset->label +
                            " is cut from one picture; only collections of images can be imported";
                    } else if (tileset->offset) {
                        why = "its " + tileset->label + " draws its tiles with an offset";
                    } else if (tile == nullptr || (!tile->hasImage && !tile->engineImage)) {
                        // The engine image property alone is enough: it names the file.
                        why = "it names no tile image of " + tileset->label;
                    } else if (tile->animated) {
                        why = "its tile is animated; an engine image animates by its own frames";
                    } else if (tile->engineImage) {
                        engineName = *tile->engineImage;
                        checkEngineName(engineName, why);
                    } else if (engineNameOf(tileset->baseFolder / fs::path(tile->source),
                                            engineName, why)) {
                        checkEngineName(engineName, why);
                    }
                    if (why.empty()) {
                        const Result selected =
                            map.selectBrushImage(engineName.c_str(), layer, kMapEditorLoading);
                        if (selected) {
                            image = map.brushImage;
                        } else {
                            why =
                                "its image " + shownName(engineName) + " " +
                                unreadableText(pathInStartDirectory(engineName.c_str()), selected);
                        }
                    }
                    if (image == nullptr) {
                        refusedGid[gid] = why;
                        refusals.add(input, "tile " + std::to_string(gid) + ": " + why);
                    }
                }
                known = imageOf.emplace(std::pair{layer, gid}, image).first;
            }
            if (known->second != nullptr)
                map.setCell(layer, column, row, known->second);
        }
    }
    if (!refusals.empty()) {
        for (std::size_t i = 0; i < refusals.entries.size() && i < kMaxRefusalsShown; ++i)
            printError(refusals.entries[i].first, refusals.entries[i].second);
        if (refusals.entries.size() > kMaxRefusalsShown)
            printError(input, std::to_string(refusals.entries.size() - kMaxRefusalsShown) +
                                  " more reasons not shown");
        return kExitBadInput;
    }

    // A content root without its temf folder gets one.
    std::error_code error;
    std::filesystem::create_directory(pathInStartDirectory("temf"), error);
    Notices notices;
    if (!map.save(name.c_str(), &notices)) {
        // The whole line the editor would log.
        const std::string why =
            notices.empty() ? "the map cannot be saved" : debugLines(notices.back()).back();
        printError(mapShownName(name), "cannot be written: " + why);
        return kExitBadInput;
    }
    map.unload();
    return kExitOk;
}

} // namespace tolm
