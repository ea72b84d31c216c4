// folder_image_handler: edits the id, flag, parameters and frame size of
// every image of one image folder and writes them back as .teif images.
// Works in the current directory.
#include <QApplication>

#include <cstdlib>

#include "folder_program.h"
#include "handler_window.h"
#include "image_handler_menu.h"

int main(int argc, char** argv) {
    // The view is redrawn about sixty times a second. With the software
    // rasteriser (no GPU), handing each frame to worker threads costs more
    // than it saves on a view this size: one thread draws the idle window
    // with about a quarter less CPU. Ignored by hardware drivers; a value
    // set by the user wins.
    ::setenv("LP_NUM_THREADS", "1", 0);
    QApplication application(argc, argv);
    prepareHandlerApplication();
    HandlerWindow window(EditorPane::Mode::folder, image_handler_resources::kFolderMenu);
    FolderProgram program(window);
    window.show();
    reportViewProblems(window);
    window.runLoop();
    return 0;
}
