#pragma once

#include <QObject>
#include <QPoint>
#include <Qt>

#include <cstdint>
#include <functional>
#include <memory>

#include "foundation/view_zoom.h"
#include "tilemap/view_mapping.h"

class GlViewWindow;
class MapDrawing;
class QMouseEvent;
class QWidget;
class TextureOwner;
class TileMap;

// A view that shows a TileMap through an OpenGL window: the map view and
// the palette view of the map editor, and the image handlers' view (folder
// mode shows its grid in it; single-file mode shows no map but a picture of
// the view's own extent, which the view zooms and pans as it does a map).
//
// It owns the GL window with its context and the textures made in it and
// the state of how it shows its map (MapViewState: the client size in device
// pixels, the view extent, the camera, the visible layers), sets the view up
// for a pass, turns pointer positions into client pixels and world points
// (the device pixel ratio included, so that on a scaled display the world
// point is the one drawn under the pointer), scrolls the map with a
// right-button drag and keeps the cursor rectangle. What a click does and
// which status lines a move writes stay with the view that owns it (the on*
// callbacks and the owner's own calls).
//
// Positions handed to the methods are client pixels (y downwards); the
// callbacks get them in client pixels too.
class TileView : public QObject {
public:
    // parent: the widget the view's container goes into (and the QObject
    // parent of the view); viewWidth x viewHeight: the view's extent in
    // world units (view_state.h); swapInterval as GlViewWindow takes it.
    TileView(QWidget* parent, std::uint32_t viewWidth, std::uint32_t viewHeight,
             int swapInterval = 0);
    ~TileView() override;

    GlViewWindow* window() const { return window_; }
    QWidget* container() const;
    // The textures made in this view's context.
    TextureOwner& textures() const { return *textures_; }
    // How each pass draws the map in this view (kept from pass to pass: the
    // zoomed-out overview, the batches' memory).
    MapDrawing& drawing() const { return *drawing_; }

    // The map shown (null: none).
    void showMap(TileMap* map);
    TileMap* map() const { return map_; }
    // How the view shows the map: the client size and the view extent are
    // recorded in it now and at every set-up; the camera and the visible
    // layers are the owner's to set too (showTopLeft after a create or load).
    MapViewState& viewState() { return state_; }
    const MapViewState& viewState() const { return state_; }

    // The view extent at the current zoom (the base extent at zoom 0).
    std::uint32_t viewWidth() const { return zoomedExtent(baseWidth_, zoomLevel_); }
    std::uint32_t viewHeight() const { return zoomedExtent(baseHeight_, zoomLevel_); }
    std::uint32_t clientWidth() const { return clientWidth_; }
    std::uint32_t clientHeight() const { return clientHeight_; }

    // Makes the view's context current and sets it up for drawing: retired
    // textures deleted, viewport and projection for the client size and the
    // zoom (setUpView, view_state.h). False (nothing done) without a context.
    bool setUp();
    // One pass of the view, the same for every view: marks the pass drawn,
    // sets the view up, runs draw (which draws the picture and returns the
    // tick of its next animation frame, kNoFrameChange for none; that tick
    // becomes the view's pass deadline) and swaps. False (nothing drawn)
    // without a context.
    bool runPass(const std::function<std::int64_t()>& draw);
    // A new client size (device pixels; 0 or less is taken as 1): recorded,
    // then the view is set up.
    void resize(int width, int height);

    // The client pixel under the pointer of a mouse event.
    QPoint clientPointOf(const QMouseEvent& event) const;
    // The world point under client pixel (x, y) of the map shown (unsigned,
    // as the engine computes it): clientToWorld at zoom 0, else
    // clientCentreToWorld.
    WorldPoint worldAt(std::uint32_t x, std::uint32_t y) const;

    // Right-button drag: startDrag() keeps the last pointer position as the
    // drag's start, startDrag(x, y) starts at (x, y). While dragging,
    // pointerMoved scrolls the map (dragScroll, view_mapping.h) and calls
    // onScrolled after each scrolled axis.
    void startDrag() { startDrag(lastX_, lastY_); }
    void startDrag(std::int32_t x, std::int32_t y);
    void endDrag() { dragging_ = false; }
    bool dragging() const { return dragging_; }
    // One pointer move to client pixel (x, y): scrolls while dragging, then
    // remembers the position; with leave tracking on, restarts the check
    // that notices the pointer leaving the view.
    void pointerMoved(std::int32_t x, std::int32_t y);

    // The cursor rectangle (view units) around the tile under world, widened
    // by grow units on each side.
    void placeCursor(WorldPoint world, std::int32_t grow);
    const ViewRect& cursorRect() const { return cursorRect_; }

