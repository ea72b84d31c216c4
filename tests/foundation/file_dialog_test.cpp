/*
 * Tests the file dialog helpers: parsing of zero-separated filter lists, the default extension,
 * and the modal open and save calls. askOpenFileName and askSaveFileName block in a modal loop, so
 * each test first schedules whenModal, whose timer polls until a modal widget is active and then
 * acts on it; a nested whenModal inside an action handles the question or message box that
 * follows. prepareFileDialog is called before each ask call. Every dialog wait is bounded by
 * kDialogWait, so a missing or stuck dialog fails within seconds instead of hanging.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstring>
#include <functional>

#include "foundation_dialogs/file_dialog.h"
#include "gl_context.h"
#include "test_support.h"

namespace {

// The embedded zeros separate descriptions from patterns, and the literal's own terminator follows
// the last one, giving the double zero that ends the list.
constexpr char kMapFilter[] = "Tolm Engine Map (*.temf)\0*.temf\0All Files\0*.*\0";

using Deadline = std::chrono::steady_clock::time_point;
// Bounds both how long a dialog may take to appear and how long it may stay open after its action.
constexpr std::chrono::seconds kDialogWait{10};

// Closes every dialog that is open, so that the call waiting on one returns.
void closeOpenDialogs() {
    // Rejecting a visible dialog ends its modal loop, so the blocked ask call returns and the test
    // can report the failure.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(widget); dialog != nullptr && dialog->isVisible())
            dialog->reject();
}

void pollForModal(const std::function<void(QWidget*)>& action, Deadline deadline) {
    if (QWidget* modal = QApplication::activeModalWidget()) {
        // QPointer becomes null if the dialog is deleted, so the later check never touches a freed
        // widget.
        QPointer<QWidget> shown(modal);
        action(modal);
        // An action that failed half-way leaves its dialog open: fail within
        // seconds instead of at the test's timeout.
        QTimer::singleShot(kDialogWait, [shown] {
            if (shown != nullptr && shown->isVisible() &&
                shown == QApplication::activeModalWidget()) {
                ADD_FAILURE() << "the dialog stayed open";
                closeOpenDialogs();
            }
        });
        return;
    }
    // No modal came up before the deadline.
    if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "no modal dialog came up within " << kDialogWait.count() << " seconds";
        closeOpenDialogs();
        return;
    }
    // Polls again every 10 ms; action and deadline are captured by value because the caller's
    // frame may be gone by then.
    QTimer::singleShot(10, [action, deadline] { pollForModal(action, deadline); });
}

// Runs action on the modal dialog once it is shown; a dialog that does not
// come up (or stays up) fails the test within seconds.
void whenModal(std::function<void(QWidget*)> action) {
    // The deadline is fixed once here, so every later poll shares one limit.
    const Deadline deadline = std::chrono::steady_clock::now() + kDialogWait;
    // A zero-delay timer first fires once an event loop runs, which is the modal loop that the
    // following ask call starts.
    QTimer::singleShot(0, [action, deadline] { pollForModal(action, deadline); });
}

void typeNameAndAccept(QWidget* modal, const QString& name) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    // The edit is found by object name; a missing dialog or field fails the test and returns
    // early.
    auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(edit, nullptr);
    edit->setText(name);
    // Pressing Return accepts as a user would, so the dialog's own checks on the name run.
    QTest::keyClick(edit, Qt::Key_Return);
}

} // namespace

// Patterns are split on ';' and rejoined with blanks inside parentheses; the extension is added
// only when the file name lacks one, so the dot in the folder "b.c" does not count, and an empty
// extension leaves the path alone.
TEST(FileDialogFilters, ParsesTheDoubleZeroList) {
    const auto filters = parseFilterList("Images\0*.bmp;*.teif\0All Files\0*.*\0");
    ASSERT_EQ(filters.size(), 2u);
    EXPECT_EQ(filters[0].description, "Images");
    EXPECT_EQ(filters[0].patterns, (std::vector<std::string>{"*.bmp", "*.teif"}));
    EXPECT_EQ(toNameFilters(filters),
              (std::vector<std::string>{"Images (*.bmp *.teif)", "All Files (*.*)"}));
    EXPECT_EQ(toNameFilters(parseFilterList(kMapFilter))[0], "Tolm Engine Map (*.temf)");
    EXPECT_TRUE(parseFilterList("").empty());
    EXPECT_EQ(applyDefaultExtension("/a/b.c/map", "temf"), "/a/b.c/map.temf");
    EXPECT_EQ(applyDefaultExtension("/a/map.temf", "temf"), "/a/map.temf");
    EXPECT_EQ(applyDefaultExtension("/a/map", ""), "/a/map");
}

// Closing the dialog returns 0 and leaves both buffers as they were.
TEST(FileDialog, CancelledOpenReturnsZeroAndKeepsTheBuffers) {
    ensureGuiApplication();
    char path[260] = "before";
    char name[260] = "name";
    prepareFileDialog(nullptr, kMapFilter, "temf");
    whenModal([](QWidget* modal) { modal->close(); });
    EXPECT_EQ(askOpenFileName(nullptr, path, name), 0);
    EXPECT_STREQ(path, "before");
    EXPECT_STREQ(name, "name");
}

TEST(FileDialog, OpenAndSaveReturnPathAndBareName) {
    ensureGuiApplication();
    TempStartDirectory dir;
    writeText(dir.file("level.temf"), "x");
    char path[260] = {};
    char name[260] = {};
    prepareFileDialog(nullptr, kMapFilter, "temf");
    whenModal([&](QWidget* modal) {
        typeNameAndAccept(modal, QString::fromStdString(dir.file("level.temf")));
    });
    // path receives the whole path, name only the file name.
    ASSERT_NE(askOpenFileName(nullptr, path, name), 0);
    EXPECT_EQ(std::string(path), dir.file("level.temf"));
    EXPECT_STREQ(name, "level.temf");

    // Save adds the default extension to a bare name.
    std::strcpy(path, "");
    prepareFileDialog(nullptr, kMapFilter, "temf");
    whenModal([&](QWidget* modal) {
        typeNameAndAccept(modal, QString::fromStdString(dir.file("fresh")));
    });
    ASSERT_NE(askSaveFileName(nullptr, path, name), 0);
    EXPECT_EQ(std::string(path), dir.file("fresh.temf"));
    EXPECT_STREQ(name, "fresh.temf");
}

TEST(FileDialog, OpeningANewNameAsksToCreateIt) {
    ensureGuiApplication();
    TempStartDirectory dir;
    char path[260] = {};
    char name[260] = {};
    prepareFileDialog(nullptr, kMapFilter, "temf");
    whenModal([&](QWidget* modal) {
        typeNameAndAccept(modal, QString::fromStdString(dir.file("new.temf")));
        // The create question comes up next.
        whenModal([](QWidget* question) {
            auto* box = qobject_cast<QMessageBox*>(question);
            ASSERT_NE(box, nullptr);
            box->button(QMessageBox::Yes)->click();
        });
    });
    ASSERT_NE(askOpenFileName(nullptr, path, name), 0);
    EXPECT_STREQ(name, "new.temf");
    // Answering yes only returns the name; no file is created.
    EXPECT_FALSE(std::filesystem::exists(dir.file("new.temf")));
}

TEST(FileDialog, APathTooLongForTheProgramsIsSaidAndTheDialogComesBack) {
    ensureGuiApplication();
    TempStartDirectory dir;
    // 250 characters of file name: below the file system's limit, but the
    // whole path is beyond the 259 characters the programs hold.
    // A new name: the length is checked before the open dialog's create
    // question and instead of the save dialog's replace question.
    const std::string longName = std::string(245, 'a') + ".temf";
    // Both calls must refuse the name, show why, reopen the file dialog and end with 0 when it is
    // closed.
    for (const bool save : {false, true}) {
        SCOPED_TRACE(save ? "save" : "open");
        char path[260] = "before";
        char name[260] = "name";
        QString boxText;
        // Counts file dialogs: the first and the one shown again after the message box.
        int dialogsShown = 0;
        prepareFileDialog(nullptr, kMapFilter, "temf");
        whenModal([&](QWidget* modal) {
            ++dialogsShown;
            typeNameAndAccept(modal, QString::fromStdString(dir.file(longName)));
            whenModal([&](QWidget* box) {
                auto* message = qobject_cast<QMessageBox*>(box);
                ASSERT_NE(message, nullptr) << "a box says why";
                boxText = message->text();
                message->button(QMessageBox::Ok)->click();
                // Then the file dialog again, for another name.
                whenModal([&](QWidget* again) {
                    ++dialogsShown;
                    ASSERT_NE(qobject_cast<QFileDialog*>(again), nullptr);
                    again->close();
                });
            });
        });
        const int chosen =
            save ? askSaveFileName(nullptr, path, name) : askOpenFileName(nullptr, path, name);
        EXPECT_EQ(chosen, 0);
        // Exactly two file dialogs: the first and the one shown again.
        EXPECT_EQ(dialogsShown, 2);
        // The box gives the path's actual length, computed here from the same path.
        EXPECT_TRUE(boxText.contains(
            QString("This path is %1 characters long").arg(dir.file(longName).size())))
            << boxText.toStdString();
        EXPECT_TRUE(boxText.contains("at most 259 characters")) << boxText.toStdString();
        // A refused name leaves the caller's buffers as they were.
        EXPECT_STREQ(path, "before");
        EXPECT_STREQ(name, "name");
    }
}
