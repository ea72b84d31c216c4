// folder_image_handler: edits the id, flag, parameters and frame size of
// every image of one image folder and writes them back as .teif images.
// Works in the current directory.
#include <QApplication>

#include "folder_program.h"
#include "handler_window.h"
#include "image_handler_menu.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    prepareHandlerApplication();
    HandlerWindow window(EditorPane::Mode::folder, image_handler_resources::kFolderMenu);
    FolderProgram program(window);
    window.show();
    reportViewProblems(window);
    window.runLoop();
    return 0;
}
