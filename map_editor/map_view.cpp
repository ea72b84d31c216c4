/*
 * Shows the edited map in a TileView and turns its pointer, scroll and zoom callbacks into tool
 * gestures, marker drags, status lines and the cursor outline. A left press either grabs a marker,
 * when markers are shown, or starts a gesture in the ToolManager. Moves then steer either the
 * dragged marker's target cell or the tool, and the release either ends the gesture or reports the
 * marker's new cell through onMarkerMoved. The right button drag-scrolls the view. overlay() fills
 * a pass's overlay with the held stamp or the tool preview, plus the selection. Every camera or
 * size change fires shownAreaChanged, and user messages posted to the object switch the tool.
 */
#include "map_editor_lib/map_view.h"

#include <QMouseEvent>
#include <QWidget>

#include <utility>

#include "map_editor_lib/editor_io.h"
#include "foundation_gl/textures.h"
#include "foundation_gui/gl_view_window.h"
#include "map_editor_lib/main_window_messages.h"
#include "map_editor_lib/minimap_window.h"
#include "map_editor_lib/stamp_tool.h"
#include "map_editor_lib/tool_manager.h"
#include "resources/map_editor_resources.h"
#include "tilemap/tile_map.h"
#include "tilemap_gui/tile_view.h"
#include "foundation_gui/user_message.h"

using namespace map_editor_ids;

// Keeps only the low 16 bits, zero-extended, so a negative coordinate becomes a large one: -3
// gives 65533, and 70000 gives 4464.
std::uint32_t messageCoordinate(std::int32_t value) {
    return static_cast<std::uint16_t>(value);
}

// The lambdas below capture this, so they rely on the view living no longer than this object.
MapView::MapView(TileMap& map, ToolManager& tools, QWidget* parentWidget, QObject* owner)
    : QObject(parentWidget), map_(map), tools_(tools), owner_(owner),
      view_(new TileView(parentWidget, kMapViewWidth, kMapViewHeight)) {
    view_->showMap(&map_);
    // The map's images share a few textures: a pass changes texture a few
    // times instead of once a cell.
    view_->textures().setPacking(true);
    // Zoomed far out the view draws the map from its images reduced as they
    // were uploaded.
    view_->textures().setReducing(true);
    view_->setLeaveTracking(true);
    view_->setWheelScrolling(true);
    view_->setZooming(true);
    view_->window()->keyTarget = owner;
    // Only the left and right buttons act; any other button is ignored.
    view_->onPress = [this](QMouseEvent& event, QPoint position) {
        if (event.button() == Qt::LeftButton)
            leftButtonDown(position.x(), position.y());
        else if (event.button() == Qt::RightButton)
            rightButtonDown();
    };
    view_->onRelease = [this](QMouseEvent& event, QPoint position) {
        if (event.button() == Qt::LeftButton)
            leftButtonUp(position.x(), position.y());
        else if (event.button() == Qt::RightButton)
            rightButtonUp();
    };
    view_->onMove = [this](QMouseEvent&, QPoint position) { mouseMove(position.x(), position.y()); };
    // Unlike mouseLeave(), this leaves a marker drag and a scroll drag as they are; it only hides
    // the preview and cancels the tool's gesture.
    view_->onLeave = [this] {
        pointerInside_ = false;
        tools_.cancel();
    };
    // A new client size changes how much of the map is shown, so listeners such as the minimap
    // redraw their outline.
    view_->onResized = [this](std::uint32_t, std::uint32_t) { shownAreaChanged.notify(); };
    view_->onScrolled = [this](ScrollAxis, bool moved, std::int32_t) {
        if (moved)
            shownAreaChanged.notify();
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
        shownAreaChanged.notify();
        if (writePaletteLine)
            writePaletteLine(kCameraLine,
                             QString::fromStdString(cameraPositionText(view_->viewState())));
        // The pointer now rests over another cell.
        const QPoint pointer = view_->lastPointer();
        showPointer(pointer.x(), pointer.y());
    };
    // A new tool, brush or selection shows in the next pass (the preview, the
    // outline).
    tools_.modeChanged.connect(this, [this](BrushMode) {
        view_->window()->requestPass();
        const QPoint pointer = view_->lastPointer();
        showPointer(pointer.x(), pointer.y()); // the cursor takes the tool's footprint
    });
    tools_.brushChanged.connect(this, [this] { view_->window()->requestPass(); });
    tools_.selectionChanged.connect(this, [this] { view_->window()->requestPass(); });
    // The Ink Drop's notice goes to the owner, which relays it to the palette.
    tools_.noticed.connect(this, [this](ToolNotice notice) {
        if (notice == ToolNotice::inkDropPicked)
            sendUserMessage(owner_, MainWindowMessage::inkDropPicked);
    });
}

