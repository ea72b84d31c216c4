#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "foundation_gui/notifier.h"
#include "map_editor_lib/map_markers.h"
#include "map_editor_lib/stamp_picture.h"
#include "map_editor_lib/tool.h"
#include "map_editor_lib/view_math.h"

class GlViewWindow;
class QWidget;
class TileMap;
class TileView;
struct MapViewState;
class TextureOwner;
class ToolManager;
struct MapOverlay;

// The map view's own messages.
enum class MapViewMessage : int {
    none = 0,
    setUp = 1025, // context current, viewport and projection set
    inkDrop = 1026,
    eraser = 1027,
    brush1x1 = 1028,
    brush3x3 = 1029,
    brush5x5 = 1030,
};

// The OpenGL view in which the map is shown and painted: a tile view (the
// GL window, its textures, client size, drag scrolling, cursor rectangle
// and mouse-to-world mapping) whose left-button gestures go to the tool
// manager as cells, which outlines the current tool's footprint as its
// cursor, and which writes the palette dialog's status lines (through the
// writer callback). Its messages choose the tool. It draws nothing itself:
// the main loop does.
//
// The mouse handlers take client coordinates and are what the GL window's
// events call; tests call them directly too.
class MapView : public QObject {
public:
    // parentWidget: the widget the view's container goes into, which also
    // owns the view; owner: the window that receives the view's notices
    // (MainWindowMessage::inkDropPicked after an Ink Drop click) and its key
    // events. tools outlives the view.
    MapView(TileMap& map, ToolManager& tools, QWidget* parentWidget, QObject* owner);
    ~MapView() override;

    TileView& tileView() const { return *view_; }
    GlViewWindow* window() const;
    // The textures made in this view's context (the map's images).
    TextureOwner& textures();
    // How the view shows the map (camera, extent, visible layers).
    MapViewState& viewState();
    QWidget* container() const;

    // Status line writer: the palette dialog's lines 1069 to 1071.
    std::function<void(int id, const QString& text)> writePaletteLine;
    // Makes the map view's context current before a texture is made for the
    // map; also what MapViewMessage::setUp does.
    bool setUp();

    void resize(int width, int height);
    void mouseMove(std::int32_t x, std::int32_t y);
    void leftButtonDown(std::int32_t x, std::int32_t y);
    void leftButtonUp(std::int32_t x, std::int32_t y);
    void rightButtonDown();
    void rightButtonUp();
    // The pointer left the view: a gesture under way ends, and a drag.
    void mouseLeave();

    // Zoom (TileView::setZoomLevel): menu and keyboard zooms centre on the
    // middle of the view, Ctrl+wheel on the pointer. The status lines and
    // the cursor rectangle follow at once.
    // Actual Size (setZoomLevel(0)) keeps the point under the pointer when
    // the pointer is over the view.
    int zoomLevel() const;
    void zoomBy(int steps);
    void setZoomLevel(int level);
    // Whole Map: the zoom at which the whole map fits the view, the map in
    // its middle (wholeMapView, view_math.h).
    void showWholeMap();
    // Lines between the cells over the map (off at first); the map's outer
    // edge is drawn whatever this says.
    bool gridShown() const { return gridShown_; }
    void setGridShown(bool shown) { gridShown_ = shown; }

    // What a pass draws over the map (editor_io.h): the current tool's
    // preview with the pointer where it last was over the view (nothing once
    // it left), and the selection. The cells go into preview, which overlay
    // then refers to; a held stamp comes as one picture where it can
    // (StampPicture: composed here, with the view's context current).
    void overlay(MapOverlay& overlay, std::vector<PreviewCell>& preview,
                 std::vector<CellRect>& marks);
    // After the camera, the zoom or the client size changed: what the view
    // shows of the map moved.
    Notifier<> shownAreaChanged;
    // Moves the camera so that world point at is in the middle of what the
    // view shows (centreCamera, minimap_window.h), as a drag would.
    void centreOn(WorldPoint at);

    // The map's starts and portals drawn over it (map_markers.h): on at
    // first. While they are shown, a left press on a marker's ring
    // (markerAt) drags it instead of running the tool; the release hands the marker's new cell
    // to onMarkerMoved (when it moved), the pointer leaving the view drops
    // the drag.
    bool markersShown() const { return markersShown_; }
    void setMarkersShown(bool shown);
    // The markers as they are to be drawn (the one dragged at the pointer);
    // none while they are hidden or without a map.
    std::vector<MapMarker> markers() const;
    std::optional<MarkerId> draggedMarker() const { return dragged_; }
    std::function<void(MarkerId marker, TilePos at)> onMarkerMoved;

    // A left-button gesture is under way (ToolManager::gestureActive).
    bool painting() const;
    bool dragging() const;
    const ViewRect& cursorRect() const;
    std::uint32_t clientWidth() const;
    std::uint32_t clientHeight() const;

protected:
    bool event(QEvent* event) override;

private:
    bool insideClient(std::int32_t x, std::int32_t y) const;
    // The pointer at client pixel (x, y) as the tools see it.
    ToolPoint toolPoint(std::int32_t x, std::int32_t y) const;
    // The status lines and the cursor rectangle for the pointer at client
    // pixel (x, y).
    void showPointer(std::int32_t x, std::int32_t y);

    TileMap& map_;
    ToolManager& tools_;
    QObject* owner_;
    TileView* view_;
    bool gridShown_ = false;
    bool pointerInside_ = false; // the pointer is over the client
    bool markersShown_ = true;
    std::optional<MarkerId> dragged_;
    TilePos draggedTo_;
    StampPicture stampPicture_;
};

// A mouse position as the engine's messages carry it: the low 16 bits of
// each coordinate (a position left of or above the window wraps).
std::uint32_t messageCoordinate(std::int32_t value);