    // With leave tracking on, the pointer leaving the view ends a drag and
    // calls onLeave.
    void setLeaveTracking(bool on) { trackLeave_ = on; }

    // With wheel scrolling on, the wheel scrolls the map's rows and
    // Shift+wheel (or a sideways wheel) its columns, wheelScrollLines()
    // cells a notch (wheelScroll, view_mapping.h), calling onScrolled as a
    // drag does. Off by default: the window's onWheel is left alone.
    void setWheelScrolling(bool on);
    // One wheel turn as an event brings it: angle deltas in eighths of a
    // degree (120 a notch), the pointer at client pixel `at`. A notch
    // scrolls as far on the screen at every zoom (wheelScrollLines() cells
    // at zoom 0; without a map, kPictureWheelPart of the client's height, or
    // width sideways). With zooming on, Ctrl+wheel zooms about `at` instead,
    // a level a notch (away from the user: in; parts of a notch add up).
    void wheelTurned(QPoint angleDelta, Qt::KeyboardModifiers modifiers, QPoint at);
    static constexpr double kPictureWheelPart = 0.1;

    // Zoom (view_mapping.h): level 0 (the default) shows the base extent;
    // level n shows it scaled by 2^-n. A new level is recorded in the view
    // state with the camera moved so that the world point under client pixel `at`
    // stays there (zoomAbout); drags then move the map by the pointer's
    // distance at that zoom. Without a map the picture's corner moves so
    // (zoomPictureAbout, view_zoom.h). Levels stay within the zoom range.
    // True when the level changed; onZoomed follows.
    int zoomLevel() const { return zoomLevel_; }
    // The levels the view takes: kMinZoomLevel .. kMaxZoomLevel unless set
    // (without a map, 0 or more: a picture is not shown smaller).
    void setZoomRange(int minimum, int maximum);
    // Without a map: the picture's zoom (factor 2^level), kept within the
    // view for its present size.
    const ViewZoom& pictureZoom() const { return picture_; }
    bool setZoomLevel(int level, QPoint at);
    bool zoomBy(int steps, QPoint at) { return setZoomLevel(zoomLevel_ + steps, at); }
    // The middle of the client, where menu and keyboard zooms centre.
    QPoint clientCentre() const;
    // Ctrl+wheel zooms (with wheel scrolling on). Off by default.
    void setZooming(bool on) { zooming_ = on; }
    // The last pointer position the view saw (client pixels).
    QPoint lastPointer() const { return QPoint(lastX_, lastY_); }

    // Input for the owning view: the event and its position in client
    // pixels.
    std::function<void(QMouseEvent& event, QPoint position)> onPress;
    std::function<void(QMouseEvent& event, QPoint position)> onRelease;
    std::function<void(QMouseEvent& event, QPoint position)> onMove;
    std::function<void()> onLeave;
    // After each axis a drag scrolled (dragScroll, view_mapping.h).
    std::function<void(ScrollAxis axis, bool moved, std::int32_t step)> onScrolled;
    // After the zoom level changed (camera and extent already recorded).
    std::function<void()> onZoomed;
    // After a resize has been recorded and set up.
    std::function<void(std::uint32_t width, std::uint32_t height)> onResized;

private:
    void recordState();
    // The projection's extent at zoom 0 for the present client size.
    ViewExtent unzoomedExtent() const;
    std::int32_t maxPictureFactor() const;

    GlViewWindow* window_;
    std::unique_ptr<TextureOwner> textures_;
    std::unique_ptr<MapDrawing> drawing_;
    TileMap* map_ = nullptr;
    MapViewState state_;
    std::uint32_t baseWidth_;
    std::uint32_t baseHeight_;
    int zoomLevel_ = 0;
    int minZoomLevel_ = kMinZoomLevel;
    int maxZoomLevel_ = kMaxZoomLevel;
    bool zooming_ = false;
    WheelNotches zoomWheel_; // parts of a notch towards the next level
    ViewZoom picture_;
    std::uint32_t clientWidth_ = 1;
    std::uint32_t clientHeight_ = 1;
    std::int32_t lastX_ = 0;
    std::int32_t lastY_ = 0;
    // Where the drag started (client pixels) and how far it has moved the
    // map so far (world units): at a zoom above 1 a pixel is less than a
    // unit, and the fractions add up.
    QPoint dragStart_;
    QPoint dragMoved_;
    bool dragging_ = false;
    bool trackLeave_ = false;
    ViewRect cursorRect_{0, 0, 0, 0};
};
