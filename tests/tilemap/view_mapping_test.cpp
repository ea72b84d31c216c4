// The tile view's pointer-to-world mapping with numbers: a pointer at a
// given place in the window lands on the same world point whatever the
// device pixel ratio, for client sizes of every shape.

#include <gtest/gtest.h>

#include <string>

#include "tilemap/tile_map.h"
#include "tilemap/view_mapping.h"

namespace {

struct Shape {
    const char* name;
    int width, height;              // logical pixels
    std::uint32_t shownW = 640, shownH = 480; // world units the whole client shows
};

// A 30 x 20 map in a 640 x 480 view, camera at the origin, shown in a window
// of shape at ratio, as the tile view records it.
void showIn(TileMap& map, MapViewState& view, const Shape& shape, double ratio) {
    map.create(30, 20);
    view.viewWidth = 640;
    view.viewHeight = 480;
    view.clientWidth = static_cast<std::uint32_t>(clientExtent(shape.width, ratio));
    view.clientHeight = static_cast<std::uint32_t>(clientExtent(shape.height, ratio));
    view.cameraX = 0;
    view.cameraY = 0;
}

WorldPoint worldUnder(const MapViewState& view, double x, double y, double ratio) {
    return clientToWorld(view, static_cast<std::uint32_t>(clientPixel(x, ratio)),
                         static_cast<std::uint32_t>(clientPixel(y, ratio)));
}

} // namespace

TEST(ViewMapping, APointerMapsToTheSameWorldPointAtEveryDevicePixelRatio) {
    // Sizes whose quarters are whole device pixels at every ratio, so that
    // the expected points are exact: a pointer at fraction f of the window
    // is at fraction f of the extent shown (y upwards), which a window at
    // least twice as wide as high (or high as wide) widens as the
    // projection does.
    const Shape shapes[] = {{"square", 480, 480},
                            {"wide", 960, 240, 4 * 640, 480},
                            {"tall", 240, 960, 640, 4 * 480}};
    for (const double ratio : {1.0, 1.5, 2.0})
        for (const Shape& shape : shapes) {
            TileMap map;
            MapViewState view;
            showIn(map, view, shape, ratio);
            for (int fx = 0; fx < 4; ++fx)
                for (int fy = 0; fy < 4; ++fy) {
                    const WorldPoint world =
                        worldUnder(view, shape.width * fx / 4, shape.height * fy / 4, ratio);
                    const std::string where = std::string(shape.name) + " at ratio " +
                                              std::to_string(ratio) + ", quarter " +
                                              std::to_string(fx) + "," + std::to_string(fy);
                    EXPECT_EQ(world.x, shape.shownW * fx / 4) << where;
                    EXPECT_EQ(world.y, shape.shownH - shape.shownH * fy / 4) << where;
                }
            // The last pixel of the window still lies in the view's last tile.
            const TileIndex corner =
                tileOfWorld(map, worldUnder(view, shape.width - 1, shape.height - 1, ratio));
            EXPECT_EQ(corner.column, std::int32_t(shape.shownW / 32 - 1))
                << shape.name << " at " << ratio;
            EXPECT_EQ(corner.row, 19) << shape.name << " at " << ratio; // bottom row of the view
        }
}

TEST(ViewMapping, TinyAndScaledClientSizes) {
    struct Case {
        double ratio;
        Shape shape;
        int clientWidth, clientHeight; // device pixels
    };
    for (const Case& c : {Case{1.0, {"1x1", 1, 1}, 1, 1}, Case{1.5, {"1x1", 1, 1}, 1, 1},
                          Case{2.0, {"1x1", 1, 1}, 2, 2}, Case{1.5, {"3x2", 3, 2}, 4, 3},
                          Case{2.0, {"3x2", 3, 2}, 6, 4}, Case{1.0, {"0x0", 0, 0}, 1, 1},
                          Case{1.5, {"641x481", 641, 481}, 961, 721}}) {
        TileMap map;
        MapViewState view;
        showIn(map, view, c.shape, c.ratio);
        EXPECT_EQ(view.clientWidth, static_cast<std::uint32_t>(c.clientWidth)) << c.shape.name;
        EXPECT_EQ(view.clientHeight, static_cast<std::uint32_t>(c.clientHeight)) << c.shape.name;
        // The top-left pixel is the view's top-left corner ...
        const WorldPoint origin = worldUnder(view, 0, 0, c.ratio);
        EXPECT_EQ(origin.x, 0u) << c.shape.name << " at " << c.ratio;
        EXPECT_EQ(origin.y, 480u) << c.shape.name << " at " << c.ratio;
        // ... and the last one stays inside the view.
        const double lastX = c.shape.width > 0 ? c.shape.width - 1 : 0;
        const double lastY = c.shape.height > 0 ? c.shape.height - 1 : 0;
        const WorldPoint last = worldUnder(view, lastX, lastY, c.ratio);
        EXPECT_LT(last.x, 640u) << c.shape.name << " at " << c.ratio;
        EXPECT_GT(last.y, 0u) << c.shape.name << " at " << c.ratio;
    }
}

