// folder_image_handler: edits the id, flag, parameters and frame size of
// every image of one image folder and writes them back as .teif images.
// Works in its content root (see program_start.h).
#include <QApplication>

#include <filesystem>

#include "foundation/utilities.h"
#include "foundation_gui/message_boxes.h"
#include "foundation_gui/program_start.h"
#include "image_handler_folder_gui/folder_program.h"
#include "image_handler_gui/handler_recovery.h"
#include "image_handler_gui/handler_window.h"
#include "resources/image_handler_menu.h"

namespace {

const ProgramCommandLine kCommandLine{
    "folder_image_handler",
    "Edits the id, flag, parameters and frame size of every image of one image folder.", "FOLDER",
    "An image folder to load as File, Load Dir does: a folder in the root's teif folder (or a "
    "file in one), or its bare name.",
    "teif"};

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
    HandlerWindow window(EditorPane::Mode::folder, image_handler_resources::kFolderMenu);
    FolderProgram program(window, start.root);
    window.keepRecovery(start.root, kFolderImageHandlerProgram);
    window.show();
    reportViewProblems(window);
    // Restored work is what the person asked for: the folder named on the
    // command line is then not loaded over it.
    const bool restored = window.offerRecovery();
    if (!restored && !start.file.empty()) {
        std::error_code error;
        const std::filesystem::path folder = std::filesystem::is_regular_file(start.file, error)
                                                 ? start.file.parent_path()
                                                 : start.file;
        const std::string name = nameInContentFolder(folder, start.root.directory(), "teif");
        if (!name.empty())
            program.loadFolder(name);
        else
            showErrorMessage(&window, QString("Could not read the image folder %1:\nit is not a "
                                              "folder of the content root's teif folder (%2/teif).")
                                          .arg(QString::fromStdString(start.file.string()),
                                               QString::fromLocal8Bit(start.root.directory())));
    }
    window.runLoop();
    return 0;
}
