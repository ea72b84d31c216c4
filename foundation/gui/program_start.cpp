/*
 * Turns the command line into the program's start. answerWithoutWindow reads the words and answers
 * help, version and usage mistakes on the console, returning an exit code, or it passes the root
 * and file on. startProgram then settles the content root in this order: from --root, from the
 * folder a given file lies under, from the current folder, or by asking with a folder dialog whose
 * answer QSettings remembers. It then enters that root with chdir and resolves the file argument
 * against it. The other functions find and name files in the root's temf, teif and tesf folders.
 */
#include "foundation_gui/program_start.h"

#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QIcon>
#include <QSettings>
#include <QStringList>

#include <unistd.h>

#include <cstdio>
#include <span>
#include <system_error>
#include <vector>

#include "foundation/utilities.h"
#include "tolm_version/version.h"

namespace fs = std::filesystem;

namespace {

// rememberedContentRoot and rememberContentRoot both open QSettings with this organisation,
// application and key, so a root written by one is the root the other reads back.
constexpr char kSettingsOrganisation[] = "tolm";
constexpr char kSettingsApplication[] = "toolset";
constexpr char kRootKey[] = "contentRoot";

// Goes through the local 8-bit encoding, so the console gets the text in the locale's encoding
// rather than as raw UTF-16.
void printLine(std::FILE* stream, const QString& text) {
    std::fprintf(stream, "%s\n", text.toLocal8Bit().constData());
}

// Falls back to "." when the current folder cannot be read (for instance when it has been
// removed), so callers always get a usable path.
fs::path currentDirectory() {
    std::error_code error;
    fs::path current = fs::current_path(error);
    return error ? fs::path(".") : current;
}

// Compares one path component only; contentRootOf passes the filename() of each ancestor folder in
// turn.
bool isFolderName(const fs::path& name) {
    return name == "temf" || name == "teif" || name == "tesf";
}

} // namespace

namespace {

// Qt's own options, which the application takes out of the command line:
// those followed by a value, and those without one. Either may be written
// with one dash or two.
constexpr const char* kQtOptionsWithValue[] = {"platform",
                                               "platformpluginpath",
                                               "platformtheme",
                                               "plugin",
                                               "session",
                                               "qwindowgeometry",
                                               "geometry",
                                               "qwindowtitle",
                                               "title",
                                               "qwindowicon",
                                               "icon",
                                               "display",
                                               "name",
                                               "style",
                                               "stylesheet",
                                               "visual",
                                               "im",
                                               "dialogs",
                                               "fontengine"};
// Given as "-sync=1", one of these counts as an unknown option, because the test at the end of
// readCommandLine also rejects a value here.
constexpr const char* kQtOptionsAlone[] = {"reverse", "testability", "widgetcount",
                                           "nograb",  "dograb",      "sync"};

// Linear search by whole-string equality, so "plat" does not match "platform".
bool among(const std::string& word, std::span<const char* const> words) {
    for (const char* candidate : words)
        if (word == candidate)
            return true;
    return false;
}

// What the command line asks for, read word by word.
struct ReadCommandLine {
    // Set by -h or --help; answerWithoutWindow checks it before version and before mistakes.
    bool help = false;
    bool version = false;
    ProgramArguments arguments;
    // Every word that is not an option, in order; answerWithoutWindow rejects more than one.
    std::vector<std::string> files;
    // The first mistake found; it stops the reading, so only that one is reported.
    std::string mistake; // empty: none
};

// Reads argv from index 1 on. For example, "--root=/data x.temf" gives name "root" and value
// "/data", which sets arguments.root, and "x.temf" goes to files.
ReadCommandLine readCommandLine(int argc, char** argv) {
    ReadCommandLine read;
    bool optionsEnd = false;
    for (int i = 1; i < argc && read.mistake.empty(); ++i) {
        const std::string word = argv[i];
        // An empty word, a lone "-" and every word after "--" are taken as files.
        if (optionsEnd || word.size() < 2 || word[0] != '-') {
            read.files.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnd = true;
            continue;
        }
        // "--name", "-name" (the long options may be written with one dash)
        // and "--name=value".
        std::string name = word.substr(word[1] == '-' ? 2 : 1);
        // Holds a value only when the word has "="; a value in the following word is taken only
        // for --root and for Qt's options.
        std::optional<std::string> value;
        if (const std::size_t equals = name.find('='); equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.erase(equals);
        }
        // "-h=1" is not help: with a value it falls through every branch to "Unknown option 'h'".
        if ((name == "h" || name == "help") && !value) {
            read.help = true;
        } else if ((name == "v" || name == "version") && !value) {
            read.version = true;
        } else if (name == "root") {
            // The next word is taken as the value even if it starts with a dash; when --root is
            // the last word, the mistake is set.
            if (!value && i + 1 < argc)
                value = argv[++i];
            if (!value)
                read.mistake = "Missing value after '" + word + "'.";
            else
                read.arguments.root = *value;
        } else if (among(name, kQtOptionsWithValue)) {
            // Without "=", the next word is skipped as Qt's value; when the option is the last
            // word, i passes argc and the loop ends.
            if (!value)
                ++i; // the value is Qt's too
        } else if (!among(name, kQtOptionsAlone) || value) {
            read.mistake = "Unknown option '" + name + "'.";
        }
    }
    return read;
}

} // namespace

