#include "map_editor_lib/map_view.h"

#include <QMouseEvent>
#include <QWidget>

#include <utility>

#include "map_editor_lib/editor_io.h"
#include "foundation_gl/textures.h"
#include "foundation_gui/gl_view_window.h"
#include "map_editor_lib/main_window_messages.h"
#include "resources/map_editor_resources.h"
#include "tilemap/tile_map.h"
#include "tilemap_gui/tile_view.h"
#include "foundation_gui/user_message.h"

using namespace map_editor_ids;

std::uint32_t messageCoordinate(std::int32_t value) {
    return static_cast<std::uint16_t>(value);
}

MapView::MapView(TileMap& map, QWidget* parentWidget, QObject* owner)
    : QObject(parentWidget), map_(map), owner_(owner),
      view_(new TileView(parentWidget, kMapViewWidth, kMapViewHeight)) {
    view_->showMap(&map_);
    // The map's images share a few textures: a pass changes texture a few
    // times instead of once a cell.
    view_->textures().setPacking(true);
    view_->setLeaveTracking(true);
    view_->setWheelScrolling(true);
    view_->setZooming(true);
    view_->window()->keyTarget = owner;
    view_->onPress = [this](QMouseEvent& event, QPoint position) {
        if (event.button() == Qt::LeftButton)
            leftButtonDown(position.x(), position.y());
        else if (event.button() == Qt::RightButton)
            rightButtonDown();
    };
    view_->onRelease = [this](QMouseEvent& event, QPoint) {
        if (event.button() == Qt::LeftButton)
            leftButtonUp();
        else if (event.button() == Qt::RightButton)
            rightButtonUp();
    };
    view_->onMove = [this](QMouseEvent&, QPoint position) { mouseMove(position.x(), position.y()); };
    view_->onLeave = [this] { endStroke(); };
    view_->onScrolled = [this](ScrollAxis, bool moved, std::int32_t) {
        if (writePaletteLine)
            writePaletteLine(kCameraLine,
                             QString::fromStdString(cameraPositionText(view_->viewState())));
        // The map moved under a resting pointer (the wheel): the status
        // lines and the cursor follow the cell now under it. A drag's move
        // shows its own new position right after.
        if (moved && !view_->dragging()) {
            const QPoint pointer = view_->lastPointer();
            showPointer(pointer.x(), pointer.y());
        }
    };
    view_->onZoomed = [this] {
        if (writePaletteLine)
            writePaletteLine(kCameraLine,
                             QString::fromStdString(cameraPositionText(view_->viewState())));
        // The pointer now rests over another cell.
        const QPoint pointer = view_->lastPointer();
        showPointer(pointer.x(), pointer.y());
    };
}

int MapView::zoomLevel() const {
    return view_->zoomLevel();
}

void MapView::zoomBy(int steps) {
    view_->zoomBy(steps, view_->clientCentre());
}

void MapView::setZoomLevel(int level) {
    view_->setZoomLevel(level, view_->clientCentre());
}

MapView::~MapView() = default;

GlViewWindow* MapView::window() const {
    return view_->window();
}

TextureOwner& MapView::textures() {
    return view_->textures();
}

MapViewState& MapView::viewState() {
    return view_->viewState();
}

QWidget* MapView::container() const {
    return view_->container();
}

bool MapView::dragging() const {
    return view_->dragging();
}

const ViewRect& MapView::cursorRect() const {
    return view_->cursorRect();
}

std::uint32_t MapView::clientWidth() const {
    return view_->clientWidth();
}

std::uint32_t MapView::clientHeight() const {
    return view_->clientHeight();
}

bool MapView::setUp() {
    return view_->setUp();
}

void MapView::resize(int width, int height) {
    view_->resize(width, height);
}

void MapView::rightButtonDown() {
    view_->startDrag();
}

void MapView::rightButtonUp() {
    view_->endDrag();
}

void MapView::mouseMove(std::int32_t x, std::int32_t y) {
    view_->pointerMoved(x, y); // scrolls while dragging
    if (painting_)
        continueStroke(x, y);
    showPointer(x, y);
}

