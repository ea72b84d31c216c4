/*
 * Draws a scaled picture of the whole edited map in a tool window, one pixel per cell, with a
 * white rectangle around the part the map view shows; a left click or drag recentres the map view
 * on the chosen point. The free functions map between widget pixels and world coordinates,
 * flipping y because world y grows upward while widget y grows downward. Painted-cell notices are
 * collected between repaints so refresh() can ask MapOverview to recolour only those cells when
 * the map's cells version moved by exactly their count. Closing the window only hides it.
 */
#include "map_editor_lib/minimap_window.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "map_editor_lib/map_document.h"
#include "map_editor_lib/map_view.h"
#include "tilemap_gl/map_drawing.h"
#include "tilemap_gui/tile_view.h"

namespace {

constexpr int kStartSide = 256; // pixels: a 255 x 255 map at one pixel a cell
// More painted cells than this between two refreshes: all cells compared.
constexpr std::size_t kMostPaintedKept = 4096;

} // namespace

// The cell size is the smaller of the two scales so the whole map fits, and the spare space is
// split evenly. For example, a 200 x 100 map in 256 x 256 pixels gives cell min(1.28, 2.56) =
// 1.28, left 0 and top (256 - 128) / 2 = 64. An empty map or widget gives a zero cell.
MinimapLayout minimapLayout(std::uint32_t columns, std::uint32_t rows, int width, int height) {
    MinimapLayout layout;
    layout.columns = columns;
    layout.rows = rows;
    if (columns == 0 || rows == 0 || width <= 0 || height <= 0)
        return layout;
    layout.cell = std::min(double(width) / columns, double(height) / rows);
    layout.left = (width - layout.cell * columns) / 2.0;
    layout.top = (height - layout.cell * rows) / 2.0;
    return layout;
}

// A point in the margins is clamped to the map's nearest edge cell; the top edge of the picture
// maps to the last world row, because y is measured from the map's bottom.
WorldPoint minimapWorldAt(const MinimapLayout& layout, QPointF p) {
    if (layout.cell <= 0.0)
        return {0, 0};
    const double worldWidth = double(layout.columns) * kTileSize;
    const double worldHeight = double(layout.rows) * kTileSize;
    const double x = std::floor((p.x() - layout.left) / layout.cell * kTileSize);
    const double y = std::floor(worldHeight - (p.y() - layout.top) / layout.cell * kTileSize);
    return {static_cast<std::uint32_t>(std::clamp(x, 0.0, worldWidth - 1.0)),
            static_cast<std::uint32_t>(std::clamp(y, 0.0, worldHeight - 1.0))};
}

// The camera is read back as signed, so a camera placed left of or below the map gives a rectangle
// reaching outside the picture. The rectangle's top comes from the top of the shown world area,
// cameraY plus the shown height.
QRectF minimapShownArea(const MinimapLayout& layout, const MapViewState& view) {
    const ShownExtent shown = shownExtent(view);
    const double scale = layout.cell / kTileSize;
    const double cameraX = static_cast<std::int32_t>(view.cameraX);
    const double cameraY = static_cast<std::int32_t>(view.cameraY);
    const double worldHeight = double(layout.rows) * kTileSize;
    return {layout.left + cameraX * scale,
            layout.top + (worldHeight - (cameraY + shown.height)) * scale, shown.width * scale,
            shown.height * scale};
}

// The difference is taken in 64 bits and may be negative, in which case it wraps when stored;
// clampCamera has the last word on the camera.
void centreCamera(MapViewState& view, const TileMap& map, WorldPoint at) {
    const ShownExtent shown = shownExtent(view);
    view.cameraX = static_cast<std::uint32_t>(std::int64_t(at.x) - shown.width / 2);
    view.cameraY = static_cast<std::uint32_t>(std::int64_t(at.y) - shown.height / 2);
    clampCamera(view, map);
}

