#include "tile_view.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

#include "gl_view_window.h"
#include "textures.h"
#include "tile_map.h"
#include "view_state.h"

TileView::TileView(QWidget* parent, std::uint32_t viewWidth, std::uint32_t viewHeight,
                   int swapInterval)
    : QObject(parent), window_(new GlViewWindow(swapInterval)),
      textures_(std::make_unique<TextureOwner>()), viewWidth_(viewWidth),
      viewHeight_(viewHeight) {
    window_->createContainer(parent);
    window_->onResize = [this](int width, int height) { resize(width, height); };
    window_->onMousePress = [this](QMouseEvent& event) {
        if (onPress)
            onPress(event, clientPointOf(event));
    };
    window_->onMouseRelease = [this](QMouseEvent& event) {
        if (onRelease)
            onRelease(event, clientPointOf(event));
    };
    window_->onMouseMove = [this](QMouseEvent& event) {
        if (onMove)
            onMove(event, clientPointOf(event));
    };
    window_->onLeave = [this] {
        dragging_ = false;
        if (onLeave)
            onLeave();
    };
}

TileView::~TileView() {
    // The textures go with the view's context; nothing may stay current.
    if (window_->makeCurrent())
        textures_->deleteRetired();
    textures_.reset();
    window_->doneCurrent();
}

QWidget* TileView::container() const {
    return window_->container();
}

void TileView::showMap(TileMap* map) {
    map_ = map;
    clientWidth_ = static_cast<std::uint32_t>(window_->clientWidth());
    clientHeight_ = static_cast<std::uint32_t>(window_->clientHeight());
    recordInMap();
}

void TileView::recordInMap() {
    if (map_ == nullptr)
        return;
    map_->clientWidth = clientWidth_;
    map_->clientHeight = clientHeight_;
    map_->viewWidth = viewWidth_;
    map_->viewHeight = viewHeight_;
}

bool TileView::setUp() {
    if (!window_->makeCurrent())
        return false;
    setUpView(*textures_, clientWidth_, clientHeight_, viewWidth_, viewHeight_);
    recordInMap();
    return true;
}

void TileView::resize(int width, int height) {
    clientWidth_ = width <= 0 ? 1 : static_cast<std::uint32_t>(width);
    clientHeight_ = height <= 0 ? 1 : static_cast<std::uint32_t>(height);
    recordInMap();
    setUp();
    if (onResized)
        onResized(clientWidth_, clientHeight_);
}

QPoint TileView::clientPointOf(const QMouseEvent& event) const {
    const double ratio = window_->devicePixelRatio();
    return QPoint(clientPixel(event.position().x(), ratio), clientPixel(event.position().y(), ratio));
}

WorldPoint TileView::worldAt(std::uint32_t x, std::uint32_t y) const {
    return map_ != nullptr ? clientToWorld(*map_, x, y) : WorldPoint{0, 0};
}

void TileView::startDrag(std::int32_t x, std::int32_t y) {
    dragging_ = true;
    lastX_ = x;
    lastY_ = y;
}

void TileView::pointerMoved(std::int32_t x, std::int32_t y) {
    if (dragging_ && map_ != nullptr)
        dragScroll(*map_, lastX_, lastY_, x, y, onScrolled);
    lastX_ = x;
    lastY_ = y;
    if (trackLeave_)
        window_->restartLeaveTimer(5);
}

void TileView::placeCursor(WorldPoint world, std::int32_t grow) {
    cursorRect_ = map_ != nullptr ? cursorRectAt(*map_, world, grow) : ViewRect{0, 0, 0, 0};
}

void TileView::setWheelScrolling(bool on) {
    if (!on) {
        window_->onWheel = nullptr;
        return;
    }
    window_->onWheel = [this](QWheelEvent& event) {
        wheelTurned(event.angleDelta(), event.modifiers());
        event.accept();
    };
}

void TileView::wheelTurned(QPoint angleDelta, Qt::KeyboardModifiers modifiers) {
    if (map_ == nullptr)
        return;
    // A sideways wheel scrolls the columns; so does the wheel with Shift
    // (some systems turn that into a sideways turn themselves).
    const bool sideways = angleDelta.y() == 0 && angleDelta.x() != 0;
    const bool columns = sideways || (modifiers & Qt::ShiftModifier);
    const int delta = angleDelta.y() != 0 ? angleDelta.y() : angleDelta.x();
    wheelScroll(*map_, delta / 120.0, QApplication::wheelScrollLines(), columns, onScrolled);
}
