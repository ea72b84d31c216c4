#include "palette_window.h"

#include <QCloseEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

#include <cstring>
#include <string>
#include <vector>

#include "editor_io.h"
#include "gl_view_window.h"
#include "image_folders.h"
#include "main_window_messages.h"
#include "map_view.h"
#include "resources/map_editor_resources.h"
#include "textures.h"
#include "tile_map.h"
#include "user_message.h"
#include "utilities.h"

using namespace map_editor_ids;

PaletteView::PaletteView(TileMap& palette, TileMap& map, QWidget* dialog, QObject* mainWindow)
    : QObject(dialog), palette_(palette), map_(map), dialog_(dialog), mainWindow_(mainWindow),
      window_(new GlViewWindow()), textures_(std::make_unique<TextureOwner>()) {
    window_->createContainer(dialog);
    window_->keyTarget = dialog;
    window_->onResize = [this](int width, int height) { resize(width, height); };
    window_->onMousePress = [this](QMouseEvent& event) {
        const QPoint position = event.position().toPoint();
        if (event.button() == Qt::LeftButton)
            leftButtonDown(position.x(), position.y());
        else if (event.button() == Qt::RightButton)
            rightButtonDown();
    };
    window_->onMouseRelease = [this](QMouseEvent& event) {
        if (event.button() == Qt::RightButton)
            rightButtonUp();
    };
    window_->onMouseMove = [this](QMouseEvent& event) {
        const QPoint position = event.position().toPoint();
        mouseMove(position.x(), position.y());
    };
    window_->onLeave = [this] { mouseLeave(); };
}

QWidget* PaletteView::container() const {
    return window_->container();
}

bool PaletteView::setUp() {
    if (!window_->makeCurrent())
        return false;
    setUpViewGl(*textures_, clientWidth_, clientHeight_, kPaletteViewWidth, kPaletteViewHeight);
    palette_.clientWidth = clientWidth_;
    palette_.clientHeight = clientHeight_;
    palette_.viewWidth = kPaletteViewWidth;
    palette_.viewHeight = kPaletteViewHeight;
    return true;
}

void PaletteView::resize(int width, int height) {
    clientWidth_ = width <= 0 ? 1 : static_cast<std::uint32_t>(width);
    clientHeight_ = height <= 0 ? 1 : static_cast<std::uint32_t>(height);
    sendUserMessage(this, palette_messages::kSetUpView);
}

void PaletteView::mouseMove(std::int32_t x, std::int32_t y) {
    if (dragging_) {
        for (const std::string& text : dragCamera(palette_, lastX_, lastY_, x, y))
            if (writeCameraLine)
                writeCameraLine(QString::fromStdString(text));
    }
    lastX_ = x;
    lastY_ = y;
    window_->restartLeaveTimer(5);
    cursorRect_ = cursorRectAt(
        palette_, clientToWorld(palette_, messageCoordinate(x), messageCoordinate(y)), 0);
}

void PaletteView::leftButtonDown(std::int32_t x, std::int32_t y) {
    sendUserMessage(mainWindow_, main_window_messages::kSetUpMapView);
    sendUserMessage(dialog_, palette_messages::kPickMade);
    if (!palette_.loaded)
        return;
    const TileIndex tile =
        tileOfWorld(palette_, clientToWorld(palette_, messageCoordinate(x), messageCoordinate(y)));
    // A point off the 32 x 32 grid picks nothing.
    const Image* image = palette_.cell(0, static_cast<std::uint32_t>(tile.column),
                                       static_cast<std::uint32_t>(tile.row));
    if (image == nullptr || std::strcmp(image->name, kNullBrushName) == 0)
        return;
    const std::string name = image->name; // the palette's image, not the map's copy
    if (mapTextures != nullptr)
        selectBrush(map_, *mapTextures, name.c_str(), map_.currentLayer);
}

bool PaletteView::event(QEvent* event) {
    if (userMessageOf(event) == palette_messages::kSetUpView) {
        setUp();
        return true;
    }
    return QObject::event(event);
}

