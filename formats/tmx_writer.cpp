/*
 * Turns a TmxMap into TMX XML bytes by running a QXmlStreamWriter over an in-memory buffer.
 * writeTmxMap writes the map's attributes and its properties. It then writes each tileset through
 * writeTileset, and each layer with its cells as CSV text from csvText. Properties are sorted by
 * name before they are written. Layers are numbered from 1 by their position, and the buffer's
 * bytes are returned once the document is ended.
 */
#include "formats/tmx_writer.h"

#include <QBuffer>
#include <QByteArray>
#include <QString>
#include <QXmlStreamWriter>

#include <algorithm>
#include <string>

namespace {

// The explicit size means a null byte inside the string does not end the text early.
QString qtText(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void writeNumber(QXmlStreamWriter& xml, const char* name, std::uint64_t value) {
    xml.writeAttribute(QLatin1String(name), QString::number(value));
}

// <properties> in name order, as the editor writes them; nothing when there
// are none.
void writeProperties(QXmlStreamWriter& xml, std::vector<TmxProperty> properties) {
    if (properties.empty())
        return;
    // The vector is taken by value, so sorting never reorders the caller's list, and stable_sort
    // keeps properties with equal names in their given order.
    std::stable_sort(properties.begin(), properties.end(),
                     [](const TmxProperty& a, const TmxProperty& b) { return a.name < b.name; });
    xml.writeStartElement(QStringLiteral("properties"));
    for (const TmxProperty& property : properties) {
        xml.writeEmptyElement(QStringLiteral("property"));
        xml.writeAttribute(QStringLiteral("name"), qtText(property.name));
        xml.writeAttribute(QStringLiteral("value"), qtText(property.value));
    }
    xml.writeEndElement();
}

void writeTileset(QXmlStreamWriter& xml, const TmxTileset& tileset) {
    xml.writeStartElement(QStringLiteral("tileset"));
    writeNumber(xml, "firstgid", tileset.firstGid);
    xml.writeAttribute(QStringLiteral("name"), qtText(tileset.name));
    writeNumber(xml, "tilewidth", tileset.tileWidth);
    writeNumber(xml, "tileheight", tileset.tileHeight);
    // tilecount is the number of entries in tiles, whatever ids they carry.
    writeNumber(xml, "tilecount", tileset.tiles.size());
    writeNumber(xml, "columns", 0); // a collection of images
    for (const auto& [id, tile] : tileset.tiles) {
        xml.writeStartElement(QStringLiteral("tile"));
        writeNumber(xml, "id", id);
        // Inside a tile, the properties come before the optional image.
        writeProperties(xml, tile.properties);
        if (tile.hasImage) {
            xml.writeEmptyElement(QStringLiteral("image"));
            writeNumber(xml, "width", tile.imageWidth);
            writeNumber(xml, "height", tile.imageHeight);
            xml.writeAttribute(QStringLiteral("source"), qtText(tile.source));
        }
        xml.writeEndElement();
    }
    xml.writeEndElement();
}

// The cells as CSV text: a line per row, a comma after every value but the
// last, between line breaks.
QString csvText(const TmxLayer& layer) {
    // Worked example for width 2 and gids {1,2,3,4}: the result is "\n1,2,\n3,4\n". The last value
    // gets no comma, but every row still ends with a line break.
    std::string text = "\n";
    // This is only a size guess: about five characters a cell, one break per row, and two spare.
    text.reserve(layer.gids.size() * 5 + layer.height + 2);
    for (std::size_t i = 0; i < layer.gids.size(); ++i) {
        text += std::to_string(layer.gids[i]);
        if (i + 1 < layer.gids.size())
            text += ',';
        // A width of zero keeps every cell on one line instead of dividing by zero.
        if (layer.width != 0 && (i + 1) % layer.width == 0)
            text += '\n';
    }
    // Latin-1 is enough here because digits, commas and newlines are all ASCII.
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

std::vector<std::uint8_t> writeTmxMap(const TmxMap& map) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QXmlStreamWriter xml(&buffer);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(1);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("map"));
    xml.writeAttribute(QStringLiteral("version"), QLatin1String(kTmxFormatVersion));
    xml.writeAttribute(QStringLiteral("tiledversion"), QLatin1String(kTmxEditorVersion));
    xml.writeAttribute(QStringLiteral("orientation"), QStringLiteral("orthogonal"));
    xml.writeAttribute(QStringLiteral("renderorder"), QStringLiteral("right-down"));
    writeNumber(xml, "width", map.width);
    writeNumber(xml, "height", map.height);
    writeNumber(xml, "tilewidth", map.tileWidth);
    writeNumber(xml, "tileheight", map.tileHeight);
    writeNumber(xml, "infinite", 0);
    // The layers below get ids 1 to n, so the next free id is n+1. No objects are written, so
    // nextobjectid stays at 1.
    writeNumber(xml, "nextlayerid", map.layers.size() + 1);
    writeNumber(xml, "nextobjectid", 1);
    writeProperties(xml, map.properties);
    for (const TmxTileset& tileset : map.tilesets)
        writeTileset(xml, tileset);
    for (std::size_t i = 0; i < map.layers.size(); ++i) {
        const TmxLayer& layer = map.layers[i];
        xml.writeStartElement(QStringLiteral("layer"));
        // The id comes from the layer's position, so reordering map.layers renumbers the layers.
        writeNumber(xml, "id", i + 1);
        xml.writeAttribute(QStringLiteral("name"), qtText(layer.name));
        writeNumber(xml, "width", layer.width);
        writeNumber(xml, "height", layer.height);
        xml.writeStartElement(QStringLiteral("data"));
        xml.writeAttribute(QStringLiteral("encoding"), QStringLiteral("csv"));
        xml.writeCharacters(csvText(layer));
        xml.writeEndElement();
        xml.writeEndElement();
    }
    xml.writeEndDocument();
    // This copies the finished document out of the QByteArray that the buffer filled.
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}
