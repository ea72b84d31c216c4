// image_handler: opens one bitmap or .teif image, cuts frames out of it and
// saves it as a .teif image. Works in the current directory.
#include <QApplication>

#include "handler_window.h"
#include "image_handler_menu.h"
#include "single_file_program.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    prepareHandlerApplication();
    HandlerWindow window(EditorPane::Mode::singleFile, image_handler_resources::kSingleFileMenu);
    SingleFileProgram program(window);
    window.show();
    reportViewProblems(window);
    window.runLoop();
    return 0;
}
