#include "map_view.h"

#include <QMouseEvent>
#include <QWidget>

#include "editor_io.h"
#include "gl_view_window.h"
#include "main_window_messages.h"
#include "resources/map_editor_resources.h"
#include "textures.h"
#include "tile_map.h"
#include "user_message.h"

using namespace map_editor_ids;

std::uint32_t messageCoordinate(std::int32_t value) {
    return static_cast<std::uint16_t>(value);
}

MapView::MapView(TileMap& map, QWidget* parentWidget, QObject* owner)
    : QObject(parentWidget), map_(map), owner_(owner), window_(new GlViewWindow()),
      textures_(std::make_unique<TextureOwner>()) {
    window_->createContainer(parentWidget);
    window_->keyTarget = owner;
    window_->onResize = [this](int width, int height) { resize(width, height); };
    window_->onMousePress = [this](QMouseEvent& event) {
        const QPoint position = event.position().toPoint();
        if (event.button() == Qt::LeftButton)
            leftButtonDown(position.x(), position.y());
        else if (event.button() == Qt::RightButton)
            rightButtonDown();
    };
    window_->onMouseRelease = [this](QMouseEvent& event) {
        if (event.button() == Qt::LeftButton)
            leftButtonUp();
        else if (event.button() == Qt::RightButton)
            rightButtonUp();
    };
    window_->onMouseMove = [this](QMouseEvent& event) {
        const QPoint position = event.position().toPoint();
        mouseMove(position.x(), position.y());
    };
    window_->onLeave = [this] { mouseLeave(); };
}

MapView::~MapView() = default;

QWidget* MapView::container() const {
    return window_->container();
}

bool MapView::setUp() {
    if (!window_->makeCurrent())
        return false;
    setUpViewGl(*textures_, clientWidth_, clientHeight_, kMapViewWidth, kMapViewHeight);
    map_.clientWidth = clientWidth_;
    map_.clientHeight = clientHeight_;
    map_.viewWidth = kMapViewWidth;
    map_.viewHeight = kMapViewHeight;
    return true;
}

void MapView::resize(int width, int height) {
    clientWidth_ = width <= 0 ? 1 : static_cast<std::uint32_t>(width);
    clientHeight_ = height <= 0 ? 1 : static_cast<std::uint32_t>(height);
    sendUserMessage(this, map_view_messages::kSetUp);
}

void MapView::mouseMove(std::int32_t x, std::int32_t y) {
    if (dragging_) {
        for (const std::string& text : dragCamera(map_, lastX_, lastY_, x, y))
            if (writePaletteLine)
                writePaletteLine(kCameraLine, QString::fromStdString(text));
    }
    if (painting_)
        leftButtonDown(x, y);
    lastX_ = x;
    lastY_ = y;
    window_->restartLeaveTimer(5);

    const WorldPoint world = clientToWorld(map_, messageCoordinate(x), messageCoordinate(y));
    const TileIndex tile = tileOfWorld(map_, world);
    if (writePaletteLine) {
        writePaletteLine(kMouseLine,
                         QString::fromStdString(mousePositionText(tile.column, tile.row)));
        writePaletteLine(
            kCharacterLine,
            QString::fromStdString(characterNumberText(map_.characterNumber(
                static_cast<std::uint32_t>(tile.column), static_cast<std::uint32_t>(tile.row)))));
    }
    const std::int32_t grow = brushMode_ == BrushMode::Brush3x3   ? 32
                              : brushMode_ == BrushMode::Brush5x5 ? 64
                                                                  : 0;
    cursorRect_ = cursorRectAt(map_, world, grow);
}

void MapView::paintCell(std::int32_t column, std::int32_t row) {
    const std::optional<std::int32_t> players = map_.paintTile(column, row);
    if (!players)
        return;
    if (writePlayerLine)
        writePlayerLine(QString::fromStdString(playerCountText(*players)));
    if (onMapPainted)
        onMapPainted();
}

void MapView::leftButtonDown(std::int32_t x, std::int32_t y) {
    const std::uint32_t ux = messageCoordinate(x);
    const std::uint32_t uy = messageCoordinate(y);
    switch (brushMode_) {
    case BrushMode::Eraser:
        map_.brushImage = &map_.nullBrush;
        [[fallthrough]];
    case BrushMode::Brush1x1:
        if (map_.loaded) {
            const CellPosition cell = map_.tileAt(ux, uy);
            paintCell(static_cast<std::int32_t>(cell.column), static_cast<std::int32_t>(cell.row));
        }
        painting_ = true;
        break;
    case BrushMode::Brush3x3:
    case BrushMode::Brush5x5: {
        const std::int32_t k = brushMode_ == BrushMode::Brush3x3 ? 1 : 2;
        const TileIndex centre = tileOfWorld(map_, clientToWorld(map_, ux, uy));
        for (std::int32_t i = 0; i <= 2 * k; ++i)
            for (std::int32_t j = 0; j <= 2 * k; ++j)
                paintCell(centre.column - k + i, centre.row - k + j); // cells outside are skipped
        painting_ = true;
        break;
    }
    case BrushMode::InkDrop: {
        if (map_.loaded) {
            const TileIndex tile = tileOfWorld(map_, clientToWorld(map_, ux, uy));
            // Outside the map the brush image stays as it was.
            if (Image* image = map_.cell(map_.currentLayer, static_cast<std::uint32_t>(tile.column),
                                         static_cast<std::uint32_t>(tile.row)))
                map_.brushImage = image;
        }
        brushMode_ = BrushMode::Brush1x1;
        sendUserMessage(owner_, main_window_messages::kInkDropPicked);
        break;
    }
    }
}

void MapView::mouseLeave() {
    painting_ = false;
    dragging_ = false;
}

bool MapView::event(QEvent* event) {
    switch (userMessageOf(event)) {
    case 0:
        return QObject::event(event);
    case map_view_messages::kSetUp:
        setUp();
        return true;
    case map_view_messages::kInkDrop:
        brushMode_ = BrushMode::InkDrop;
        return true;
    case map_view_messages::kEraser:
        brushMode_ = BrushMode::Eraser;
        return true;
    case map_view_messages::kBrush1x1:
        brushMode_ = BrushMode::Brush1x1;
        return true;
    case map_view_messages::kBrush3x3:
        brushMode_ = BrushMode::Brush3x3;
        return true;
    case map_view_messages::kBrush5x5:
        brushMode_ = BrushMode::Brush5x5;
        return true;
    default:
        return true;
    }
}
