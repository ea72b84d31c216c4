// Saves the whole X screen as a PNG, optionally cut to width x height from the
// top-left corner: grab_screen <file.png> [width height]. Used by
// screenshot.sh (no image tools needed beyond Qt).

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: grab_screen <file.png> [width height]\n");
        return 2;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        std::fprintf(stderr, "grab_screen: no screen\n");
        return 1;
    }
    QPixmap picture = screen->grabWindow(0);
    if (argc == 4)
        picture = picture.copy(0, 0, std::atoi(argv[2]), std::atoi(argv[3]));
    if (!picture.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "grab_screen: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