PaletteDialog::PaletteDialog(TileMap& palette, TileMap& map, TextureOwner& mapTextures,
                             QWidget* mainWindow)
    : QDialog(mainWindow, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                              Qt::WindowCloseButtonHint),
      palette_(palette), map_(map), mainWindow_(mainWindow), pressedSizeButton_(kBrush1x1) {
    controls_ = buildDialog(*this, paletteDialogTemplate(),
                            [this](int id, ControlNotice notice) { command(id, notice); });
    setPressed(kBrush1x1, true);
    if (auto* layer1 = controls_.itemAs<QRadioButton>(kLayerButton1))
        layer1->setChecked(true);

    std::vector<std::string> folders;
    if (!listFolders(folders))
        return; // no palette view without the image folders
    auto* list = controls_.itemAs<QListWidget>(kFolderList);
    {
        const QSignalBlocker blocker(list);
        for (const std::string& folder : folders)
            list->addItem(QString::fromLocal8Bit(folder.c_str()));
        list->setCurrentRow(-1);
    }
    view_ = new PaletteView(palette_, map_, this, mainWindow_);
    if (!view_->window()->hasContext())
        DebugLog("Could not ini pal view window");
    view_->mapTextures = &mapTextures;
    view_->writeCameraLine = [this](const QString& text) { setStatusLine(kCameraLine, text); };
    view_->container()->setGeometry(5, 125, 490, 400);
}

void PaletteDialog::setStatusLine(int id, const QString& text) {
    controls_.setItemText(id, text);
}

bool PaletteDialog::buttonShownPressed(int id) const {
    auto* button = controls_.itemAs<QPushButton>(id);
    return button != nullptr && button->isDown();
}

void PaletteDialog::setPressed(int id, bool pressed) {
    if (auto* button = controls_.itemAs<QPushButton>(id))
        button->setDown(pressed);
}

void PaletteDialog::releaseAll() {
    for (int id : {kInkDrop, kEraser, kBrush1x1, kBrush3x3, kBrush5x5})
        setPressed(id, false);
}

void PaletteDialog::command(int id, ControlNotice notice) {
    switch (id) {
    case kBrush1x1:
    case kBrush3x3:
    case kBrush5x5:
        sendUserMessage(this, palette_messages::kReleaseButtons);
        setPressed(pressedSizeButton_, false);
        setPressed(id, true);
        pressedSizeButton_ = id;
        sendUserMessage(mainWindow_, id == kBrush1x1   ? main_window_messages::kBrush1x1
                                     : id == kBrush3x3 ? main_window_messages::kBrush3x3
                                                       : main_window_messages::kBrush5x5);
        break;
    case kInkDrop:
        sendUserMessage(this, palette_messages::kReleaseButtons);
        setPressed(kInkDrop, true);
        sendUserMessage(mainWindow_, main_window_messages::kInkDrop);
        break;
    case kEraser:
        sendUserMessage(this, palette_messages::kReleaseButtons);
        setPressed(kEraser, true);
        sendUserMessage(mainWindow_, main_window_messages::kEraser);
        break;
    case kLayerButton1:
    case kLayerButton2:
    case kLayerButton3:
        if (notice == ControlNotice::clicked)
            map_.currentLayer = static_cast<std::uint32_t>(id - kLayerButton1);
        break;
    case kFolderList:
        if (notice == ControlNotice::selectionChanged) {
            auto* list = controls_.itemAs<QListWidget>(kFolderList);
            if (list->currentItem() == nullptr)
                break;
            // The palette's textures belong to the palette view.
            if (view_ == nullptr)
                break;
            view_->setUp();
            loadPalette(palette_, view_->textures(),
                        list->currentItem()->text().toLocal8Bit().constData());
        }
        break;
    default:
        break;
    }
}

bool PaletteDialog::event(QEvent* event) {
    switch (userMessageOf(event)) {
    case 0:
        return QDialog::event(event);
    case palette_messages::kSetUpView:
        if (view_ != nullptr)
            sendUserMessage(view_, palette_messages::kSetUpView);
        return true;
    case palette_messages::kReleaseButtons:
        releaseAll();
        return true;
    case palette_messages::kPickMade:
        sendUserMessage(mainWindow_, main_window_messages::kBrush1x1);
        return true;
    default:
        return true;
    }
}

void PaletteDialog::closeEvent(QCloseEvent* event) {
    event->ignore();
    if (onCloseBox)
        onCloseBox();
    hide();
}
