#pragma once

// The built map_editor as its own process for the end-to-end tests: a copy
// of the demo content to start in, the process with settings of its own,
// and the palette steps every painting test begins with.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "test_support.h"
#include "x_input.h"

namespace editor_process {

// The demo content copied into start, without the demo's own log.
inline void copyDemoContent(const std::filesystem::path& start) {
    namespace fs = std::filesystem;
    fs::copy(TOLM_DEMO_DIR, start,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    fs::remove(start / "debug.txt");
}

// The editor started in start with arguments. Settings (the tool windows'
// places) neither come from nor go to the person running the tests. The
// process is killed at the end of the scope if it still runs.
class Editor {
public:
    explicit Editor(const std::filesystem::path& start, const QStringList& arguments = {}) {
        process_.setWorkingDirectory(QString::fromStdString(start.string()));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_CONFIG_HOME", QString::fromStdString((start / "config").string()));
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::ForwardedChannels);
        process_.start(TOLM_MAP_EDITOR, arguments);
    }
    ~Editor() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;
    QProcess& process() { return process_; }

private:
    QProcess process_;
};

// The fixture of an end-to-end test: fails at once without an X display; a
// QGuiApplication (to read the editor's pixels) and a copy of the demo
// content in start.
class EndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_FAIL() << "needs an X display (run it through tests/support/own_display.sh)";
        application_ = std::make_unique<QGuiApplication>(argc_, argv_);
        copyDemoContent(start.path());
    }

    TempStartDirectory start;

private:
    int argc_ = 1;
    char name_[16] = "end_to_end_test";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QGuiApplication> application_;
};

// F1 on the main window shows the palette; the last folder of its list
// (terrain) is chosen and the cell of the top row in column picked (column 0:
// terrain 0_0). With a process id, the palette is that editor's.
inline void pickTerrainTile(const std::string& main, int column = 0, qint64 processId = 0) {
    using namespace x_input;
    focus(main);
    keys({"F1"});
    const std::string palette = waitForWindow("^Pallete$", processId);
    ASSERT_FALSE(palette.empty()) << "F1 showed no palette";
    focus(palette);
    const QRect firstCell(0, 120, 40, 40); // the palette view's top-left cell
    const QImage empty = pixels(palette, firstCell);
    click(palette, 30, 20); // the first folder of the list ...
    keys({"End"});          // ... and down to the last, terrain
    ASSERT_TRUE(waitForChange(palette, firstCell, empty, "the palette to show a folder"));
    click(palette, 15 + 40 * column, 135); // the palette view's top row
}

} // namespace editor_process
