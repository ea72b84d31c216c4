#pragma once

#include <QDialog>

#include <cstdint>
#include <string>

#include "foundation_gui/dialog_template.h"

class ContentRoot;
class TileMap;

// The new-map entry rule: an unsigned decimal number (empty or not a number
// reads 0); 255 and above, however long, read 255.
std::uint32_t parseMapSize(const std::string& text);
// The Set Up entry rule: the decimal number at the start of the text
// (leading blanks and a sign allowed, 0 when there is none); 255 and above
// and every negative value read 255.
std::uint8_t parseTilePosition(const std::string& text);

// The modal dialog that sizes a new map ("New TEMF"). OK reads the sizes
// typed (parseMapSize); the caller makes the map (MapDocument::newMap).
class NewMapDialog : public QDialog {
public:
    // Suggests a 32 x 32 map when root holds a teif folder.
    NewMapDialog(const ContentRoot& root, QWidget* owner);
    const DialogControls& controls() const { return controls_; }
    void accept() override;
    // The sizes read by OK.
    std::uint32_t columns() const { return columns_; }
    std::uint32_t rows() const { return rows_; }

private:
    DialogControls controls_;
    std::uint32_t columns_ = 0;
    std::uint32_t rows_ = 0;
};

// The modal "SetUp" dialog: start positions, portals, script and music names
// of map. OK stores them; Cancel stores nothing.
class SetUpDialog : public QDialog {
public:
    SetUpDialog(TileMap& map, QWidget* owner);
    const DialogControls& controls() const { return controls_; }
    void accept() override;
    // True after OK changed any setting.
    bool changed() const { return changed_; }

private:
    void browse(int id);

    TileMap& map_;
    DialogControls controls_;
    bool changed_ = false;
};
