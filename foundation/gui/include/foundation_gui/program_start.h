#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "foundation/content_root.h"

// The GUI programs' command line and content root:
//
//   PROGRAM [--root DIR] [FILE]     --help     --version
//
// The content root (the start directory every file is found from) is --root
// when given; else the root a FILE inside a content root's temf/, teif/ or
// tesf/ folder lies in; else the current directory. When none of these was
// named and the current directory holds no temf/, teif/ or tesf/ folder (a
// start from the desktop's menu, in the home folder), the program asks for
// the content folder, starting at the one chosen last time (cancelled: the
// current directory, as before). The root is handed back as the program's
// ContentRoot and becomes the current directory (so the file dialogs open
// there).

struct ProgramCommandLine {
    const char* program;     // "map_editor"
    const char* summary;     // one sentence for --help
    const char* fileName;    // "MAP"
    const char* fileSummary; // what FILE is and does
    const char* folder;      // where a bare FILE name is looked for: "temf", "teif"
};

struct ProgramStart {
    // Set when the program should end at once with exitCode (a usage error,
    // or a root that cannot be the start directory).
    bool exitNow = false;
    int exitCode = 0;
    // The FILE argument as a path (absolute, or below the root), or empty.
    std::filesystem::path file;
    // The content root every file of the program is found from.
    ContentRoot root;
};

// The command line as given: its bytes, so that any file name works.
struct ProgramArguments {
    std::optional<std::string> root; // --root DIR
    std::string file;                // FILE, or empty
};

// Before the QApplication exists (no display needed): reads the command
// line. --help and --version are answered on standard output (0); a mistake
// on standard error with the usage hint (2): an unknown option, --root
// without a value or naming no folder, more than one FILE. Qt's own options
// (-platform NAME, -reverse, -style NAME, ...) are left to the application.
// Otherwise nothing, and arguments (when given) holds what was named.
std::optional<int> answerWithoutWindow(int argc, char** argv, const ProgramCommandLine& line,
                                       ProgramArguments* arguments = nullptr);

// With the QApplication made: finds or asks for the content root, hands it
// back and makes it the current directory.
ProgramStart startProgram(const ProgramCommandLine& line, const ProgramArguments& arguments);

// The rules behind startProgram, without windows or process state.

// True when directory holds a temf, teif or tesf folder.
bool holdsContent(const std::filesystem::path& directory);
// The content root a file lies in: the folder above the nearest temf, teif
// or tesf folder on its (absolute, normalised) path; nothing when there is none.
std::optional<std::filesystem::path> contentRootOf(const std::filesystem::path& file);
// A FILE argument as a path: as given when absolute; else the first of
// current/argument, root/argument that exists; else, for a bare name,
// root/folder/argument (a bare map name is found in temf, a folder's name in
// teif); else the first of current/argument, root/argument whose folder
// exists (current/argument when neither).
std::filesystem::path argumentPath(const std::string& argument,
                                   const std::filesystem::path& current,
                                   const std::filesystem::path& root, const char* folder);
// The name path has directly inside root/folder ("demo.temf" for
// ROOT/temf/demo.temf; links followed on both sides); empty when it lies
// anywhere else.
std::string nameInContentFolder(const std::filesystem::path& path,
                                const std::filesystem::path& root, const char* folder);

// The content-folder question: a folder chooser starting at start (or the
// home folder). Returns the folder chosen, or empty when cancelled.
std::string askContentRoot(const std::string& start);
// The folder chosen last (shared by the programs through their settings), or empty.
std::string rememberedContentRoot();
void rememberContentRoot(const std::string& directory);
