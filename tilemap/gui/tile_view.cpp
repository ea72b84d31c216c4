#include "tilemap_gui/tile_view.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "foundation/image.h"
#include "foundation_gui/gl_view_window.h"
#include "foundation_gl/textures.h"
#include "tilemap_gl/map_drawing.h"
#include "tilemap/tile_map.h"
#include "foundation_gl/view_state.h"

TileView::TileView(QWidget* parent, std::uint32_t viewWidth, std::uint32_t viewHeight,
                   int swapInterval)
    : QObject(parent), window_(new GlViewWindow(swapInterval)),
      textures_(std::make_unique<TextureOwner>()), drawing_(std::make_unique<MapDrawing>()),
      baseWidth_(viewWidth),
      baseHeight_(viewHeight) {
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
    recordState();
}

TileView::~TileView() {
    // The textures go with the view's context (the drawing's given back to
    // the owner first); nothing may stay current.
    drawing_.reset();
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
    recordState();
}

void TileView::recordState() {
    state_.clientWidth = clientWidth_;
    state_.clientHeight = clientHeight_;
    state_.viewWidth = viewWidth();
    state_.viewHeight = viewHeight();
}

ViewExtent TileView::unzoomedExtent() const {
    return projectionExtent(clientWidth_, clientHeight_, baseWidth_, baseHeight_);
}

std::int32_t TileView::maxPictureFactor() const {
    return std::int32_t(1) << std::clamp(maxZoomLevel_, 0, 30);
}

bool TileView::setUp() {
    if (!window_->makeCurrent())
        return false;
    setUpView(*textures_, clientWidth_, clientHeight_, viewWidth(), viewHeight());
    recordState();
    return true;
}

bool TileView::runPass(const std::function<std::int64_t()>& draw) {
    window_->passDrawn();
    if (!setUp())
        return false;
    const std::int64_t next = draw();
    if (next != kNoFrameChange)
        window_->requestPassAt(next);
    window_->swapBuffers();
    return true;
}

void TileView::resize(int width, int height) {
    clientWidth_ = width <= 0 ? 1 : static_cast<std::uint32_t>(width);
    clientHeight_ = height <= 0 ? 1 : static_cast<std::uint32_t>(height);
    recordState();
    // A picture stays within the view at its new size.
    picture_ = clampPicture(picture_, unzoomedExtent(), maxPictureFactor());
    setUp();
    if (onResized)
        onResized(clientWidth_, clientHeight_);
}

QPoint TileView::clientPointOf(const QMouseEvent& event) const {
    const double ratio = window_->devicePixelRatio();
    return QPoint(clientPixel(event.position().x(), ratio), clientPixel(event.position().y(), ratio));
}

WorldPoint TileView::worldAt(std::uint32_t x, std::uint32_t y) const {
    if (map_ == nullptr)
        return WorldPoint{0, 0};
    // Zoomed, a pixel spans a large part of a cell (or several pixels one
    // cell): the pixel's centre is what the picture shows there. At zoom 0
    // the mapping is the one the views have always had.
    return zoomLevel_ != 0 ? clientCentreToWorld(state_, x, y) : clientToWorld(state_, x, y);
}

void TileView::startDrag(std::int32_t x, std::int32_t y) {
    dragging_ = true;
    lastX_ = x;
    lastY_ = y;
    dragStart_ = QPoint(x, y);
    dragMoved_ = QPoint(0, 0);
}

void TileView::pointerMoved(std::int32_t x, std::int32_t y) {
    if (dragging_ && map_ == nullptr) {
        // The picture follows the pointer.
        picture_ = panPicture(picture_, x - lastX_, y - lastY_, std::int32_t(clientWidth_),
                              std::int32_t(clientHeight_), unzoomedExtent(), maxPictureFactor());
    } else if (dragging_) {
        // The pointer's distance from the drag's start in world units at
        // this zoom; the map moves by what that adds to the last move.
        const QPoint moved(unitsOfPixels(x - dragStart_.x(), zoomLevel_),
                           unitsOfPixels(y - dragStart_.y(), zoomLevel_));
        const QPoint step = moved - dragMoved_;
        dragMoved_ = moved;
        dragScroll(state_, *map_, 0, 0, step.x(), step.y(), onScrolled);
    }
    lastX_ = x;
    lastY_ = y;
    if (trackLeave_)
        window_->restartLeaveTimer(5);
}

