#pragma once

#include <QDialog>
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "foundation_gui/dialog_template.h"
#include "map_editor_lib/view_math.h"

class ContentRoot;
class GlViewWindow;
class TileView;
struct MapViewState;
class QPushButton;
class TileMap;
class TextureOwner;
class ToolManager;
struct MapOverlay;
struct PreviewCell;
struct CellRect;

// The palette dialog's own messages.
enum class PaletteMessage : int {
    none = 0,
    setUpView = 1025,      // sets the palette view up
    releaseButtons = 1026, // the five brush buttons shown released
    pickMade = 1027,       // asks the main window for the 1x1 brush
};

// The OpenGL view inside the palette dialog that shows the palette (the
// images of one folder on a 32 x 32 grid), a tile view: a left click picks
// the image under the cursor as the brush (ToolManager::pickImage); a
// right-button drag scrolls.
class PaletteView : public QObject {
public:
    // mainWindow receives MainWindowMessage::setUpMapView before a pick
    // loads an image for the map (the map view's context becomes current);
    // dialog receives PaletteMessage::pickMade.
    PaletteView(TileMap& palette, ToolManager& tools, QWidget* dialog, QObject* mainWindow);

    TileView& tileView() const { return *view_; }
    GlViewWindow* window() const;
    // The textures made in this view's context (the palette's images).
    TextureOwner& textures();
    // How the view shows the palette (camera, extent, visible layers).
    MapViewState& viewState();
    QWidget* container() const;
    std::function<void(const QString& text)> writeCameraLine;

    bool setUp();
    void resize(int width, int height);
    void mouseMove(std::int32_t x, std::int32_t y);
    // A click picks the image under (x, y) as the brush; with addToBrush
    // (Ctrl+click) the image joins the brush's images instead.
    void leftButtonDown(std::int32_t x, std::int32_t y, bool addToBrush = false);
    void rightButtonDown();
    void rightButtonUp();
    void mouseLeave();
    bool dragging() const;
    const ViewRect& cursorRect() const;
    // What a pass draws over the palette: with a brush of several images,
    // each of its images' cells outlined.
    void overlay(MapOverlay& overlay, std::vector<PreviewCell>& preview,
                 std::vector<CellRect>& marks) const;

private:
    TileMap& palette_;
    ToolManager& tools_;
    QObject* dialog_;
    QObject* mainWindow_;
    TileView* view_;
};

// The modeless "Pallete" tool window: folder list, brush buttons, layer
// choice, the palette view and three status lines that the views write.
// Created hidden; its close box hides it and calls onCloseBox (the main
// window keeps its menu's check mark in step). Escape does not close it.
//
// Its brush buttons show the tool last chosen with them pressed and send
// the main window the numbered messages that choose it (the map view hands
// them to the tool manager); its layer buttons set the manager's layer and
// follow it. A tool without a button (Rectangle, Fill, Select, a paste's
// stamp) shows every button released.
class PaletteDialog : public QDialog {
public:
    // The image folders are root's teif folders.
    PaletteDialog(TileMap& palette, ToolManager& tools, const ContentRoot& root,
                  QWidget* mainWindow);

    // Writes one of the status lines 1069, 1070, 1071.
    void setStatusLine(int id, const QString& text);
    const DialogControls& controls() const { return controls_; }
    PaletteView* view() const { return view_; }
    std::function<void()> onCloseBox;

    // The looks of the brush buttons: pressed or not.
    bool buttonShownPressed(int id) const;
    // Does what a click on a brush button does (the Tools menu's Brush,
    // Eraser and Ink Drop).
    void clickButton(int id) { command(id, ControlNotice::clicked); }
    // The brush size button last chosen.
    int sizeButton() const { return pressedSizeButton_; }

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override {} // Escape does not close the palette

private:
    void command(int id, ControlNotice notice);
    void setPressed(int id, bool pressed);
    void releaseAll();
    // Checks the layer button of the layer painting goes to.
    void showLayer(std::uint32_t layer);

    TileMap& palette_;
    ToolManager& tools_;
    const ContentRoot& root_;
    QWidget* mainWindow_;
    DialogControls controls_;
    PaletteView* view_ = nullptr;
    int pressedSizeButton_;
};
