// Seeing the whole level on the real windows: the minimap's colours against
// the map's images, its clicks and drags moving the map view's camera, its
// open state kept between runs; the starts and portals drawn over the map at
// every zoom and dragged as one Set Up step that the saved file holds.

#include <QAbstractButton> // before the fixture, which presses message box buttons
#include <QMouseEvent>
#include <QSettings>
#include <QUndoStack>

#include <cstring>
#include <tuple>

#include "editor_fixture.h"
#include "map_editor_lib/edit_history.h"
#include "map_editor_lib/map_markers.h"
#include "map_editor_lib/minimap_window.h"
#include "tilemap/map_file.h"
#include "tilemap/view_mapping.h"

using namespace map_editor_ids;
namespace fs = std::filesystem;

namespace {

struct Colour {
    int r, g, b;
};

::testing::AssertionResult near(QColor seen, Colour wanted, int tolerance = 2) {
    if (std::abs(seen.red() - wanted.r) <= tolerance &&
        std::abs(seen.green() - wanted.g) <= tolerance &&
        std::abs(seen.blue() - wanted.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << seen.red() << "," << seen.green() << "," << seen.blue() << ") instead of ("
           << wanted.r << "," << wanted.g << "," << wanted.b << ")";
}

// The colour at logical pixel (x, y) of a widget's grab (device pixels on a
// scaled display).
QColor grabbedAt(const QImage& image, int x, int y) {
    const double ratio = image.devicePixelRatio();
    return image.pixelColor(int(x * ratio), int(y * ratio));
}

bool sameColour(QColor seen, MarkerColour colour) {
    return seen.red() == colour.r && seen.green() == colour.g && seen.blue() == colour.b;
}

// A mouse event on a widget or window at logical position p with buttons held.
template <typename Target>
void sendMouse(Target* target, QEvent::Type type, QPoint p, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(p), target->mapToGlobal(QPointF(p)), button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

} // namespace

class LevelViewTest : public EditorTest {
protected:
    QImage frame() {
        view->window()->setKeepLastFrame(true);
        editorPass(*window);
        return view->window()->lastFrame();
    }

    MinimapWindow* showMinimap(int width, int height) {
        MinimapWindow* minimap = window->minimap();
        if (!window->menu().isChecked(kMinimap))
            window->command(kMinimap);
        minimap->resize(width, height);
        EXPECT_TRUE(waitFor([&] { return isExposed(minimap); }, "the minimap to be exposed"));
        EXPECT_TRUE(waitFor([&] { return minimap->size() == QSize(width, height); },
                            "the minimap to take its size"));
        return minimap;
    }

    // Every start and portal moved to cell `at`.
    void gatherMarkers(TilePos at) {
        for (TilePos& position : editedMap.playerStarts)
            position = at;
        for (TilePos& portal : editedMap.portals)
            portal = at;
    }
};

TEST_F(LevelViewTest, MinimapShowsEachCellsImagesComposedAsTheViewComposesThem) {
    // A 4 x 3 map written beforehand: solid red, green and blue images, one
    // half transparent white (its left half magenta), and an image that is
    // gone by the time the map is loaded.
    auto halfWhite = [](std::uint32_t x, std::uint32_t) {
        return x < 16 ? kMagenta : Rgb{255, 255, 255};
    };
    writeBytes(start.file("teif/tiles/2_0.bmp"), bitmapBytes(32, 32, halfWhite));
    writeSolidBitmap(start.file("teif/tiles/3_0.bmp"), 32, 32, {200, 200, 0});
    {
        TileMap source;
        source.create(4, 3);
        for (const auto& [image, layer, column, row] :
             {std::tuple{"teif\\tiles\\0_0.bmp", 0u, 0, 0},
              {"teif\\tiles\\0_0.bmp", 0u, 1, 0},
              {"teif\\tiles\\1_0.bmp", 1u, 1, 0},
              {"teif\\tiles\\0_1.bmp", 0u, 3, 0},
              {"teif\\tiles\\2_0.bmp", 2u, 3, 0},
              {"teif\\tiles\\3_0.bmp", 0u, 0, 1},
              {"teif\\tiles\\0_0.bmp", 0u, 1, 1},
              {"teif\\tiles\\3_0.bmp", 1u, 1, 1}}) {
            ASSERT_TRUE(source.selectBrushImage(start.root(), image, layer, kMapEditorLoading));
            source.currentLayer = layer;
            source.paintTile(column, row);
        }
        ASSERT_TRUE(source.save(start.root(), "level.temf"));
    }
    fs::remove(start.file("teif/tiles/3_0.bmp"));
    {
        ModalAnswers answers({typeFileName(QString::fromStdString(start.file("temf/level.temf"))),
                              pressButton(QMessageBox::Ok)});
        window->command(kLoad);
        ASSERT_EQ(answers.seen(), 2) << "the load and the box about the missing image";
    }
    ASSERT_TRUE(editedMap.loaded);
    MinimapWindow* minimap = showMinimap(200, 150);

    // The missing image's marker: magenta crossed by two black lines, two
    // texels of each row of 32.
    const Colour missing{255 * 30 / 32, 0, 255 * 30 / 32};
    struct Case {
        const char* name;
        int column, row;
        Colour all;           // all three layers shown
        Colour withoutLayer2; // Layer 2 hidden
    };
    const Case cases[] = {
        {"red on layer 1", 0, 0, {255, 0, 0}, {255, 0, 0}},
        {"green on layer 2 over red", 1, 0, {0, 255, 0}, {255, 0, 0}},
        {"empty cell: black, as the view clears", 2, 0, {0, 0, 0}, {0, 0, 0}},
        {"half white on layer 3 over blue", 3, 0, {128, 128, 255}, {128, 128, 255}},
        {"missing image on layer 1", 0, 1, missing, missing},
        {"missing image on layer 2 over red", 1, 1, missing, {255, 0, 0}},
        {"row below all painting", 2, 2, {0, 0, 0}, {0, 0, 0}},
    };
    minimap->refresh();
    ASSERT_EQ(minimap->picture().size(), QSize(4, 3));
    for (const Case& c : cases)
        EXPECT_TRUE(near(minimap->picture().pixelColor(c.column, c.row), c.all)) << c.name;
    window->command(kLayer2);
    minimap->refresh();
    for (const Case& c : cases)
        EXPECT_TRUE(near(minimap->picture().pixelColor(c.column, c.row), c.withoutLayer2))
            << c.name << ", Layer 2 hidden";
    window->command(kLayer2);

    // What the window shows: each cell 50 pixels square, the map centred.
    const QImage shown = minimap->grab().toImage();
    EXPECT_TRUE(near(grabbedAt(shown, 25, 25), {255, 0, 0}));
    EXPECT_TRUE(near(grabbedAt(shown, 75, 30), {0, 255, 0}));
    EXPECT_TRUE(near(grabbedAt(shown, 175, 40), {128, 128, 255}));

    // A stroke shows without being asked for, and its undo.
    Image* blue = editedMap.cell(0, 3, 0);
    ASSERT_NE(blue, nullptr);
    window->document().beginEdit("Paint");
    window->document().paint(0, 2, 2, blue);
    window->document().endEdit();
    EXPECT_TRUE(waitFor(
        [&] {
            return near(minimap->picture().pixelColor(2, 2), {0, 0, 255});
        },
        "the minimap to show the painted cell"));
    window->command(kUndo);
    EXPECT_TRUE(waitFor(
        [&] {
            return near(minimap->picture().pixelColor(2, 2), {0, 0, 0});
        },
        "the minimap to show the cell undone"));
}

TEST(MinimapLayoutTest, ClicksMapOntoWorldPointsAndTheShownAreaOntoTheWidget) {
    // A 255 x 255 map in a 255 x 300 widget: a pixel a cell, 22.5 pixels above.
    const MinimapLayout layout = minimapLayout(255, 255, 255, 300);
    EXPECT_DOUBLE_EQ(layout.cell, 1.0);
    EXPECT_DOUBLE_EQ(layout.top, 22.5);
    EXPECT_DOUBLE_EQ(layout.left, 0.0);
    struct Case {
        QPointF at;
        std::uint32_t x, y;
    };
    const Case cases[] = {
        {{0.5, 23.0}, 16, 8160 - 16},       // the top-left cell's middle
        {{100.0, 22.5 + 50.0}, 3200, 6560}, // a cell's corner
        {{-40.0, 0.0}, 0, 8159},            // beside and above the map: its corner
        {{400.0, 400.0}, 8159, 0},          // beyond the opposite corner
    };
    for (const Case& c : cases) {
        const WorldPoint world = minimapWorldAt(layout, c.at);
        EXPECT_EQ(world.x, c.x) << c.at.x() << "," << c.at.y();
        EXPECT_EQ(world.y, c.y) << c.at.x() << "," << c.at.y();
    }
    // A 640 x 480 view with its camera at world (320, 640): 20 x 15 cells
    // whose top edge is 15 + 20 cells below the map's top.
    MapViewState view;
    view.clientWidth = 640;
    view.clientHeight = 480;
    view.viewWidth = 640;
    view.viewHeight = 480;
    view.cameraX = 320;
    view.cameraY = 640;
    EXPECT_EQ(minimapShownArea(layout, view), QRectF(10.0, 22.5 + 255 - 35, 20.0, 15.0));
    // Twice the size: a cell of two pixels.
    EXPECT_EQ(minimapShownArea(minimapLayout(255, 255, 510, 510), view).size(), QSizeF(40.0, 30.0));
}

TEST_F(LevelViewTest, MinimapClicksAndDragsMoveTheMapViewsCameraAndItsOutlineFollows) {
    ASSERT_NO_FATAL_FAILURE(newMap("255", "255"));
    MinimapWindow* minimap = showMinimap(255, 255);
    // One pixel a cell; the view shows 20 x 15 cells.
    QTest::mouseClick(minimap, Qt::LeftButton, Qt::NoModifier, QPoint(100, 50));
    EXPECT_EQ(mapState().cameraX, 3200u - 320u);
    EXPECT_EQ(mapState().cameraY, 8160u - 50u * 32u - 240u);
    EXPECT_EQ(paletteLine(kCameraLine), "Cam Pos: (90,197)");
    // The outline around what the view shows: 20 x 15 pixels about the click.
    ASSERT_TRUE(waitFor(
        [&] {
            const QImage shown = minimap->grab().toImage();
            return grabbedAt(shown, 90, 45) == Qt::white &&
                   grabbedAt(shown, 110, 57) == Qt::white && grabbedAt(shown, 100, 50) != Qt::white;
        },
        "the outline around the view's area"));

    // A drag: the camera follows the pointer, and stops at the map's edges.
    sendMouse(minimap, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(mapState().cameraX, 0u); // clamped at the left and top edges
    EXPECT_EQ(mapState().cameraY, 8160u - 480u);
    sendMouse(minimap, QEvent::MouseMove, QPoint(200, 200), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(mapState().cameraX, 6400u - 320u);
    EXPECT_EQ(mapState().cameraY, 8160u - 6400u - 240u);
    sendMouse(minimap, QEvent::MouseMove, QPoint(254, 254), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(mapState().cameraX, 8160u - 640u);
    EXPECT_EQ(mapState().cameraY, 0u);
    sendMouse(minimap, QEvent::MouseButtonRelease, QPoint(254, 254), Qt::LeftButton, Qt::NoButton);
    sendMouse(minimap, QEvent::MouseMove, QPoint(100, 100), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(mapState().cameraX, 8160u - 640u) << "a move without the button moves nothing";

    // The map view zoomed out to 1/4: the outline grows to 80 x 60 pixels.
    view->setZoomLevel(-2);
    ASSERT_TRUE(waitFor(
        [&] {
            const QRectF area = minimapShownArea(minimap->layout(), mapState());
            return area.width() == 80.0 && area.height() == 60.0;
        },
        "the shown area to follow the zoom"));
}

TEST_F(LevelViewTest, MinimapIsRememberedOpenOrClosedWithItsPlace) {
    const QString settingsFile = QString::fromStdString(start.file("editor_settings.ini"));
    ASSERT_NO_FATAL_FAILURE(newMap("20", "15"));
    MinimapWindow* minimap = showMinimap(180, 140);
    minimap->move(300, 200);
    ASSERT_TRUE(waitFor([&] { return minimap->pos() == QPoint(300, 200); }, "the minimap moved"));
    const QRect placed = minimap->geometry();
    // Closed with its close box: the menu's mark goes, and it stays closed.
    minimap->close();
    EXPECT_FALSE(minimap->isVisible());
    EXPECT_FALSE(window->menu().isChecked(kMinimap));
    EXPECT_FALSE(QSettings(settingsFile, QSettings::IniFormat).value("minimap/open").toBool());
    // Shown again with Ctrl+Shift+M: where it was.
    key(Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(minimap->isVisible());
    EXPECT_TRUE(window->menu().isChecked(kMinimap));
    EXPECT_EQ(minimap->geometry(), placed);
    // Ctrl+M is still New Script's.
    EXPECT_EQ(window->menu().action(kMinimap)->text(), "&Minimap\tCtrl+Shift+M");

    // The editor quits with it open: the next one opens it there.
    window->close();
    EXPECT_TRUE(QSettings(settingsFile, QSettings::IniFormat).value("minimap/open").toBool());
    TileMap otherMap;
    TileMap otherPalette;
    Script otherScript;
    MainWindow* next = startEditor(otherMap, otherPalette, otherScript, start.root());
    next->setSettingsFile(settingsFile);
    EXPECT_FALSE(next->minimap()->isVisible());
    next->restoreMinimap();
    EXPECT_TRUE(next->minimap()->isVisible());
    EXPECT_TRUE(next->menu().isChecked(kMinimap));
    EXPECT_EQ(next->minimap()->geometry(), placed);
    // Closed in this one: the one after keeps it closed.
    next->command(kMinimap);
    EXPECT_FALSE(QSettings(settingsFile, QSettings::IniFormat).value("minimap/open").toBool());
    teardownEditor(next);
}

TEST_F(LevelViewTest, StartsAndPortalsAreDrawnOverTheMapAtEveryZoom) {
    ASSERT_NO_FATAL_FAILURE(newMap("255", "255"));
    EXPECT_TRUE(window->menu().isChecked(kStartsAndPortals)) << "on at first";
    gatherMarkers({128, 128});
    editedMap.playerStarts[7] = {10, 10};
    editedMap.portals[7] = {240, 255}; // below the last row: drawn on it, as a warning
    struct Shown {
        const char* name;
        MarkerId id;
        TilePos at;
        MarkerColour colour;
    };
    const Shown shown[] = {
        {"start 7", {MarkerKind::start, 7}, {10, 10}, kStartColour},
        {"portal 7 outside", {MarkerKind::portal, 7}, {240, 255}, kOutsideColour},
        {"the others gathered: start 6 on top", {MarkerKind::start, 6}, {128, 128}, kStartColour},
    };
    for (int level = kMinZoomLevel; level <= kMaxZoomLevel; ++level) {
        view->setZoomLevel(level);
        for (const Shown& marker : shown) {
            // The marker's cell in the middle of the view (as near as the
            // map's edges let it be).
            view->centreOn({marker.at.x * 32u + 16u,
                            (254u - std::min<std::uint32_t>(marker.at.y, 254)) * 32u + 16u});
            const QImage picture = frame();
            const MarkerBox box = markerBox(editedMap, mapState(), marker.at);
            ASSERT_GE(box.right - box.left, kMarkerPixels) << marker.name << " at " << level;
            EXPECT_EQ(box.outside, marker.colour == kOutsideColour);
            // The left side of its ring, halfway up.
            const int x = box.left;
            const int y = picture.height() - 1 - (box.bottom + box.top) / 2;
            ASSERT_TRUE(picture.rect().contains(x, y)) << marker.name << " at " << level;
            EXPECT_TRUE(sameColour(picture.pixelColor(x, y), marker.colour))
                << marker.name << " at zoom " << level;
            // Its label in the middle: lit pixels in its colour.
            int lit = 0;
            for (int dx = -8; dx <= 8; ++dx)
                for (int dy = -6; dy <= 6; ++dy)
                    lit += sameColour(picture.pixelColor((box.left + box.right) / 2 + dx, y + dy),
                                      marker.colour);
            EXPECT_GE(lit, 8) << marker.name << "'s label at zoom " << level;
        }
    }
    // Hidden: the map shows through.
    window->command(kStartsAndPortals);
    EXPECT_FALSE(window->menu().isChecked(kStartsAndPortals));
    view->setZoomLevel(0);
    view->centreOn({10 * 32 + 16, (254 - 10) * 32 + 16});
    const QImage picture = frame();
    const MarkerBox box = markerBox(editedMap, mapState(), {10, 10});
    EXPECT_FALSE(
        sameColour(picture.pixelColor(box.left, picture.height() - 1 - (box.bottom + box.top) / 2),
                   kStartColour));
}

TEST_F(LevelViewTest, DraggingAStartMovesItAsOneSetUpStepThatTheSavedFileHolds) {
    ASSERT_NO_FATAL_FAILURE(newMap("20", "15"));
    gatherMarkers({15, 12});
    editedMap.playerStarts[2] = {1, 1};
    // A brush in hand: a press on a marker must not paint.
    ASSERT_NO_FATAL_FAILURE(openPalette());
    pick(0, 0);
    const int steps = window->document().undoStack()->count();
    frame();
    const MarkerBox box = markerBox(editedMap, mapState(), {1, 1});
    const double ratio = view->window()->devicePixelRatio();
    // Its ring is its grip: the left side, halfway down.
    const QPoint grab(int((box.left + 1) / ratio),
                      int((int(view->clientHeight()) - 1 - (box.bottom + box.top) / 2) / ratio));
    QTest::mousePress(view->window(), Qt::LeftButton, Qt::NoModifier, grab);
    EXPECT_EQ(view->draggedMarker(), (MarkerId{MarkerKind::start, 2}));
    // Through cell (3, 2) to cell (5, 4), a cell being 32 logical pixels.
    sendMouse(view->window(), QEvent::MouseMove, QPoint(3 * 32 + 16, 2 * 32 + 16), Qt::NoButton,
              Qt::LeftButton);
    sendMouse(view->window(), QEvent::MouseMove, QPoint(5 * 32 + 16, 4 * 32 + 16), Qt::NoButton,
              Qt::LeftButton);
    EXPECT_EQ(editedMap.playerStarts[2].x, 1) << "moved only when let go";
    // Drawn where the pointer is meanwhile.
    const QImage dragged = frame();
    const MarkerBox moving = markerBox(editedMap, mapState(), {5, 4});
    EXPECT_TRUE(sameColour(
        dragged.pixelColor(moving.left, dragged.height() - 1 - (moving.bottom + moving.top) / 2),
        kStartColour));
    QTest::mouseRelease(view->window(), Qt::LeftButton, Qt::NoModifier,
                        QPoint(5 * 32 + 16, 4 * 32 + 16));
    EXPECT_FALSE(view->draggedMarker().has_value());
    EXPECT_EQ(editedMap.playerStarts[2].x, 5);
    EXPECT_EQ(editedMap.playerStarts[2].y, 4);
    EXPECT_EQ(window->document().undoStack()->count(), steps + 1) << "one step";
    EXPECT_EQ(window->document().undoStack()->undoText(), "Set Up");
    EXPECT_STREQ(editedMap.cell(0, 1, 1)->name, kNullBrushName) << "nothing painted";
    EXPECT_STREQ(editedMap.cell(0, 5, 4)->name, kNullBrushName);
    EXPECT_TRUE(window->document().mapModified());

    window->command(kUndo);
    EXPECT_EQ(editedMap.playerStarts[2].x, 1);
    EXPECT_EQ(editedMap.playerStarts[2].y, 1);
    window->command(kRedo);
    EXPECT_EQ(editedMap.playerStarts[2].x, 5);

    // A drag beyond the map's edge stops on its last cell.
    frame();
    const MarkerBox at = markerBox(editedMap, mapState(), {5, 4});
    QTest::mousePress(
        view->window(), Qt::LeftButton, Qt::NoModifier,
        QPoint(int((at.left + 1) / ratio),
               int((int(view->clientHeight()) - 1 - (at.bottom + at.top) / 2) / ratio)));
    sendMouse(view->window(), QEvent::MouseMove, QPoint(639, 5 * 32 + 16), Qt::NoButton,
              Qt::LeftButton);
    QTest::mouseRelease(view->window(), Qt::LeftButton, Qt::NoModifier, QPoint(639, 5 * 32 + 16));
    EXPECT_EQ(editedMap.playerStarts[2].x, 19);
    EXPECT_EQ(editedMap.playerStarts[2].y, 5);
    window->command(kUndo);

    // Inside its ring the cell is painted as ever: the marker stays.
    const int before = window->document().undoStack()->index();
    clickMap(5 * 32 + 16, 4 * 32 + 16);
    EXPECT_FALSE(view->draggedMarker().has_value());
    EXPECT_STREQ(editedMap.cell(0, 5, 4)->name, "teif\\tiles\\0_0.bmp");
    EXPECT_EQ(window->document().undoStack()->index(), before + 1);
    EXPECT_EQ(window->document().undoStack()->undoText(), "Paint");
    EXPECT_EQ(editedMap.playerStarts[2].x, 5);
    window->command(kUndo);

    {
        ModalAnswers answers({typeFileName(QString::fromStdString(start.file("temf/moved.temf")))});
        window->command(kSaveAs);
        ASSERT_EQ(answers.seen(), 1);
    }
    MapFileDescription saved;
    ASSERT_TRUE(parseMapFile(readBytes(start.file("temf/moved.temf")), saved));
    EXPECT_EQ(saved.playerStarts[2].x, 5);
    EXPECT_EQ(saved.playerStarts[2].y, 4);
    EXPECT_EQ(saved.playerStarts[0].x, 15);
}
