// image_handler: opens one bitmap or .teif image, cuts frames out of it and
// saves it as a .teif image. Works in the current directory.
#include <QApplication>

#include <cstdlib>

#include "handler_window.h"
#include "image_handler_menu.h"
#include "single_file_program.h"

int main(int argc, char** argv) {
    // The view is redrawn about sixty times a second. With the software
    // rasteriser (no GPU), handing each frame to worker threads costs more
    // than it saves on a view this size: one thread draws the idle window
    // with about a quarter less CPU. Ignored by hardware drivers; a value
    // set by the user wins.
    ::setenv("LP_NUM_THREADS", "1", 0);
    QApplication application(argc, argv);
    prepareHandlerApplication();
    HandlerWindow window(EditorPane::Mode::singleFile, image_handler_resources::kSingleFileMenu);
    SingleFileProgram program(window);
    window.show();
    reportViewProblems(window);
    window.runLoop();
    return 0;
}