// Returns 0 after help or version, 2 after a usage mistake, and nullopt when the program should go
// on. arguments may be null, and it is written only in that last case. Help is answered before
// mistakes: "--help --bogus" prints help and returns 0. "--bogus --help" returns 2, because the
// reading stops at the mistake.
std::optional<int> answerWithoutWindow(int argc, char** argv, const ProgramCommandLine& line,
                                       ProgramArguments* arguments) {
    const ReadCommandLine read = readCommandLine(argc, argv);
    if (read.help) {
        printLine(stdout,
                  QString("Usage: %1 [--root DIR] [%2]\n%3\n\n"
                          "  %2  %4\n"
                          "  --root DIR  The content root (the folder holding temf, teif and "
                          "tesf).\n"
                          "              Default: the root %2 lies in, else the current folder;\n"
                          "              when neither holds content, the program asks for it.\n"
                          "  -h, --help     Show this help and exit.\n"
                          "  -v, --version  Show the version and exit.")
                      .arg(line.program, line.fileName, line.summary, line.fileSummary));
        return 0;
    }
    if (read.version) {
        printLine(stdout,
                  QString("%1 %2").arg(line.program, QString::fromStdString(toolsetVersionText())));
        return 0;
    }
    // Every mistake is answered here, before a display is needed.
    auto usage = [&](const std::string& text) {
        std::fprintf(stderr, "%s: %s (see %s --help)\n", line.program, text.c_str(), line.program);
        return 2;
    };
    if (!read.mistake.empty())
        return usage(read.mistake);
    // "a.temf b.temf" ends here with exit code 2.
    if (read.files.size() > 1)
        return usage(std::string("one ") + line.fileName + " at most");
    std::error_code error;
    // is_directory with an error_code does not throw; a path it cannot examine counts as not a
    // folder.
    if (read.arguments.root && !fs::is_directory(*read.arguments.root, error))
        return usage("--root " + *read.arguments.root + ": not a folder");
    if (arguments != nullptr) {
        *arguments = read.arguments;
        // An empty file string means no file was given.
        arguments->file = read.files.empty() ? std::string() : read.files.front();
    }
    return std::nullopt;
}

// One of the three folders is enough; a folder that cannot be examined counts as absent.
bool holdsContent(const fs::path& directory) {
    std::error_code error;
    for (const char* folder : {"temf", "teif", "tesf"})
        if (fs::is_directory(directory / folder, error))
            return true;
    return false;
}

// Walks up from the file's parent and returns the folder above the nearest temf, teif or tesf. For
// example, "/c/work/temf/maps/a.temf" tries "maps" and then "temf", and returns "/c/work". The
// loop stops at the filesystem root, which has no relative part. The file's own name is never
// tested.
std::optional<fs::path> contentRootOf(const fs::path& file) {
    std::error_code error;
    // Normalised first, so ".." parts are gone before the walk and cannot be mistaken for folder
    // names.
    const fs::path path = fs::absolute(file, error).lexically_normal();
    if (error)
        return std::nullopt;
    for (fs::path folder = path.parent_path(); folder.has_relative_path();
         folder = folder.parent_path())
        if (isFolderName(folder.filename()))
            return folder.parent_path();
    return std::nullopt;
}

// Resolves a file argument. An absolute path is kept. Otherwise the first of current and root
// under which the path exists is used. A bare name that exists nowhere goes into root's own
// folder: "new.temf" with folder "temf" gives root/temf/new.temf.
fs::path argumentPath(const std::string& argument, const fs::path& current, const fs::path& root,
                      const char* folder) {
    const fs::path given(argument);
    if (given.is_absolute())
        return given.lexically_normal();
    std::error_code error;
    for (const fs::path& base : {current, root})
        if (fs::exists(base / given, error))
            return (base / given).lexically_normal();
    if (!given.has_parent_path())
        return (root / folder / given).lexically_normal();
    // A name with a folder part ("temf/new.temf") keeps it: from where that
    // folder is.
    for (const fs::path& base : {current, root})
        if (fs::is_directory((base / given).parent_path(), error))
            return (base / given).lexically_normal();
    // When no base has the folder part either, the path is taken from the current folder.
    return (current / given).lexically_normal();
}