// The stamp picture is used only when a stamp is held, the map is loaded, the stamp was made for
// the map's current grid version and the picture updates; any failure falls back to the tool's
// cell preview. The selection is set on every call, even with the pointer outside.
void MapView::overlay(MapOverlay& overlay, std::vector<PreviewCell>& preview,
                      std::vector<CellRect>&) {
    if (pointerInside_) {
        const QPoint pointer = view_->lastPointer();
        const ToolPoint point = toolPoint(pointer.x(), pointer.y());
        const Stamp* stamp = tools_.heldStamp();
        // A stamp made for an older grid version is not drawn as a picture but previewed cell by
        // cell like any other tool.
        if (stamp != nullptr && map_.loaded && stamp->grid == map_.gridVersion() &&
            stampPicture_.update(map_, *stamp, tools_.stampHolds(), view_->textures())) {
            overlay.stamp = &stampPicture_;
            overlay.stampOrigin = point.cell;
        } else {
            tools_.preview(point, preview);
        }
    }
    overlay.preview = preview;
    overlay.selection = tools_.selection();
}

int MapView::zoomLevel() const {
    return view_->zoomLevel();
}

// Zooms about the client's centre, whether or not the pointer is over the view.
void MapView::zoomBy(int steps) {
    view_->zoomBy(steps, view_->clientCentre());
}

void MapView::setZoomLevel(int level) {
    // With the pointer inside, the cell under it stays put; otherwise the centre is the anchor.
    view_->setZoomLevel(level, pointerInside_ ? view_->lastPointer() : view_->clientCentre());
}

// Nothing happens before a map is loaded. The zoom is set first and the camera is written after
// it, so any camera shift from zooming about the centre is replaced by the whole-map camera.
void MapView::showWholeMap() {
    if (!map_.loaded)
        return;
    const WholeMapView whole =
        wholeMapView(map_, view_->clientWidth(), view_->clientHeight(), kMapViewWidth, kMapViewHeight);
    view_->setZoomLevel(whole.level, view_->clientCentre());
    MapViewState& state = view_->viewState();
    state.cameraX = static_cast<std::uint32_t>(whole.cameraX);
    state.cameraY = static_cast<std::uint32_t>(whole.cameraY);
    view_->window()->requestPass();
    if (writePaletteLine)
        writePaletteLine(kCameraLine, QString::fromStdString(cameraPositionText(state)));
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

bool MapView::painting() const {
    return tools_.gestureActive();
}

// Negative values are rejected before the unsigned casts, which would otherwise turn them into
// huge values that pass the comparison by chance.
bool MapView::insideClient(std::int32_t x, std::int32_t y) const {
    return x >= 0 && y >= 0 && std::uint32_t(x) < view_->clientWidth() &&
           std::uint32_t(y) < view_->clientHeight();
}

ToolPoint MapView::toolPoint(std::int32_t x, std::int32_t y) const {
    // A position left of or above the client wraps, as the engine's
    // messages carry it: such a point is off the view.
    const WorldPoint world = view_->worldAt(messageCoordinate(x), messageCoordinate(y));
    // The cell is worked out even off the view; the second member tells the tools whether the
    // point is really inside.
    return {tileOfWorld(map_, world), insideClient(x, y)};
}

void MapView::mouseMove(std::int32_t x, std::int32_t y) {
    // This runs first, so a drag-scroll has already moved the camera when the cell under the
    // pointer is looked up below.
    view_->pointerMoved(x, y); // scrolls while dragging
    pointerInside_ = insideClient(x, y);
    // While a marker is dragged the tools see no moves, and a pass is requested only when the
    // target cell actually changes.
    if (dragged_) {
        const TileIndex cell = toolPoint(x, y).cell;
        const TilePos at = markerCell(map_, cell.column, cell.row);
        if (at.x != draggedTo_.x || at.y != draggedTo_.y) {
            draggedTo_ = at;
            view_->window()->requestPass();
        }
    } else {
        tools_.move(toolPoint(x, y));
    }
    showPointer(x, y);
}

// Writes the mouse and character status lines for the cell under the pointer and places the cursor
// over the tool's footprint.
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
    // The cursor outlines the cells the tool covers around the pointer.
    const CellFootprint cells = tools_.footprint();
    constexpr auto kCell = static_cast<std::int32_t>(kTileSize);
    // The rectangle is relative to the pointer's world point: a footprint with left 1 and top 1
    // starts one cell left of and one cell above it.
    view_->placeCursor(world, ViewRect{-cells.left * kCell, -cells.top * kCell,
                                       cells.right * kCell, cells.bottom * kCell});
}

