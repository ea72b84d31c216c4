// The tile view's pointer-to-world mapping with numbers: a pointer at a
// given place in the window lands on the same world point whatever the
// device pixel ratio, for client sizes of every shape.

#include <gtest/gtest.h>

#include <string>

#include "tile_map.h"
#include "view_mapping.h"

namespace {

struct Shape {
    const char* name;
    int width, height;              // logical pixels
    std::uint32_t shownW = 640, shownH = 480; // world units the whole client shows
};

// A 30 x 20 map in a 640 x 480 view, camera at the origin, shown in a window
// of shape at ratio, as the tile view records it.
void showIn(TileMap& map, const Shape& shape, double ratio) {
    map.create(30, 20);
    map.viewWidth = 640;
    map.viewHeight = 480;
    map.clientWidth = static_cast<std::uint32_t>(clientExtent(shape.width, ratio));
    map.clientHeight = static_cast<std::uint32_t>(clientExtent(shape.height, ratio));
    map.cameraX = 0;
    map.cameraY = 0;
}

WorldPoint worldUnder(const TileMap& map, double x, double y, double ratio) {
    return clientToWorld(map, static_cast<std::uint32_t>(clientPixel(x, ratio)),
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
            showIn(map, shape, ratio);
            for (int fx = 0; fx < 4; ++fx)
                for (int fy = 0; fy < 4; ++fy) {
                    const WorldPoint world =
                        worldUnder(map, shape.width * fx / 4, shape.height * fy / 4, ratio);
                    const std::string where = std::string(shape.name) + " at ratio " +
                                              std::to_string(ratio) + ", quarter " +
                                              std::to_string(fx) + "," + std::to_string(fy);
                    EXPECT_EQ(world.x, shape.shownW * fx / 4) << where;
                    EXPECT_EQ(world.y, shape.shownH - shape.shownH * fy / 4) << where;
                }
            // The last pixel of the window still lies in the view's last tile.
            const TileIndex corner = tileOfWorld(
                map, worldUnder(map, shape.width - 1, shape.height - 1, ratio));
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
        showIn(map, c.shape, c.ratio);
        EXPECT_EQ(map.clientWidth, static_cast<std::uint32_t>(c.clientWidth)) << c.shape.name;
        EXPECT_EQ(map.clientHeight, static_cast<std::uint32_t>(c.clientHeight)) << c.shape.name;
        // The top-left pixel is the view's top-left corner ...
        const WorldPoint origin = worldUnder(map, 0, 0, c.ratio);
        EXPECT_EQ(origin.x, 0u) << c.shape.name << " at " << c.ratio;
        EXPECT_EQ(origin.y, 480u) << c.shape.name << " at " << c.ratio;
        // ... and the last one stays inside the view.
        const double lastX = c.shape.width > 0 ? c.shape.width - 1 : 0;
        const double lastY = c.shape.height > 0 ? c.shape.height - 1 : 0;
        const WorldPoint last = worldUnder(map, lastX, lastY, c.ratio);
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