// Returns the bare name only when the path's parent folder is root/folder. Both sides go through
// weakly_canonical, so links and ".." resolve alike; a relative path is taken from the current
// folder. Any other path gives an empty string.
std::string nameInContentFolder(const fs::path& path, const fs::path& root, const char* folder) {
    fs::path normal = path.lexically_normal();
    if (!normal.has_filename())
        normal = normal.parent_path(); // "teif/terrain/"
    const fs::path name = normal.filename();
    if (name.empty() || name == "." || name == "..")
        return {};
    std::error_code error;
    const fs::path holder = fs::weakly_canonical(normal.parent_path(), error);
    if (error)
        return {};
    const fs::path expected = fs::weakly_canonical(root / folder, error);
    if (error || holder != expected)
        return {};
    return name.string();
}

// Returns an empty string when the dialog is cancelled. An empty start opens at the home folder.
// Qt's own dialog is used, with no parent window.
std::string askContentRoot(const std::string& start) {
    QFileDialog dialog(nullptr,
                       "Choose the content folder (the folder holding temf, teif and tesf)");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setDirectory(start.empty() ? QDir::homePath() : QString::fromStdString(start));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    // Converted through the local 8-bit encoding, the same encoding rememberContentRoot uses to
    // store the path.
    return dialog.selectedFiles().first().toLocal8Bit().toStdString();
}

// An empty string when nothing has been stored yet.
std::string rememberedContentRoot() {
    const QSettings settings(kSettingsOrganisation, kSettingsApplication);
    return settings.value(kRootKey).toString().toLocal8Bit().toStdString();
}

void rememberContentRoot(const std::string& directory) {
    QSettings settings(kSettingsOrganisation, kSettingsApplication);
    settings.setValue(kRootKey, QString::fromLocal8Bit(directory.c_str()));
}

// Exit code 2 when --root is not a folder. Exit code 1 when the settled root cannot be turned into
// a ContentRoot or entered. Otherwise it returns the root and the resolved file.
ProgramStart startProgram(const ProgramCommandLine& line, const ProgramArguments& arguments) {
    ProgramStart start;
    // The desktop entry and icon the installed programs come with.
    QGuiApplication::setDesktopFileName(QString("tolm-%1").arg(line.program));
    QGuiApplication::setWindowIcon(QIcon::fromTheme("tolm"));
    const std::string& argument = arguments.file;

    const fs::path current = currentDirectory();
    std::error_code error;
    fs::path root;
    if (arguments.root) {
        // Made absolute before the check, so the root stays valid after the chdir below.
        root = fs::absolute(*arguments.root, error);
        if (error || !fs::is_directory(root, error)) {
            printLine(stderr, QString("%1: --root %2: not a folder (see %1 --help)")
                                  .arg(line.program, QString::fromLocal8Bit(*arguments.root)));
            start.exitNow = true;
            start.exitCode = 2;
            return start;
        }
    } else if (const auto found =
                   argument.empty() ? std::nullopt : contentRootOf(current / argument)) {
        root = *found;
    } else {
        // The current folder is used when it holds content. Otherwise the person is asked; if they
        // cancel, the current folder remains the root and nothing is remembered.
        root = current;
        if (!holdsContent(root)) {
            // Started away from any content (from the desktop's menu):
            // ask, starting where the person chose last time.
            const std::string chosen = askContentRoot(rememberedContentRoot());
            if (!chosen.empty()) {
                root = chosen;
                rememberContentRoot(chosen);
            }
        }
    }
    root = root.lexically_normal();
    std::string text = root.string();
    // Trailing slashes are dropped except for "/" itself: "/c/work/" becomes "/c/work".
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    start.root = ContentRoot(text.c_str());
    // After the chdir, relative paths elsewhere in the program are taken from the root.
    if (start.root.empty() || ::chdir(text.c_str()) != 0) {
        printLine(stderr, QString("%1: %2: the content root cannot be used (its path is too long "
                                  "or it cannot be entered)")
                              .arg(line.program, QString::fromLocal8Bit(text.c_str())));
        start.exitNow = true;
        start.exitCode = 1;
        return start;
    }
    if (!argument.empty())
        start.file = argumentPath(argument, current, root, line.folder);
    return start;
}