MinimapWindow::MinimapWindow(MapDocument& document, MapView& view, QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      document_(document), view_(view), overview_(std::make_unique<MapOverview>()) {
    setWindowTitle("Minimap");
    setObjectName("minimap");
    resize(kStartSide, kStartSide);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A painted cell, an undo, another map; the camera and the layers shown.
    document_.contentsChanged.connect(this, [this] { update(); });
    view_.shownAreaChanged.connect(this, [this] { update(); });
    // At most kMostPaintedKept cells are kept; beyond that the overflow flag forces the next
    // refresh to recolour every cell.
    document_.cellPainted.connect(this, [this](std::uint32_t column, std::uint32_t row) {
        if (painted_.size() < kMostPaintedKept)
            painted_.push_back({column, row});
        else
            paintedOverflow_ = true;
    });
}

// When setUp succeeds, the overview is freed right after it rather than later during member
// destruction.
MinimapWindow::~MinimapWindow() {
    // The overview reads the images' textures in the map view's context.
    if (view_.setUp())
        overview_.reset();
}

MinimapLayout MinimapWindow::layout() const {
    const TileMap& map = document_.map();
    if (!map.loaded)
        return {};
    return minimapLayout(map.width, map.height, width(), height());
}

void MinimapWindow::refresh() {
    TileMap& map = document_.map();
    if (!map.loaded || map.width == 0 || map.height == 0 || !view_.setUp()) {
        picture_ = QImage();
        refreshed_ = false;
        return;
    }
    // Only the painted cells are recoloured when a picture already exists and each version step
    // since it matches one recorded paint. For example, version 10 at the last refresh, 13 now and
    // three recorded cells gives a partial update; an undo that changes the version without a
    // paint notice makes the counts differ and forces a full one.
    const bool onlyPainted = refreshed_ && !paintedOverflow_ &&
                             map.cellsVersion() - refreshedVersion_ == painted_.size();
    const std::vector<std::uint8_t>& colours = overview_->cellColours(
        map, view_.viewState().layerVisible, view_.textures(), onlyPainted ? &painted_ : nullptr);
    refreshed_ = true;
    refreshedVersion_ = map.cellsVersion();
    painted_.clear();
    paintedOverflow_ = false;
    if (picture_.width() != int(map.width) || picture_.height() != int(map.height))
        picture_ = QImage(int(map.width), int(map.height), QImage::Format_RGBA8888);
    const std::size_t row = std::size_t(map.width) * 4;
    if (colours.size() != row * map.height)
        return;
    // The map's rows from the top.
    for (std::uint32_t y = 0; y < map.height; ++y)
        std::memcpy(picture_.scanLine(int(map.height - 1 - y)), colours.data() + y * row, row);
}

// The picture is refreshed on every paint; the black fill covers the whole widget, which suits
// WA_OpaquePaintEvent.
void MinimapWindow::paintEvent(QPaintEvent*) {
    refresh();
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (picture_.isNull())
        return;
    const MinimapLayout shown = layout();
    const QRectF mapArea(shown.left, shown.top, shown.cell * shown.columns,
                         shown.cell * shown.rows);
    painter.drawImage(mapArea, picture_);
    // What the map view shows, kept inside the widget so that its edge stays
    // in sight when the view reaches beyond the map.
    QRectF area =
        minimapShownArea(shown, view_.viewState()) & QRectF(rect()).adjusted(0, 0, -1, -1);
    painter.setPen(QPen(Qt::white, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(area);
}

void MinimapWindow::moveCameraTo(QPointF p) {
    const MinimapLayout shown = layout();
    if (shown.cell <= 0.0)
        return;
    view_.centreOn(minimapWorldAt(shown, p));
}

// Only the left button starts moving the camera; the right and middle buttons do nothing here.
void MinimapWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    dragging_ = true;
    moveCameraTo(event->position());
}

void MinimapWindow::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_ && (event->buttons() & Qt::LeftButton))
        moveCameraTo(event->position());
}

void MinimapWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        dragging_ = false;
}

// The close is refused so the window and its state survive; onCloseBox lets the owner react before
// the window is hidden.
void MinimapWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    if (onCloseBox)
        onCloseBox();
    hide();
}
