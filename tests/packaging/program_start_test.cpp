// The window programs' start-up rules: where the content root is found, how a
// FILE argument is read, and the content-folder question with its memory.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "foundation_gui/program_start.h"
#include "wait_for.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// The argv of a command line (pointing into words).
std::vector<char*> argvOf(std::vector<std::string>& words) {
    // The pointers go into each string's buffer, so words must outlive argv and stay unchanged.
    // There is no terminating null, so argc is argv.size().
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    return argv;
}

// ROOT with temf/demo.temf, teif/terrain/0_0.bmp and an unrelated folder.
struct ContentTree {
    // directory is declared before root because root is initialized from it, and members
    // initialize in declaration order.
    TempStartDirectory directory;
    fs::path root = directory.path();
    ContentTree() {
        fs::create_directories(root / "temf");
        fs::create_directories(root / "teif" / "terrain");
        fs::create_directories(root / "other");
        writeText((root / "temf" / "demo.temf").string(), "map");
        writeText((root / "teif" / "terrain" / "0_0.bmp").string(), "image");
        // A second demo.temf outside any content folder, for the current-folder and
        // not-in-a-content-folder cases.
        writeText((root / "other" / "demo.temf").string(), "map");
    }
};

TEST(ProgramStart, ContentRootOfAFileIsAboveItsNearestContentFolder) {
    ContentTree tree;
    const fs::path& root = tree.root;
    struct Case {
        fs::path file;
        std::optional<fs::path> expected;
    };
    // The root is the parent of the nearest temf, teif or tesf folder above the path. The path
    // need not exist. ".." is resolved lexically first, so temf/../other has no root, and a
    // content folder alone gives no root.
    const Case cases[] = {
        {root / "temf" / "demo.temf", root},
        {root / "teif" / "terrain" / "0_0.bmp", root},
        {root / "teif" / "terrain", root},                         // a folder of images
        {root / "teif" / "terrain" / "", root},                    // with a trailing slash
        {root / "tesf" / "x.tesf", root},                          // need not exist
        {root / "other" / "demo.temf", std::nullopt},              // not in a content folder
        {root / "temf" / ".." / "other" / "a.temf", std::nullopt}, // ".." taken away first
        {root / "temf", std::nullopt}, // the folder itself is no file in it
    };
    for (const Case& c : cases)
        EXPECT_EQ(contentRootOf(c.file), c.expected) << c.file;

    // A relative path counts from the current directory.
    const fs::path before = fs::current_path();
    // The current directory is process-wide, so it is put back afterwards. EXPECT failures do not
    // stop the test before that.
    fs::current_path(root / "other");
    EXPECT_EQ(contentRootOf("../temf/demo.temf"), root);
    fs::current_path(before);
}

TEST(ProgramStart, HoldsContentWhenATemfTeifOrTesfFolderIsThere) {
    TempStartDirectory directory;
    const fs::path& root = directory.path();
    EXPECT_FALSE(holdsContent(root));
    // A plain file named temf does not count. Each of the three folders alone does.
    writeText((root / "temf").string(), "a file, not a folder");
    EXPECT_FALSE(holdsContent(root));
    fs::remove(root / "temf");
    for (const char* folder : {"tesf", "teif", "temf"}) {
        fs::create_directory(root / folder);
        EXPECT_TRUE(holdsContent(root)) << folder;
        fs::remove(root / folder);
    }
}

TEST(ProgramStart, ArgumentIsFoundFromTheCurrentFolderThenTheRootThenItsContentFolder) {
    ContentTree tree;
    const fs::path& root = tree.root;
    const fs::path elsewhere = root / "other";
    struct Case {
        std::string argument;
        fs::path expected;
    };
    // The lookup order is: absolute as given, then existing under the current folder, then
    // existing under the root, else inside the root's content folder. A missing path that already
    // starts with that folder's name is not nested in it again.
    const Case cases[] = {
        {(root / "temf" / "demo.temf").string(), root / "temf" / "demo.temf"}, // absolute
        {"demo.temf", elsewhere / "demo.temf"},          // exists in the current folder: that one
        {"temf/demo.temf", root / "temf" / "demo.temf"}, // below the root
        {"new.temf", root / "temf" / "new.temf"},        // nowhere: the root's content folder
        {"./temf/../temf/demo.temf", root / "temf" / "demo.temf"},
        // Nowhere, with its folder named: that folder, not temf/temf/.
        {"temf/new.temf", root / "temf" / "new.temf"},
        {"nowhere/new.temf", elsewhere / "nowhere" / "new.temf"}, // no such folder anywhere
    };
    for (const Case& c : cases)
        EXPECT_EQ(argumentPath(c.argument, elsewhere, root, "temf"), c.expected) << c.argument;
    // With the current folder being the root itself, a missing teif/nosuch still lands in
    // root/teif.
    EXPECT_EQ(argumentPath("teif/nosuch", root, root, "teif"), root / "teif" / "nosuch");
    EXPECT_EQ(argumentPath("temf/nosuch.temf", root, root, "temf"), root / "temf" / "nosuch.temf");
}