void MapView::leftButtonDown(std::int32_t x, std::int32_t y) {
    // A marker can be grabbed only with markers shown, a map loaded, no tool gesture under way and
    // the press inside the client; a grabbed marker takes the press away from the tools.
    if (markersShown_ && map_.loaded && !tools_.gestureActive() && insideClient(x, y)) {
        if (const auto marker = markerAt(map_, view_->viewState(), markers(), x, y)) {
            dragged_ = marker;
            draggedTo_ = markerPosition(map_, *marker);
            view_->window()->requestPass();
            return;
        }
    }
    tools_.press(toolPoint(x, y));
}

// Without a marker drag the release goes to the tools. Otherwise the drag is cleared before the
// callback, so markers() reports the map's own positions during it, and onMarkerMoved runs only if
// the target differs from the marker's stored cell.
void MapView::leftButtonUp(std::int32_t x, std::int32_t y) {
    if (!dragged_) {
        tools_.release(toolPoint(x, y));
        return;
    }
    const MarkerId marker = *dragged_;
    dragged_.reset();
    view_->window()->requestPass();
    const TilePos before = markerPosition(map_, marker);
    if ((before.x != draggedTo_.x || before.y != draggedTo_.y) && onMarkerMoved)
        onMarkerMoved(marker, draggedTo_);
}

// Leaving drops a marker drag without moving the marker, cancels any tool gesture and stops
// drag-scrolling.
void MapView::mouseLeave() {
    pointerInside_ = false;
    tools_.cancel();
    if (dragged_) {
        dragged_.reset();
        view_->window()->requestPass();
    }
    view_->endDrag();
}

// Hiding the markers abandons a drag under way; the marker keeps its old cell and no callback
// runs.
void MapView::setMarkersShown(bool shown) {
    markersShown_ = shown;
    if (!shown)
        dragged_.reset();
    view_->window()->requestPass();
}

// Empty while markers are hidden or no map is loaded. The dragged marker is reported at its drag
// target, so it is drawn moving before the map itself changes.
std::vector<MapMarker> MapView::markers() const {
    if (!markersShown_ || !map_.loaded)
        return {};
    std::vector<MapMarker> all = mapMarkers(map_);
    if (dragged_)
        for (MapMarker& marker : all)
            if (marker.id == *dragged_)
                marker.at = draggedTo_;
    return all;
}

// Used by the minimap to move the camera. Nothing happens before a map is loaded; afterwards the
// camera line, a pass and shownAreaChanged all follow.
void MapView::centreOn(WorldPoint at) {
    if (!map_.loaded)
        return;
    centreCamera(view_->viewState(), map_, at);
    if (writePaletteLine)
        writePaletteLine(kCameraLine,
                         QString::fromStdString(cameraPositionText(view_->viewState())));
    view_->window()->requestPass();
    shownAreaChanged.notify();
}

bool MapView::event(QEvent* event) {
    // Events that carry no user message go to QObject; an unknown message is logged and still
    // counts as handled.
    switch (const MapViewMessage message = userMessageOf<MapViewMessage>(event)) {
    case MapViewMessage::none:
        return QObject::event(event);
    case MapViewMessage::setUp:
        setUp();
        return true;
    case MapViewMessage::inkDrop:
        tools_.setMode(BrushMode::InkDrop);
        return true;
    case MapViewMessage::eraser:
        tools_.setMode(BrushMode::Eraser);
        return true;
    case MapViewMessage::brush1x1:
        tools_.setMode(BrushMode::Brush1x1);
        return true;
    case MapViewMessage::brush3x3:
        tools_.setMode(BrushMode::Brush3x3);
        return true;
    case MapViewMessage::brush5x5:
        tools_.setMode(BrushMode::Brush5x5);
        return true;
    default:
        unknownUserMessage("MapView", static_cast<int>(message));
        return true;
    }
}
