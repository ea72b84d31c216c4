/*
 * Runs the editor's new-map and set-up dialogs and the number parsing behind them. The new-map
 * dialog turns its column and row texts into sizes when OK is pressed. The set-up dialog fills its
 * edits from a TileMap's script and music names, player starts and portals. Its browse buttons
 * fill the name edits through a file dialog, and on OK every field is written back into the map,
 * with changed_ recording whether any of them differed. Clicks reach each dialog through the
 * notice callback given to buildDialog, which sends them to accept, reject or browse.
 */
#include "map_editor_lib/map_dialogs.h"

#include <QCheckBox>
#include <QLineEdit>

#include <cctype>
#include <cstring>
#include <filesystem>

#include "foundation/content_root.h"
#include "foundation_dialogs/file_dialog.h"
#include "resources/map_editor_resources.h"
#include "tilemap/tile_map.h"

using namespace map_editor_ids;

namespace {

// Each filter is a pair of NUL-ended strings, a description and then a pattern.
constexpr char kScriptFilter[] = "Tolm Editor Script File (*.tesf)\0*.tesf\0";
constexpr char kMusicFilter[] = "MIDI (*.midi)\0*.midi\0";
constexpr char kPortalImageFilter[] = "Tolm Editor Image File (*.teim)\0*teif\0";

// Converts through the local 8-bit encoding, the same one used by fromLocal8Bit when the edits are
// filled.
std::string toLocal(const QString& text) {
    return text.toLocal8Bit().toStdString();
}

} // namespace

// Reads leading decimal digits only and stops at the first other character, so "" or " 12" give 0
// and "40x" gives 40; reaching kMaxMapSize returns kMaxMapSize at once, which also keeps the
// running value from overflowing.
std::uint32_t parseMapSize(const std::string& text) {
    std::uint64_t value = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            break;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value >= kMaxMapSize)
            return kMaxMapSize;
    }
    return static_cast<std::uint32_t>(value);
}

// Skips leading whitespace, takes one optional sign and the digits after it, and saturates: "  12"
// gives 12, "300" 255, "" or "x" 0, "-0" 0, and any non-zero negative such as "-3" gives 255.
std::uint8_t parseTilePosition(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' ||
                               text[i] == '\r' || text[i] == '\v' || text[i] == '\f'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::uint64_t value = 0;
    bool digits = false;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        digits = true;
        value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
        if (value >= 255)
            value = 255; // saturates; stays at 255
    }
    if (!digits)
        return 0;
    if (negative && value != 0)
        return 255;
    return static_cast<std::uint8_t>(value >= 255 ? 255 : value);
}

NewMapDialog::NewMapDialog(const ContentRoot& root, QWidget* owner) : QDialog(owner) {
    controls_ = buildDialog(*this, newMapDialogTemplate(), [this](int id, ControlNotice notice) {
        if (notice != ControlNotice::clicked)
            return;
        if (id == kOk)
            accept();
        else if (id == kCancel)
            reject();
    });
    setWindowTitle("New TEMF");
    std::error_code error;
    // The error_code form keeps a missing or unreadable root from throwing; the 32 by 32 default
    // is filled in only when a "teif" folder exists there.
    if (std::filesystem::is_directory(std::filesystem::path(root.directory()) / "teif", error)) {
        controls_.setItemText(kColumnsEdit, "32");
        controls_.setItemText(kRowsEdit, "32");
    }
}

void NewMapDialog::accept() {
    // Sizes are read only when OK is pressed, so a cancelled dialog leaves columns_ and rows_ as
    // they were.
    columns_ = parseMapSize(toLocal(controls_.itemText(kColumnsEdit)));
    rows_ = parseMapSize(toLocal(controls_.itemText(kRowsEdit)));
    QDialog::accept();
}