TEST(ProgramStart, NameInContentFolderOnlyForFilesDirectlyInIt) {
    ContentTree tree;
    const fs::path& root = tree.root;
    fs::create_directories(root / "temf" / "sub");
    fs::create_directory_symlink(root / "temf", root / "maps");
    struct Case {
        fs::path path;
        const char* folder;
        std::string expected;
    };
    // Only a direct entry of root/folder gives its bare name, and it need not exist. The link
    // "maps" counts as temf. Subfolders, the folder itself, a file inside a teif folder and "/"
    // all give "".
    const Case cases[] = {
        {root / "temf" / "demo.temf", "temf", "demo.temf"},
        {root / "temf" / "missing.temf", "temf", "missing.temf"}, // loading says why it fails
        {root / "maps" / "demo.temf", "temf", "demo.temf"},       // a link to the folder
        {root / "teif" / "terrain", "teif", "terrain"},
        {root / "teif" / "terrain" / "", "teif", "terrain"},
        {root / "other" / "demo.temf", "temf", ""},
        {root / "temf" / "sub" / "x.temf", "temf", ""},
        {root / "temf", "temf", ""},
        {root / "teif" / "terrain" / "0_0.bmp", "teif", ""}, // a file, not a folder of teif
        {fs::path("/"), "temf", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nameInContentFolder(c.path, root, c.folder), c.expected) << c.path;
}

TEST(ProgramStart, HelpAndVersionAreAnsweredBeforeAnyWindow) {
    const ProgramCommandLine line{"map_editor", "Edits maps.", "MAP", "A map.", "temf"};
    struct Case {
        std::vector<std::string> arguments;
        std::optional<int> answer;
    };
    // An exit code means answered (0 for help or version, 2 for a mistake). nullopt means go on to
    // the window. Qt's own options and anything after "--" pass through.
    const Case cases[] = {
        {{"--help"}, 0},
        {{"-h"}, 0},
        {{"--version"}, 0},
        {{"-v"}, 0},
        {{"--root", "/x", "a.temf", "--version"}, 0},
        {{}, std::nullopt},
        {{"a.temf"}, std::nullopt},
        {{"-reverse"}, std::nullopt}, // Qt's option, not -r -e -v ...
        {{"-platform", "offscreen"}, std::nullopt},
        {{"--style=fusion", "a.temf"}, std::nullopt},
        // Mistakes are answered here too, on standard error.
        {{"--bogus"}, 2},
        {{"--root"}, 2},
        {{"--root", "/nonexistent/x"}, 2},
        {{"a.temf", "b.temf"}, 2},
        {{"--", "-a.temf"}, std::nullopt},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words = {"map_editor"};
        words.insert(words.end(), c.arguments.begin(), c.arguments.end());
        std::vector<char*> argv = argvOf(words);
        testing::internal::CaptureStdout();
        const std::optional<int> answer = answerWithoutWindow(int(argv.size()), argv.data(), line);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(answer, c.answer) << words.size() << " " << words.back();
        // "map_editor " TOLM_PROJECT_VERSION is one literal made by joining string literals. A
        // mistake writes nothing to standard output.
        if (answer == 0)
            EXPECT_TRUE(out.rfind("Usage: map_editor [--root DIR] [MAP]", 0) == 0 ||
                        out.rfind("map_editor " TOLM_PROJECT_VERSION, 0) == 0)
                << out;
        else
            EXPECT_EQ(out, "");
    }
}

TEST(ProgramStart, FileAndRootArgumentsKeepTheirBytes) {
    const ProgramCommandLine line{"map_editor", "Edits maps.", "MAP", "A map.", "temf"};
    TempStartDirectory directory;
    const std::string root = directory.path().string() + "/r\xe9pertoire";
    fs::create_directories(root);
    struct Case {
        std::vector<std::string> arguments;
        std::optional<std::string> root;
        std::string file;
    };
    // Latin-1 and invalid-UTF-8 bytes must come back unchanged. --root=DIR and -root DIR are both
    // accepted, and "--" makes -x.temf the file. No file gives "".
    const Case cases[] = {
        {{"caf\xe9.temf"}, std::nullopt, "caf\xe9.temf"}, // not UTF-8
        {{"--root", root, "\xff\xfe.temf"}, root, "\xff\xfe.temf"},
        {{"--root=" + root}, root, ""},
        {{"-root", root, "--", "-x.temf"}, root, "-x.temf"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words = {"map_editor"};
        words.insert(words.end(), c.arguments.begin(), c.arguments.end());
        std::vector<char*> argv = argvOf(words);
        ProgramArguments arguments;
        EXPECT_EQ(answerWithoutWindow(int(argv.size()), argv.data(), line, &arguments),
                  std::nullopt);
        EXPECT_EQ(arguments.root, c.root);
        EXPECT_EQ(arguments.file, c.file);
    }
}

// The question and its memory need the application (and a display).
class ContentFolderQuestion : public testing::Test {
protected:
    // XDG_CONFIG_HOME is set before QApplication exists, so the settings land in the test's
    // temporary folder.
    static void SetUpTestSuite() {
        // The settings go to a folder of the test's own, never the person's.
        config_ = new TempStartDirectory;
        ::setenv("XDG_CONFIG_HOME", config_->path().c_str(), 1);
        // The argc and argv are static because QApplication keeps references to them for its whole
        // life.
        static int argc = 1;
        static char name[] = "program_start_tests";
        static char* argv[] = {name, nullptr};
        application_ = new QApplication(argc, argv);
    }
    // The application is deleted before the settings folder.
    static void TearDownTestSuite() {
        delete application_;
        delete config_;
    }
    static inline QApplication* application_ = nullptr;
    static inline TempStartDirectory* config_ = nullptr;
};

TEST_F(ContentFolderQuestion, RemembersTheLastFolder) {
    rememberContentRoot("/some/where");
    EXPECT_EQ(rememberedContentRoot(), "/some/where");
    rememberContentRoot("/else/where");
    EXPECT_EQ(rememberedContentRoot(), "/else/where");
    // Remembering overwrites the previous folder. The settings file is tolm/toolset.conf under the
    // config folder.
    EXPECT_TRUE(fs::exists(config_->path() / "tolm" / "toolset.conf"));
}

TEST_F(ContentFolderQuestion, AsksWithAFolderChooserStartingAtTheGivenFolder) {
    ContentTree tree;
    const QString start = QString::fromStdString(tree.root.string());
    QString shownDirectory;
    bool directoriesOnly = false;
    int dialogs = 0;
    // Schedules an answer for the next chooser. The zero timer fires inside askContentRoot's modal
    // loop, waits for the dialog, records its start folder and mode, then accepts teif or rejects.
    auto answer = [&](bool accept) {
        // accept is captured by value because the timer runs after answer() has returned. The
        // other captures are locals that outlive the test's calls.
        QTimer::singleShot(0, [&, accept] {
            // Waits for the dialog's own loop.
            ASSERT_TRUE(
                QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, kWaitLimitMs))
                << "no dialog came up";
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            ++dialogs;
            shownDirectory = dialog->directory().absolutePath();
            directoriesOnly = dialog->fileMode() == QFileDialog::Directory;
            if (accept) {
                dialog->selectFile(start + "/teif");
                QMetaObject::invokeMethod(dialog, "accept");
            } else {
                dialog->reject();
            }
        });
    };
    answer(true);
    // Accepting returns the chosen folder, root/teif, from a chooser limited to directories that
    // starts at the given folder.
    EXPECT_EQ(askContentRoot(tree.root.string()), (tree.root / "teif").string());
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(shownDirectory, start);
    EXPECT_TRUE(directoriesOnly);

    answer(false);
    // Rejecting returns "". With an empty start folder, the chooser opens at the home folder.
    EXPECT_EQ(askContentRoot(""), "");
    EXPECT_EQ(dialogs, 2);
    EXPECT_EQ(shownDirectory, QDir::homePath()); // nothing remembered yet: the home folder
}

} // namespace