void TileView::placeCursor(WorldPoint world, std::int32_t grow) {
    cursorRect_ = map_ != nullptr ? cursorRectAt(state_, world, grow) : ViewRect{0, 0, 0, 0};
}

void TileView::setWheelScrolling(bool on) {
    if (!on) {
        window_->onWheel = nullptr;
        return;
    }
    window_->onWheel = [this](QWheelEvent& event) {
        const double ratio = window_->devicePixelRatio();
        wheelTurned(event.angleDelta(), event.modifiers(),
                    QPoint(clientPixel(event.position().x(), ratio),
                           clientPixel(event.position().y(), ratio)));
        event.accept();
    };
}

void TileView::wheelTurned(QPoint angleDelta, Qt::KeyboardModifiers modifiers, QPoint at) {
    const WheelTurn turn =
        wheelTurnOf(angleDelta.x(), angleDelta.y(), modifiers & Qt::ShiftModifier);
    if (zooming_ && (modifiers & Qt::ControlModifier)) {
        // Fine-grained wheels send parts of a notch: a level per whole notch.
        if (const int steps = zoomWheel_.take(turn.eighths); steps != 0)
            zoomBy(steps, at);
        return;
    }
    const double notches = turn.eighths / double(kWheelNotch);
    if (map_ == nullptr) {
        // The picture moves as the wheel turns: up shows what is above,
        // sideways what is to the left.
        const double width = clientWidth_, height = clientHeight_;
        picture_ = panPicture(picture_, turn.sideways ? notches * kPictureWheelPart * width : 0.0,
                              turn.sideways ? 0.0 : notches * kPictureWheelPart * height,
                              std::int32_t(clientWidth_), std::int32_t(clientHeight_),
                              unzoomedExtent(), maxPictureFactor());
        return;
    }
    // The wheel turns where the pointer is: the cell under it after the
    // scroll is the one onScrolled's receiver shows.
    lastX_ = at.x();
    lastY_ = at.y();
    // As far on the screen at every zoom: more cells when zoomed out.
    wheelScroll(state_, *map_, notches * std::ldexp(1.0, -zoomLevel_),
                QApplication::wheelScrollLines(), turn.sideways, onScrolled);
}

void TileView::setZoomRange(int minimum, int maximum) {
    minZoomLevel_ = minimum;
    maxZoomLevel_ = std::max(minimum, maximum);
    setZoomLevel(zoomLevel_, clientCentre());
}

QPoint TileView::clientCentre() const {
    return QPoint(static_cast<int>(clientWidth_ / 2), static_cast<int>(clientHeight_ / 2));
}

bool TileView::setZoomLevel(int level, QPoint at) {
    level = std::clamp(level, minZoomLevel_, maxZoomLevel_);
    if (map_ == nullptr)
        level = std::max(level, 0); // a picture is not shown smaller
    if (level == zoomLevel_)
        return false;
    zoomLevel_ = level;
    zoomWheel_.reset();
    if (map_ == nullptr) {
        picture_ = zoomPictureAbout(picture_, std::int32_t(1) << level, at.x(), at.y(),
                                    std::int32_t(clientWidth_), std::int32_t(clientHeight_),
                                    unzoomedExtent(), maxPictureFactor());
    } else {
        state_.clientWidth = clientWidth_;
        state_.clientHeight = clientHeight_;
        zoomAbout(state_, *map_, viewWidth(), viewHeight(),
                  static_cast<std::uint32_t>(std::max(0, at.x())),
                  static_cast<std::uint32_t>(std::max(0, at.y())));
    }
    // A drag goes on from here at the new zoom.
    if (dragging_)
        startDrag(lastX_, lastY_);
    window_->requestPass();
    if (onZoomed)
        onZoomed();
    return true;
}
