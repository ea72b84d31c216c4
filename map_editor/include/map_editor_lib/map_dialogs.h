#pragma once

#include <QDialog>

#include <cstdint>
#include <string>

#include "foundation_gui/dialog_template.h"

class ContentRoot;
class TileMap;
struct MapViewState;
class TextureOwner;

// The new-map entry rule: an unsigned decimal number (empty or not a number
// reads 0); 255 and above, however long, read 255.
std::uint32_t parseMapSize(const std::string& text);
// The Set Up entry rule: the decimal number at the start of the text
// (leading blanks and a sign allowed, 0 when there is none); 255 and above
// and every negative value read 255.
std::uint8_t parseTilePosition(const std::string& text);

// The modal dialog that sizes a new map ("New TEMF"). OK empties the map's
// script name and creates a columns x rows map of empty cells in map, shown
// from its top-left corner in view (the map view's context must be current,
// the caller sees to it).
class NewMapDialog : public QDialog {
public:
    // Suggests a 32 x 32 map when root holds a teif folder.
    NewMapDialog(TileMap& map, MapViewState& view, TextureOwner& textures, const ContentRoot& root,
                 QWidget* owner);
    const DialogControls& controls() const { return controls_; }
    void accept() override;

private:
    TileMap& map_;
    MapViewState& view_;
    TextureOwner& textures_;
    DialogControls controls_;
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
