#pragma once

#include <QDialog>
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>

#include "dialog_template.h"
#include "view_math.h"

class GlViewWindow;
class QPushButton;
class TileMap;
class TextureOwner;

// The palette dialog's own messages.
namespace palette_messages {
constexpr int kSetUpView = 1025;      // passed on to the palette view
constexpr int kReleaseButtons = 1026; // the five brush buttons shown released
constexpr int kPickMade = 1027;       // asks the main window for the 1x1 brush
} // namespace palette_messages

// The OpenGL view inside the palette dialog that shows the palette (the
// images of one folder on a 32 x 32 grid). A left click picks the image
// under the cursor as the map's brush image; a right-button drag scrolls.
class PaletteView : public QObject {
public:
    // mainWindow receives 1025 before a pick loads an image for the map (the
    // map view's context becomes current); dialog receives 1027.
    PaletteView(TileMap& palette, TileMap& map, QWidget* dialog, QObject* mainWindow);

    GlViewWindow* window() const { return window_; }
    // The textures made in this view's context (the palette's images).
    TextureOwner& textures() { return *textures_; }
    // The map view's textures, for the images a pick loads into the map.
    TextureOwner* mapTextures = nullptr;
    QWidget* container() const;
    std::function<void(const QString& text)> writeCameraLine;

    bool setUp();
    void resize(int width, int height);
    void mouseMove(std::int32_t x, std::int32_t y);
    void leftButtonDown(std::int32_t x, std::int32_t y);
    void rightButtonDown() { dragging_ = true; }
    void rightButtonUp() { dragging_ = false; }
    void mouseLeave() { dragging_ = false; }
    bool dragging() const { return dragging_; }
    const ViewRect& cursorRect() const { return cursorRect_; }

protected:
    bool event(QEvent* event) override;

private:
    TileMap& palette_;
    TileMap& map_;
    QObject* dialog_;
    QObject* mainWindow_;
    GlViewWindow* window_;
    std::unique_ptr<TextureOwner> textures_;
    std::uint32_t clientWidth_ = 1;
    std::uint32_t clientHeight_ = 1;
    std::int32_t lastX_ = 0;
    std::int32_t lastY_ = 0;
    bool dragging_ = false;
    ViewRect cursorRect_{0, 0, 0, 0};
};

// The modeless "Pallete" tool window: folder list, brush buttons, layer
// choice, the palette view and three status lines that the views write.
// Created hidden; its close box hides it and calls onCloseBox (the main
// window keeps its menu's check mark in step). Escape does not close it.
class PaletteDialog : public QDialog {
public:
    // mapTextures: the map view's texture owner (picked images are made there).
    PaletteDialog(TileMap& palette, TileMap& map, TextureOwner& mapTextures, QWidget* mainWindow);

    // Writes one of the status lines 1069, 1070, 1071.
    void setStatusLine(int id, const QString& text);
    const DialogControls& controls() const { return controls_; }
    PaletteView* view() const { return view_; }
    std::function<void()> onCloseBox;

    // The looks of the brush buttons: pressed or not.
    bool buttonShownPressed(int id) const;

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override {} // Escape does not close the palette

private:
    void command(int id, ControlNotice notice);
    void setPressed(int id, bool pressed);
    void releaseAll();

    TileMap& palette_;
    TileMap& map_;
    QWidget* mainWindow_;
    DialogControls controls_;
    PaletteView* view_ = nullptr;
    int pressedSizeButton_;
};