TEST(ViewMapping, PointerPositionsRoundToTheDevicePixelTheyCameFrom) {
    // A platform reports device pixel p as p / ratio in logical pixels.
    for (const double ratio : {1.0, 1.5, 2.0, 1.25})
        for (int pixel = -3; pixel < 50; ++pixel)
            EXPECT_EQ(clientPixel(pixel / ratio, ratio), pixel) << pixel << " at " << ratio;
}

namespace {

// A map of columns x rows shown at 640 x 480 client pixels with a view
// extent of 640 x 480 units scaled for a zoom level.
void showZoomed(TileMap& map, MapViewState& view, std::uint32_t columns, std::uint32_t rows,
                int level) {
    map.create(columns, rows);
    view.clientWidth = 640;
    view.clientHeight = 480;
    view.viewWidth = zoomedExtent(640, level);
    view.viewHeight = zoomedExtent(480, level);
}

} // namespace

TEST(ViewMapping, ZoomKeepsThePointUnderThePointerAndTheCameraWithinTheMap) {
    struct Case {
        const char* what;
        std::uint32_t columns, rows;
        std::int32_t cameraX, cameraY;
        int from, to;                 // zoom levels
        std::uint32_t x, y;           // the pointer (client pixels)
        std::int32_t wantX, wantY;    // the camera afterwards
    };
    const Case cases[] = {
        // World point (3300, 4100) stays under (100, 380).
        {"in", 255, 255, 3200, 4000, 0, 2, 100, 380, 3275, 4075},
        {"out", 255, 255, 3200, 4000, 0, -1, 100, 380, 3100, 3900},
        // Out about the middle near the lower-left corner: the point stays,
        // the view reaches beside the map.
        {"out at the corner", 255, 255, 10, 10, 0, -3, 320, 240, 330 - 2560, 250 - 1920},
        // Out near the upper-right corner: (8120, 8120) stays under (600, 40).
        {"out at the far corner", 255, 255, 7520, 7680, 0, -2, 600, 40, 8120 - 2400, 8120 - 1760},
        // The view covers the map: the point under the pointer stays all
        // the same, world point (3520, 4240) under (320, 240).
        {"whole map", 255, 255, 3200, 4000, 0, kMinZoomLevel, 320, 240, 3520 - 10240, 4240 - 7680},
        {"small map", 10, 10, 0, -160, 0, -1, 320, 240, -320, 80 - 480},
        // The pointer beside a small map: at least a cell of it stays in view.
        {"beside a small map", 10, 10, -600, -160, 0, 1, 0, 240, 32 - 320, -40},
        // In on a small map about a point beside it: held only so far that
        // the map's last column stays in view.
        {"small map in", 10, 10, 0, -160, 0, 2, 600, 20, 320 - 32, 185},
    };
    for (const Case& c : cases) {
        TileMap map;
        MapViewState view;
        showZoomed(map, view, c.columns, c.rows, c.from);
        view.cameraX = static_cast<std::uint32_t>(c.cameraX);
        view.cameraY = static_cast<std::uint32_t>(c.cameraY);
        zoomAbout(view, map, zoomedExtent(640, c.to), zoomedExtent(480, c.to), c.x, c.y);
        EXPECT_EQ(view.viewWidth, zoomedExtent(640, c.to)) << c.what;
        EXPECT_EQ(static_cast<std::int32_t>(view.cameraX), c.wantX) << c.what;
        EXPECT_EQ(static_cast<std::int32_t>(view.cameraY), c.wantY) << c.what;
    }
}

TEST(ViewMapping, ZoomedOutAPixelMeansTheCellItsCentreShows) {
    // At 1/32 in an 800 x 600 client a pixel spans 25.6 units: pixel 6
    // spans 153.6 to 179.2, its centre (166.4) in cell 5 where its corner
    // is in cell 4. Row 0 (from the top) of a 15,360-unit-high view shows
    // 15,347.2 to 15,360 and lies in line 479 (15,328 .. 15,360).
    TileMap map;
    MapViewState view;
    map.create(255, 255);
    view.clientWidth = 800;
    view.clientHeight = 600;
    view.viewWidth = zoomedExtent(640, kMinZoomLevel);
    view.viewHeight = zoomedExtent(480, kMinZoomLevel);
    view.cameraX = 0;
    view.cameraY = 0;
    EXPECT_EQ(clientToWorld(view, 6, 0).x / 32, 4u);
    EXPECT_EQ(clientCentreToWorld(view, 6, 0).x / 32, 5u);
    EXPECT_EQ(clientCentreToWorld(view, 6, 0).y / 32, 479u);
    EXPECT_EQ(clientToWorld(view, 6, 0).y / 32, 480u) << "the top edge of the view";
    // Rows below the client lie below the view (negative world y).
    view.cameraY = 64;
    EXPECT_EQ(static_cast<std::int32_t>(clientCentreToWorld(view, 0, 600).y), 64 - 13);
}

TEST(ViewMapping, PointerDistancesScaleWithTheZoom) {
    struct Case {
        std::int32_t pixels;
        int level;
        std::int32_t units;
    };
    for (const Case& c : {Case{40, 0, 40}, Case{40, -3, 320}, Case{-5, -5, -160}, Case{3, 2, 0},
                          Case{-3, 2, -1}, Case{9, 2, 2}, Case{-9, 1, -5}})
        EXPECT_EQ(unitsOfPixels(c.pixels, c.level), c.units) << c.pixels << " at " << c.level;
}
