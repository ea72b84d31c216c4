// The window programs' command lines answered without a display: each row a
// program, its arguments, the exit code and what it says. With no display
// at all, a usage mistake must be answered before Qt would need one (Qt
// ends the program with its own text and exit code 134 otherwise).

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "test_support.h"
#include "tolm_runner.h"

namespace {

TEST(WindowProgramCommandLine, MistakesAreAnsweredWithoutADisplay) {
    struct Case {
        const char* program;
        std::vector<std::string> arguments;
        int exitCode;
        std::string message; // the whole of standard error, or the start of standard output
    };
    const Case cases[] = {
        {TOLM_MAP_EDITOR,
         {"--bogus"},
         2,
         "map_editor: Unknown option 'bogus'. (see map_editor --help)\n"},
        {TOLM_MAP_EDITOR,
         {"--root", "/nonexistent"},
         2,
         "map_editor: --root /nonexistent: not a folder (see map_editor --help)\n"},
        {TOLM_MAP_EDITOR,
         {"a.temf", "b.temf"},
         2,
         "map_editor: one MAP at most (see map_editor --help)\n"},
        {TOLM_MAP_EDITOR,
         {"--root"},
         2,
         "map_editor: Missing value after '--root'. (see map_editor --help)\n"},
        {TOLM_MAP_EDITOR, {"--help"}, 0, "Usage: map_editor [--root DIR] [MAP]"},
        {TOLM_IMAGE_HANDLER,
         {"--bogus"},
         2,
         "image_handler: Unknown option 'bogus'. (see image_handler --help)\n"},
        {TOLM_IMAGE_HANDLER,
         {"a.bmp", "b.bmp"},
         2,
         "image_handler: one IMAGE at most (see image_handler --help)\n"},
        {TOLM_FOLDER_IMAGE_HANDLER,
         {"--root", "/nonexistent"},
         2,
         "folder_image_handler: --root /nonexistent: not a folder (see folder_image_handler "
         "--help)\n"},
        {TOLM_FOLDER_IMAGE_HANDLER,
         {"-reverse", "--root=/nonexistent"},
         2,
         "folder_image_handler: --root /nonexistent: not a folder (see folder_image_handler "
         "--help)\n"},
    };
    TempStartDirectory folder;
    for (const Case& c : cases) {
        std::string name = c.program;
        name = name.substr(name.rfind('/') + 1);
        SCOPED_TRACE(name + " " + ::testing::PrintToString(c.arguments));
        const RunResult result = runProgram(c.program, c.arguments, folder.path().string(),
                                            {{"DISPLAY", ""},
                                             {"WAYLAND_DISPLAY", ""},
                                             {"QT_QPA_PLATFORM", "xcb"},
                                             {"XDG_CONFIG_HOME", folder.file("config")}});
        EXPECT_EQ(result.exitCode, c.exitCode) << describe(result);
        if (c.exitCode == 0) {
            EXPECT_EQ(result.out.rfind(c.message, 0), 0u) << describe(result);
            EXPECT_EQ(result.err, "");
        } else {
            EXPECT_EQ(result.err, c.message) << describe(result);
            EXPECT_EQ(result.out, "");
        }
    }
}

} // namespace
