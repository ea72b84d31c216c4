// A held stamp's preview as the map view draws it (one picture of its three
// layers): the colours read back from the view's frame against what drawing
// every cell and layer at half opacity over the map gives, at several zooms
// and with the stamp partly off the map.

#include <QAbstractButton> // before the fixture, which presses message box buttons

#include <array>
#include <cmath>
#include <string>

#include "editor_fixture.h"
#include "map_editor_lib/editor_io.h"
#include "map_editor_lib/map_clip.h"

namespace {

using Colour = std::array<double, 3>;

// c drawn at half opacity over below, as the blending of one quad does.
Colour halfOver(const Colour& below, const Colour& c) {
    return {below[0] / 2 + c[0] / 2, below[1] / 2 + c[1] / 2, below[2] / 2 + c[2] / 2};
}

constexpr Colour kRed{255, 0, 0};
constexpr Colour kGreen{0, 255, 0};
constexpr Colour kBlue{0, 0, 255};
constexpr Colour kBlack{0, 0, 0};

} // namespace

class StampPreviewTest : public EditorTest {
protected:
    QImage frame() {
        view->window()->setKeepLastFrame(true);
        editorPass(*window);
        return view->window()->lastFrame();
    }
    QColor pixelAt(const QImage& image, double x, double y) const {
        const double ratio = view->window()->devicePixelRatio();
        return image.pixelColor(int(x * ratio), int(y * ratio));
    }
};

TEST_F(StampPreviewTest, EachLayerShowsHalfOpaqueOverTheMapAndNothingOffTheMap) {
    // A map smaller than the view, blue on layer 0; a 2 x 2 stamp: red on
    // layer 0 in three cells, on layer 2 an image whose left half is
    // transparent and right half green in two.
    writeBytes(start.file("teif/tiles/half.bmp"),
               bitmapBytes(32, 32, [](std::uint32_t x, std::uint32_t) {
                   return x < 16 ? kMagenta : Rgb{0, 255, 0};
               }));
    ASSERT_NO_FATAL_FAILURE(newMap("15", "10"));
    MapDocument& document = window->document();
    Image* blue = document.layerImage("teif\\tiles\\0_1.bmp", 0);
    ASSERT_NE(blue, nullptr);
    document.beginEdit("Paint");
    for (std::int32_t column = 0; column < 15; ++column)
        for (std::int32_t row = 0; row < 10; ++row)
            document.paint(0, column, row, blue);
    document.endEdit();
    MapClip clip;
    clip.columns = 2;
    clip.rows = 2;
    clip.names = {"teif\\tiles\\0_0.bmp", "teif\\tiles\\half.bmp"};
    // Column by column: (0,0), (0,1), (1,0), (1,1).
    clip.cells[0] = {1, 1, 1, 0};
    clip.cells[1] = {0, 0, 0, 0};
    clip.cells[2] = {2, 0, 0, 2};
    ASSERT_TRUE(window->tools().holdStamp(clip).empty());

    // What each stamp cell shows, left half and right half.
    const Colour redOverBlue = halfOver(kBlue, kRed);
    const Colour expected[2][2][2] = {
        // column 0: row 0, row 1
        {{redOverBlue, halfOver(redOverBlue, kGreen)}, {redOverBlue, redOverBlue}},
        // column 1
        {{redOverBlue, redOverBlue}, {kBlue, halfOver(kBlue, kGreen)}},
    };
    const auto expectColour = [](const QColor& shown, const Colour& wanted, const std::string& what) {
        const int channels[3] = {shown.red(), shown.green(), shown.blue()};
        for (int c = 0; c < 3; ++c)
            EXPECT_LE(std::abs(channels[c] - wanted[c]), 2.0)
                << what << ": shown " << shown.red() << "," << shown.green() << ","
                << shown.blue() << ", wanted " << wanted[0] << "," << wanted[1] << ","
                << wanted[2];
    };

    // The map's bottom-left corner on the view's at every zoom.
    const struct {
        int level;
        std::int32_t column, row; // the stamp's top-left cell
    } cases[] = {{0, 3, 4}, {1, 2, 7}, {-1, 5, 2}, {0, 14, 9} /* three cells off the map */};
    for (const auto& c : cases) {
        const std::string where = "zoom " + std::to_string(c.level) + " at " +
                                  std::to_string(c.column) + "," + std::to_string(c.row);
        SCOPED_TRACE(where);
        view->setZoomLevel(c.level);
        mapState().cameraX = 0;
        mapState().cameraY = 0;
        const double scale = std::pow(2.0, c.level);
        // Client position of world point (x, y) (y up from the map's bottom).
        const auto client = [&](double x, double y) {
            return std::array<double, 2>{x * scale, 480 - y * scale};
        };
        const auto cellPoint = [&](std::int32_t column, std::int32_t row, double across) {
            return client(column * 32 + across, (10 - 1 - row) * 32 + 16);
        };
        const auto pointer = cellPoint(c.column, c.row, 16);
        QTest::mouseMove(view->window(), QPoint(int(pointer[0]), int(pointer[1])));
        const QImage shown = frame();
        for (int column = 0; column < 2; ++column)
            for (int row = 0; row < 2; ++row) {
                const std::int32_t mapColumn = c.column + column;
                const std::int32_t mapRow = c.row + row;
                for (int half = 0; half < 2; ++half) {
                    const auto at = cellPoint(mapColumn, mapRow, half == 0 ? 8 : 24);
                    if (at[0] >= 640 || at[1] < 0 || at[1] >= 480)
                        continue; // not in view
                    const bool onMap = mapColumn < 15 && mapRow < 10;
                    expectColour(pixelAt(shown, at[0], at[1]),
                                 onMap ? expected[column][row][half] : kBlack,
                                 "stamp cell " + std::to_string(column) + "," +
                                     std::to_string(row) + (half == 0 ? " left" : " right"));
                }
            }
        // Beside the stamp the map as it is.
        const auto beside = cellPoint(c.column - 1, c.row, 16);
        expectColour(pixelAt(shown, beside[0], beside[1]), kBlue, "the cell left of the stamp");
        view->mouseLeave();
    }
}
