// Prints a fingerprint of the pixels an X window shows, for the end-to-end
// scripts to wait on a visible effect (a drawn rectangle, a new list entry):
//   window_pixels WINDOW [X Y WIDTH HEIGHT]
// WINDOW is an X window id (decimal, as xdotool gives it); the rectangle is in
// the window's pixels (the whole window without one). Prints the rectangle's
// size and a 64-bit FNV-1a hash of its RGB values; exits 1 when the window
// cannot be read.

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    if (argc != 2 && argc != 6) {
        std::fprintf(stderr, "usage: window_pixels WINDOW [X Y WIDTH HEIGHT]\n");
        return 2;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        std::fprintf(stderr, "window_pixels: no screen\n");
        return 1;
    }
    const auto window = WId(std::strtoull(argv[1], nullptr, 10));
    const QImage image =
        (argc == 6 ? screen->grabWindow(window, std::atoi(argv[2]), std::atoi(argv[3]),
                                        std::atoi(argv[4]), std::atoi(argv[5]))
                   : screen->grabWindow(window))
            .toImage()
            .convertToFormat(QImage::Format_RGB888);
    if (image.isNull()) {
        std::fprintf(stderr, "window_pixels: window %s cannot be read\n", argv[1]);
        return 1;
    }
    std::uint64_t hash = 14695981039346656037ull;
    for (int y = 0; y < image.height(); ++y) {
        const uchar* row = image.constScanLine(y);
        for (int i = 0; i < image.width() * 3; ++i)
            hash = (hash ^ row[i]) * 1099511628211ull;
    }
    std::printf("%dx%d %016llx\n", image.width(), image.height(),
                static_cast<unsigned long long>(hash));
    return 0;
}
