// What following the map's image files costs, and how soon a file another
// program replaced shows (Release, under a display):
//   xvfb-run -a -s "-screen 0 1280x1024x24" build-release/bench/map_editor/live_images_bench
//
// A 32 x 32 map whose 1,024 cells each show an image of its own (1,024
// bitmaps of one folder). Start-up: the map loaded and drawn once, with the
// files watched (as the editor does) and without (the watch's part timed on
// its own); memory: the process's resident size before and after watching
// the 1,024 files (the kernel's inotify watches are not in it: about 1 KB
// each, see the report). Reload: a bitmap of a painted cell replaced by a
// rename, timed until the map view's pixels show its new colour (the watch's
// settle time included); the median of 20.

#include <unistd.h>

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "foundation/content_root.h"
#include "foundation_gui/gl_view_window.h"
#include "map_editor_lib/editor.h"
#include "map_editor_lib/main_window.h"
#include "map_editor_lib/map_view.h"
#include "script/script.h"
#include "test_support.h"
#include "tilemap/tile_map.h"
#include "tilemap_gui/live_images.h"

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

namespace {

constexpr int kImages = 1024;
constexpr int kSide = 32;

double msSince(Steady::time_point start) {
    return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

long residentKb() {
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

Rgb colourOf(int i) {
    return {std::uint8_t(i * 7 % 256), std::uint8_t(i * 13 % 256), std::uint8_t(100 + i % 100)};
}

std::string imageName(int i) {
    return "teif\\bench\\tile" + std::to_string(i) + ".bmp";
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    TempStartDirectory start;
    fs::create_directories(start.path() / "temf");
    for (int i = 0; i < kImages; ++i)
        writeSolidBitmap(start.file("teif/bench/tile" + std::to_string(i) + ".bmp"), 32, 32,
                         colourOf(i));
    {
        TileMap map;
        map.create(kSide, kSide);
        for (int i = 0; i < kImages; ++i) {
            if (!map.selectBrushImage(start.root(), imageName(i).c_str(), 0, kMapEditorLoading))
                return 1;
            map.paintTile(i % kSide, i / kSide);
        }
        if (!map.save(start.root(), "bench.temf"))
            return 1;
        map.unload();
    }

    TileMap edited;
    TileMap palette;
    auto script = std::make_unique<Script>();
    MainWindow* window = startEditor(edited, palette, *script, start.root());
    window->setSettingsFile(QString::fromStdString(start.file("settings.ini")));
    window->mapView()->container()->setFixedSize(640, 480);
    while (!window->mapView()->window()->isExposed())
        QApplication::processEvents();
    LiveImages& live = window->liveImages();

    // Start-up with the watch: load, first pass (which watches the files).
    std::vector<double> withWatch;
    std::vector<double> watchAlone;
    std::vector<double> unwatch;
    for (int round = 0; round < 5; ++round) {
        live.watch().clear();
        edited.unload();
        editorPass(*window); // the emptied map: nothing watched
        const Steady::time_point loading = Steady::now();
        window->openMap("bench.temf");
        editorPass(*window);
        withWatch.push_back(msSince(loading));
        if (live.watched().size() != std::size_t(kImages)) {
            std::fprintf(stderr, "watched %zu files, not %d\n", live.watched().size(), kImages);
            return 1;
        }
        const std::vector<std::string> paths = live.watched();
        Steady::time_point at = Steady::now();
        live.watch().clear();
        unwatch.push_back(msSince(at));
        at = Steady::now();
        live.watch().watch(paths);
        watchAlone.push_back(msSince(at));
    }
    const std::vector<std::string> paths = live.watched();
    live.watch().clear();
    QApplication::processEvents();
    const long before = residentKb();
    live.watch().watch(paths);
    QApplication::processEvents();
    const long after = residentKb();

    std::printf("start-up (load + first pass, 1,024 images), median of 5: %.1f ms with the "
                "watch, of which watching %.2f ms (so %.1f ms without)\n",
                median(withWatch), median(watchAlone), median(withWatch) - median(watchAlone));
    std::printf("unwatching the 1,024 files: %.2f ms\n", median(unwatch));
    std::printf("resident memory: %ld KB before watching, %ld KB after (+%ld KB)\n", before,
                after, after - before);

    // Rename to pixels: cell (0, 0) shows tile0.
    window->mapView()->window()->setKeepLastFrame(true);
    const std::string file = start.file("teif/bench/tile0.bmp");
    std::vector<double> shown;
    for (int i = 0; i < 20; ++i) {
        const Rgb colour{std::uint8_t(20 + i * 10), 0, std::uint8_t(250 - i * 10)};
        writeBytes(file + ".new",
                   bitmapBytes(32, 32, [colour](std::uint32_t, std::uint32_t) { return colour; }));
        const Steady::time_point renamed = Steady::now();
        fs::rename(file + ".new", file);
        const QColor wanted(colour.r, colour.g, colour.b);
        const double ratio = window->mapView()->window()->devicePixelRatio();
        for (;;) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            editorPass(*window);
            if (window->mapView()->window()->lastFrame().pixelColor(int(16 * ratio),
                                                                    int(16 * ratio)) == wanted)
                break;
            if (msSince(renamed) > 10000) {
                std::fprintf(stderr, "the new colour never showed\n");
                return 1;
            }
        }
        shown.push_back(msSince(renamed));
    }
    std::printf("rename to new pixels in the map view: median %.1f ms of 20 (min %.1f, max "
                "%.1f; the watch waits %d ms for quiet)\n",
                median(shown), *std::min_element(shown.begin(), shown.end()),
                *std::max_element(shown.begin(), shown.end()), FileWatch::kSettleMs);
    teardownEditor(window);
    return 0;
}
