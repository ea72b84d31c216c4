#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "tilemap/map_view_state.h"
#include "tilemap/tile_map.h"
#include "tilemap/view_mapping.h"
#include "tilemap_gl/map_drawing.h"

class MapDocument;
class MapView;

// Where the minimap shows a map of columns x rows cells inside a widget of
// width x height pixels: every cell the same square size (fractional),
// the whole map as large as fits, centred. cell 0 without a map.
struct MinimapLayout {
    double left = 0.0;
    double top = 0.0;
    double cell = 0.0; // pixels a cell side
    std::uint32_t columns = 0;
    std::uint32_t rows = 0;
};
MinimapLayout minimapLayout(std::uint32_t columns, std::uint32_t rows, int width, int height);
// The world point (map units, y upwards) under widget point p, kept on the
// map: a click beside the map picks the nearest edge.
WorldPoint minimapWorldAt(const MinimapLayout& layout, QPointF p);
// What the view shows of the map, as a rectangle of the widget (it may
// reach beyond the map where the view does).
QRectF minimapShownArea(const MinimapLayout& layout, const MapViewState& view);
// Moves the camera so that world point `at` is in the middle of what the
// view shows, then keeps it within the map (clampCamera).
void centreCamera(MapViewState& view, const TileMap& map, WorldPoint at);

// The "Minimap" tool window: the whole map at one colour a cell (the
// map view's visible layers composed as the view composes them,
// MapOverview::cellColours) with what the map view shows outlined. A left
// click or drag moves the map view's camera there. It follows the
// document's contents and the view's camera; the colours are brought up
// to date when it paints, with the map view's context current (the
// images' textures are there), so a stroke costs only its changed cells.
//
// Created hidden; its close box hides it and calls onCloseBox (the main
// window keeps its menu's check mark in step).
class MinimapWindow : public QWidget {
public:
    MinimapWindow(MapDocument& document, MapView& view, QWidget* mainWindow);
    ~MinimapWindow() override;

    // The colours as last brought up to date: one pixel a cell, row 0 at the
    // top (a null image without a map).
    const QImage& picture() const { return picture_; }
    // Brings the colours up to date now (what painting does first).
    void refresh();
    MinimapLayout layout() const;

    std::function<void()> onCloseBox;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void moveCameraTo(QPointF p);

    MapDocument& document_;
    MapView& view_;
    std::unique_ptr<MapOverview> overview_;
    QImage picture_;
    bool dragging_ = false;
    // The cells painted since the last refresh, and the map's cellsVersion
    // then: when the version moved by exactly their number, they are all
    // that changed (MapOverview::cellColours compares no others).
    std::vector<MapOverview::CellAt> painted_;
    bool paintedOverflow_ = false;
    std::uint64_t refreshedVersion_ = 0;
    bool refreshed_ = false;
};