void MapView::showPointer(std::int32_t x, std::int32_t y) {
    const WorldPoint world = view_->worldAt(messageCoordinate(x), messageCoordinate(y));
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
    view_->placeCursor(world, grow);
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

bool MapView::insideClient(std::int32_t x, std::int32_t y) const {
    return x >= 0 && y >= 0 && std::uint32_t(x) < view_->clientWidth() &&
           std::uint32_t(y) < view_->clientHeight();
}

void MapView::paintBrushAt(TileIndex centre) {
    switch (brushMode_) {
    case BrushMode::Eraser:
        map_.brushImage = &map_.nullBrush;
        [[fallthrough]];
    case BrushMode::Brush1x1:
        if (map_.loaded)
            paintCell(centre.column, centre.row);
        break;
    case BrushMode::Brush3x3:
    case BrushMode::Brush5x5: {
        const std::int32_t k = brushMode_ == BrushMode::Brush3x3 ? 1 : 2;
        for (std::int32_t i = 0; i <= 2 * k; ++i)
            for (std::int32_t j = 0; j <= 2 * k; ++j)
                paintCell(centre.column - k + i, centre.row - k + j); // cells outside are skipped
        break;
    }
    case BrushMode::InkDrop:
        break;
    }
}

void MapView::continueStroke(std::int32_t x, std::int32_t y) {
    // Off the client (a position left of or above it wraps) nothing is
    // painted and the stroke starts afresh where the pointer comes back.
    if (!insideClient(x, y)) {
        strokeAnchored_ = false;
        return;
    }
    const TileIndex cell =
        tileOfWorld(map_, view_->worldAt(messageCoordinate(x), messageCoordinate(y)));
    if (!strokeAnchored_) {
        paintBrushAt(cell);
    } else {
        // Every cell on the line since the last position: a fast drag
        // leaves no gaps.
        for (const TileIndex& between : strokeCells(strokeCell_, cell))
            paintBrushAt(between);
    }
    strokeCell_ = cell;
    strokeAnchored_ = true;
}

void MapView::leftButtonDown(std::int32_t x, std::int32_t y) {
    const std::uint32_t ux = messageCoordinate(x);
    const std::uint32_t uy = messageCoordinate(y);
    switch (brushMode_) {
    case BrushMode::Eraser:
    case BrushMode::Brush1x1:
    case BrushMode::Brush3x3:
    case BrushMode::Brush5x5: {
        endStroke();
        if (onStrokeStarted)
            onStrokeStarted();
        const TileIndex cell = tileOfWorld(map_, view_->worldAt(ux, uy));
        paintBrushAt(cell);
        strokeCell_ = cell;
        strokeAnchored_ = insideClient(x, y);
        painting_ = true;
        break;
    }
    case BrushMode::InkDrop: {
        if (map_.loaded) {
            const TileIndex tile = tileOfWorld(map_, view_->worldAt(ux, uy));
            // Outside the map the brush image stays as it was.
            if (Image* image = map_.cell(map_.currentLayer, static_cast<std::uint32_t>(tile.column),
                                         static_cast<std::uint32_t>(tile.row)))
                map_.brushImage = image;
        }
        brushMode_ = BrushMode::Brush1x1;
        sendUserMessage(owner_, MainWindowMessage::inkDropPicked);
        break;
    }
    }
}

void MapView::mouseLeave() {
    endStroke();
    view_->endDrag();
}

void MapView::endStroke() {
    if (!painting_)
        return;
    painting_ = false;
    if (onStrokeFinished)
        onStrokeFinished();
}

bool MapView::event(QEvent* event) {
    switch (const MapViewMessage message = userMessageOf<MapViewMessage>(event)) {
    case MapViewMessage::none:
        return QObject::event(event);
    case MapViewMessage::setUp:
        setUp();
        return true;
    case MapViewMessage::inkDrop:
        brushMode_ = BrushMode::InkDrop;
        return true;
    case MapViewMessage::eraser:
        brushMode_ = BrushMode::Eraser;
        return true;
    case MapViewMessage::brush1x1:
        brushMode_ = BrushMode::Brush1x1;
        return true;
    case MapViewMessage::brush3x3:
        brushMode_ = BrushMode::Brush3x3;
        return true;
    case MapViewMessage::brush5x5:
        brushMode_ = BrushMode::Brush5x5;
        return true;
    default:
        unknownUserMessage("MapView", static_cast<int>(message));
        return true;
    }
}