SetUpDialog::SetUpDialog(TileMap& map, QWidget* owner) : QDialog(owner), map_(map) {
    controls_ = buildDialog(*this, setUpDialogTemplate(), [this](int id, ControlNotice notice) {
        if (notice != ControlNotice::clicked)
            return;
        if (id == kOk)
            accept();
        else if (id == kCancel)
            reject();
        else if (id == kScriptBrowse || id == kMusicBrowse || id == kPortalImageBrowse0 ||
                 (id > kScriptBrowse && id <= kScriptBrowse + 7))
            browse(id);
    });
    setWindowTitle("SetUp");
    controls_.setItemText(kScriptNameEdit, QString::fromLocal8Bit(map_.scriptName));
    controls_.setItemText(kMusicNameEdit, QString::fromLocal8Bit(map_.musicName));
    for (std::size_t i = 0; i < kStartCount; ++i) {
        controls_.setItemText(kPlayerEdits[i][0], QString::number(map_.playerStarts[i].x));
        controls_.setItemText(kPlayerEdits[i][1], QString::number(map_.playerStarts[i].y));
    }
    for (std::size_t i = 0; i < kPortalCount; ++i) {
        // Portal edits come in pairs from kPortalEditsFirst: x at first + 2i, y at the id after
        // it.
        controls_.setItemText(kPortalEditsFirst + 2 * static_cast<int>(i),
                              QString::number(map_.portals[i].x));
        controls_.setItemText(kPortalEditsFirst + 2 * static_cast<int>(i) + 1,
                              QString::number(map_.portals[i].y));
    }
}

void SetUpDialog::browse(int id) {
    char path[kPathSize] = {};
    char name[kPathSize] = {};
    if (id == kScriptBrowse) {
        prepareFileDialog(this, kScriptFilter, "tesf");
        // Only the chosen file's name, not its path, goes into the edit; a zero result leaves the
        // edit as it was.
        if (askOpenFileName(this, path, name) != 0)
            controls_.setItemText(kScriptNameEdit, QString::fromLocal8Bit(name));
    } else if (id == kMusicBrowse) {
        prepareFileDialog(this, kMusicFilter, "midi");
        if (askOpenFileName(this, path, name) != 0)
            controls_.setItemText(kMusicNameEdit, QString::fromLocal8Bit(name));
    } else {
        // Portal images are chosen but not kept: the map file has no place for them.
        prepareFileDialog(this, kPortalImageFilter, "teif");
        askOpenFileName(this, path, name);
    }
}

// Each new name and position is compared with the map before it overwrites it, so changed_ is true
// if any of them differs; the map is written whether or not anything changed.
void SetUpDialog::accept() {
    const auto readPair = [this](int xId, int yId) {
        return TilePos{parseTilePosition(toLocal(controls_.itemText(xId))),
                       parseTilePosition(toLocal(controls_.itemText(yId)))};
    };
    const auto differs = [](TilePos a, TilePos b) { return a.x != b.x || a.y != b.y; };
    char scriptName[kPathSize] = {};
    char musicName[kPathSize] = {};
    // copyName is given each array's size; the buffers start zero-filled and are copied whole, so
    // the bytes past the name's end are zero too.
    copyName(scriptName, sizeof scriptName, toLocal(controls_.itemText(kScriptNameEdit)).c_str());
    copyName(musicName, sizeof musicName, toLocal(controls_.itemText(kMusicNameEdit)).c_str());
    changed_ = std::strcmp(scriptName, map_.scriptName) != 0 ||
               std::strcmp(musicName, map_.musicName) != 0;
    std::memcpy(map_.scriptName, scriptName, sizeof scriptName);
    std::memcpy(map_.musicName, musicName, sizeof musicName);
    for (std::size_t i = 0; i < kStartCount; ++i) {
        // Each coordinate goes through parseTilePosition, so text that is out of range lands at 0
        // or 255.
        const TilePos position = readPair(kPlayerEdits[i][0], kPlayerEdits[i][1]);
        changed_ = changed_ || differs(position, map_.playerStarts[i]);
        map_.playerStarts[i] = position;
    }
    for (std::size_t i = 0; i < kPortalCount; ++i) {
        const int first = kPortalEditsFirst + 2 * static_cast<int>(i);
        const TilePos position = readPair(first, first + 1);
        changed_ = changed_ || differs(position, map_.portals[i]);
        map_.portals[i] = position;
    }
    QDialog::accept();
}
