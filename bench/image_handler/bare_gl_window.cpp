// The floor of the image handlers' memory: a main window of the same size
// with a menu bar and one GL view beside an empty pane, cleared once and
// then left idle. Whatever a handler holds above this program's resident
// memory is its own. Used by memory.sh.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QWidget>

#include <GL/gl.h>

#include <cstdlib>

#include "foundation_gui/gl_view_window.h"
#include "foundation_gui/main_loop.h"

int main(int argc, char** argv) {
    ::setenv("LP_NUM_THREADS", "1", 0); // as the handlers run
    QApplication application(argc, argv);
    QMainWindow window;
    window.setWindowTitle("Bare GL Window");
    window.menuBar()->addMenu("&File");
    auto* client = new QWidget(&window);
    window.setCentralWidget(client);
    auto* view = new GlViewWindow(1);
    view->setTitle("ViewWindowClass");
    QWidget* container = view->createContainer(client);
    window.resize(320 + 640, 480 + window.menuBar()->sizeHint().height());
    container->setGeometry(319, 0, 640, 480);
    window.show();

    bool running = true;
    QObject::connect(&application, &QApplication::lastWindowClosed, [&] { running = false; });
    PassScheduler scheduler([view] { return std::vector<GlViewWindow*>{view}; });
    scheduler.run(running, [view] {
        view->passDrawn();
        if (!view->isExposed() || !view->makeCurrent())
            return;
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        view->swapBuffers();
    });
    return 0;
}
