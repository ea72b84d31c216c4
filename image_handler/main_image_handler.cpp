// image_handler: opens one bitmap or .teif image, cuts frames out of it and
// saves it as a .teif image. Works in its content root (see program_start.h).
#include <QApplication>

#include "foundation_gui/program_start.h"
#include "image_handler_gui/handler_recovery.h"
#include "image_handler_gui/handler_window.h"
#include "image_handler_gui/single_file_program.h"
#include "resources/image_handler_menu.h"

namespace {

const ProgramCommandLine kCommandLine{
    "image_handler", "Cuts animation frames out of one image file and saves it as a .teif image.",
    "IMAGE", "A .bmp or .teif file to open as File, Load Image does.", "teif"};

} // namespace

int main(int argc, char** argv) {
    ProgramArguments arguments;
    if (const auto answered = answerWithoutWindow(argc, argv, kCommandLine, &arguments))
        return *answered;
    prepareHandlerProcess();
    QApplication application(argc, argv);
    prepareHandlerApplication();
    const ProgramStart start = startProgram(kCommandLine, arguments);
    if (start.exitNow)
        return start.exitCode;
    HandlerWindow window(EditorPane::Mode::singleFile, image_handler_resources::kSingleFileMenu);
    SingleFileProgram program(window, start.root);
    window.keepRecovery(start.root, kImageHandlerProgram);
    window.show();
    reportViewProblems(window);
    // Restored work is what the person asked for: the image named on the
    // command line is then not opened over it.
    const bool restored = window.offerRecovery();
    if (!restored && !start.file.empty())
        program.loadImageFile(start.file.string());
    window.runLoop();
    return 0;
}
