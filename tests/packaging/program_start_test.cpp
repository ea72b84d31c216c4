// The window programs' start-up rules: where the content root is found, how a
// FILE argument is read, and the content-folder question with its memory.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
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
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    return argv;
}

// ROOT with temf/demo.temf, teif/terrain/0_0.bmp and an unrelated folder.
struct ContentTree {
    TempStartDirectory directory;
    fs::path root = directory.path();
    ContentTree() {
        fs::create_directories(root / "temf");
        fs::create_directories(root / "teif" / "terrain");
        fs::create_directories(root / "other");
        writeText((root / "temf" / "demo.temf").string(), "map");
        writeText((root / "teif" / "terrain" / "0_0.bmp").string(), "image");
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
    fs::current_path(root / "other");
    EXPECT_EQ(contentRootOf("../temf/demo.temf"), root);
    fs::current_path(before);
}

TEST(ProgramStart, HoldsContentWhenATemfTeifOrTesfFolderIsThere) {
    TempStartDirectory directory;
    const fs::path& root = directory.path();
    EXPECT_FALSE(holdsContent(root));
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
    static void SetUpTestSuite() {
        // The settings go to a folder of the test's own, never the person's.
        config_ = new TempStartDirectory;
        ::setenv("XDG_CONFIG_HOME", config_->path().c_str(), 1);
        static int argc = 1;
        static char name[] = "program_start_tests";
        static char* argv[] = {name, nullptr};
        application_ = new QApplication(argc, argv);
    }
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
    EXPECT_TRUE(fs::exists(config_->path() / "tolm" / "toolset.conf"));
}

// Answers the next content-folder question with answer(dialog) once it is up.
void answerQuestion(std::function<void(QFileDialog&)> answer) {
    QTimer::singleShot(0, [answer = std::move(answer)] {
        // Waits for the dialog's own loop.
        ASSERT_TRUE(waitFor([] { return QApplication::activeModalWidget() != nullptr; },
                            "the content-folder question"));
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        answer(*dialog);
        if (dialog->isVisible()) {
            ADD_FAILURE() << "the question is still open after the answer";
            dialog->reject();
        }
    });
}

// Puts folder into the dialog's name field and clicks its Choose button, as
// a person choosing it does.
void choose(QFileDialog& dialog, const QString& folder) {
    auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
    auto* buttons = dialog.findChild<QDialogButtonBox*>("buttonBox");
    ASSERT_NE(name, nullptr);
    ASSERT_NE(buttons, nullptr);
    QPushButton* choose = buttons->button(QDialogButtonBox::Open);
    ASSERT_NE(choose, nullptr);
    // Typed with the field in focus, as a person types: the dialog then
    // selects the folder typed alone.
    dialog.activateWindow();
    name->setFocus();
    ASSERT_TRUE(waitFor([&] { return name->hasFocus(); }, "the name field to have the focus"));
    name->setText(folder);
    // The dialog enables it once its file model knows the folder.
    ASSERT_TRUE(waitFor([&] { return choose->isEnabled(); }, "Choose to be enabled"));
    QTest::mouseClick(choose, Qt::LeftButton);
}

// Every file below folder with its content: what was written there.
std::map<std::string, std::string> filesBelow(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            {
            const std::vector<std::uint8_t> bytes = readBytes(entry.path().string());
            files[entry.path().string()] = std::string(bytes.begin(), bytes.end());
        }
    return files;
}

TEST_F(ContentFolderQuestion, AsksWithAFolderChooserStartingAtTheGivenFolder) {
    ContentTree tree;
    const QString start = QString::fromStdString(tree.root.string());
    QString shownDirectory;
    bool directoriesOnly = false;
    int dialogs = 0;
    auto answer = [&](bool accept) {
        answerQuestion([&, accept](QFileDialog& dialog) {
            ++dialogs;
            shownDirectory = dialog.directory().absolutePath();
            directoriesOnly = dialog.fileMode() == QFileDialog::Directory;
            if (accept) {
                choose(dialog, start);
            } else {
                dialog.reject();
            }
        });
    };
    answer(true);
    EXPECT_EQ(askContentRoot(tree.root.string()), tree.root.string());
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(shownDirectory, start);
    EXPECT_TRUE(directoriesOnly);

    answer(false);
    EXPECT_EQ(askContentRoot(""), "");
    EXPECT_EQ(dialogs, 2);
    EXPECT_EQ(shownDirectory, QDir::homePath()); // nothing remembered yet: the home folder
}

TEST_F(ContentFolderQuestion, RefusesAFolderWithoutContentAndStaysOpen) {
    ContentTree tree;
    const QString root = QString::fromStdString(tree.root.string());
    std::vector<std::string> reasons;
    answerQuestion([&](QFileDialog& dialog) {
        auto* refusal = dialog.findChild<QLabel*>("refusal");
        ASSERT_NE(refusal, nullptr);
        EXPECT_FALSE(refusal->isVisible());
        // Folders that hold no temf, teif or tesf folder: one with a map file
        // only, and a content folder itself rather than the root above it.
        for (const QString& folder : {root + "/other", root + "/teif"}) {
            choose(dialog, folder);
            EXPECT_TRUE(dialog.isVisible()) << folder.toStdString();
            EXPECT_TRUE(refusal->isVisible()) << folder.toStdString();
            reasons.push_back(refusal->text().toStdString());
        }
        choose(dialog, root);
    });
    EXPECT_EQ(askContentRoot(tree.root.string()), tree.root.string());
    ASSERT_EQ(reasons.size(), 2u);
    EXPECT_EQ(reasons[0], (tree.root / "other").string() +
                              " holds no temf, teif or tesf folder: choose the content folder, "
                              "the one that holds them.");
    EXPECT_NE(reasons[1].find("/teif holds no temf, teif or tesf folder"), std::string::npos)
        << reasons[1];
}

// Started away from any content, as from the desktop's menu: cancelling the
// question ends the start with a line on standard error, and nothing is
// written, neither in the current folder nor among the settings.
TEST_F(ContentFolderQuestion, CancelledQuestionEndsTheStartWritingNothing) {
    TempStartDirectory elsewhere;
    ContentTree tree;
    rememberContentRoot(tree.root.string());
    const auto settingsBefore = filesBelow(config_->path());
    const fs::path before = fs::current_path();
    fs::current_path(elsewhere.path());
    bool refusedFirst = false;
    answerQuestion([&](QFileDialog& dialog) {
        // A folder without content is refused (and not remembered) first.
        choose(dialog, QString::fromStdString(elsewhere.path().string()));
        refusedFirst = dialog.isVisible();
        dialog.reject();
    });
    const ProgramCommandLine line{"map_editor", "Edits maps.", "MAP", "A map.", "temf"};
    testing::internal::CaptureStderr();
    const ProgramStart start = startProgram(line, ProgramArguments{});
    const std::string err = testing::internal::GetCapturedStderr();
    fs::current_path(before);

    EXPECT_TRUE(refusedFirst);
    EXPECT_TRUE(start.exitNow);
    EXPECT_EQ(start.exitCode, 1);
    EXPECT_EQ(err, "map_editor: no content folder was chosen, so nothing was opened (start "
                   "map_editor in a content folder, or name one with --root DIR)\n");
    EXPECT_TRUE(fs::is_empty(elsewhere.path())) << "written in the current folder";
    EXPECT_EQ(filesBelow(config_->path()), settingsBefore) << "settings written";
    EXPECT_EQ(rememberedContentRoot(), tree.root.string());
}

TEST_F(ContentFolderQuestion, ChosenContentFolderIsTheRootAndRemembered) {
    TempStartDirectory elsewhere;
    ContentTree tree;
    const fs::path before = fs::current_path();
    fs::current_path(elsewhere.path());
    answerQuestion([&](QFileDialog& dialog) {
        choose(dialog, QString::fromStdString(tree.root.string()));
    });
    const ProgramCommandLine line{"map_editor", "Edits maps.", "MAP", "A map.", "temf"};
    const ProgramStart start = startProgram(line, ProgramArguments{});
    const fs::path current = fs::current_path();
    fs::current_path(before);
    EXPECT_FALSE(start.exitNow);
    EXPECT_EQ(std::string(start.root.directory()), tree.root.string());
    EXPECT_EQ(current, tree.root);
    EXPECT_EQ(rememberedContentRoot(), tree.root.string());
}

} // namespace
