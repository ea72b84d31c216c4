#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>

#include "map_editor_lib/view_math.h"

class GlViewWindow;
class QWidget;
class TileMap;
class TileView;
struct MapViewState;
class TextureOwner;

// What a left click in the map view does.
enum class BrushMode : std::int32_t {
    Brush1x1 = 0,
    InkDrop = 1,
    Eraser = 2,
    Brush3x3 = 3,
    Brush5x5 = 4
};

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
// and mouse-to-world mapping) that paints the map's current layer with its
// brush mode, picks with the Ink Drop, and writes the status lines of the
// palette dialog and the script editor (through the writer callbacks). It
// draws nothing itself: the main loop does.
//
// The mouse handlers take client coordinates and are what the GL window's
// events call; tests call them directly too.
class MapView : public QObject {
public:
    // parentWidget: the widget the view's container goes into, which also
    // owns the view; owner: the window that receives the view's notices
    // (MainWindowMessage::inkDropPicked after an Ink Drop click) and its key
    // events.
    MapView(TileMap& map, QWidget* parentWidget, QObject* owner);
    ~MapView() override;

    TileView& tileView() const { return *view_; }
    GlViewWindow* window() const;
    // The textures made in this view's context (the map's images).
    TextureOwner& textures();
    // How the view shows the map (camera, extent, visible layers).
    MapViewState& viewState();
    QWidget* container() const;

    // Status line writers: the palette dialog's lines 1069 to 1071, and the
    // script editor's player line 1079.
    std::function<void(int id, const QString& text)> writePaletteLine;
    std::function<void(const QString& text)> writePlayerLine;
    // Called after painting set a cell (the map then has unsaved changes).
    std::function<void()> onMapPainted;
    // A stroke (left button down in a painting mode until it is released, the
    // view is left or endStroke is called): called before its first cell is
    // painted and after its last (the main window records the stroke's cells
    // between the two).
    std::function<void()> onStrokeStarted;
    std::function<void()> onStrokeFinished;
    // Makes the map view's context current before a texture is made for the
    // map; also what MapViewMessage::setUp does.
    bool setUp();

    void resize(int width, int height);
    void mouseMove(std::int32_t x, std::int32_t y);
    void leftButtonDown(std::int32_t x, std::int32_t y);
    void leftButtonUp() { endStroke(); }
    void rightButtonDown();
    void rightButtonUp();
    void mouseLeave();
    // Ends the stroke being painted, if any.
    void endStroke();

    // Zoom (TileView::setZoomLevel): menu and keyboard zooms centre on the
    // middle of the view, Ctrl+wheel on the pointer. The status lines and
    // the cursor rectangle follow at once.
    int zoomLevel() const;
    void zoomBy(int steps);
    void setZoomLevel(int level);
    // Lines between the cells over the map (off at first); the map's outer
    // edge is drawn whatever this says.
    bool gridShown() const { return gridShown_; }
    void setGridShown(bool shown) { gridShown_ = shown; }

    BrushMode brushMode() const { return brushMode_; }
    void setBrushMode(BrushMode mode) { brushMode_ = mode; }
    bool painting() const { return painting_; }
    bool dragging() const;
    const ViewRect& cursorRect() const;
    std::uint32_t clientWidth() const;
    std::uint32_t clientHeight() const;

protected:
    bool event(QEvent* event) override;

private:
    void paintCell(std::int32_t column, std::int32_t row);
    // The brush (1x1, 3x3, 5x5 or the Eraser) centred on a cell.
    void paintBrushAt(TileIndex centre);
    // A move with the left button held: the brush on every cell of the line
    // from the last position's cell (strokeCells, view_math.h).
    void continueStroke(std::int32_t x, std::int32_t y);
    bool insideClient(std::int32_t x, std::int32_t y) const;
    // The status lines and the cursor rectangle for the pointer at client
    // pixel (x, y).
    void showPointer(std::int32_t x, std::int32_t y);

    TileMap& map_;
    QObject* owner_;
    TileView* view_;
    bool painting_ = false;
    TileIndex strokeCell_{0, 0}; // the cell of the stroke's last position
    bool strokeAnchored_ = false;
    BrushMode brushMode_ = BrushMode::Brush1x1;
    bool gridShown_ = false;
};

// A mouse position as the engine's messages carry it: the low 16 bits of
// each coordinate (a position left of or above the window wraps).
std::uint32_t messageCoordinate(std::int32_t value);
