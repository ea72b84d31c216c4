#pragma once

// Real X input for the end-to-end tests (xdotool) and the eyes to wait on
// its effects: windows by name and the pixels a window shows. Every wait
// returns as soon as its condition holds.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QStringList>

#include <string>

#include "wait_for.h"

namespace x_input {

// Runs xdotool with arguments; its standard output's first line, trimmed.
inline std::string xdotool(const QStringList& arguments, int timeoutMs = 30000) {
    QProcess process;
    process.start("xdotool", arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return QString::fromLocal8Bit(process.readAllStandardOutput())
        .trimmed()
        .section('\n', 0, 0)
        .toStdString();
}

inline std::string visibleWindow(const QString& pattern) {
    return xdotool({"search", "--onlyvisible", "--name", pattern});
}

// The same among the windows of one process (when several programs show
// windows of the same name).
inline std::string visibleWindowOf(qint64 processId, const QString& pattern) {
    return xdotool({"search", "--all", "--onlyvisible", "--pid", QString::number(processId),
                    "--name", pattern});
}

// The id of the first window whose name matches pattern (of the process
// when one is given), once it is there ("" when it did not come within the
// wait limit).
inline std::string waitForWindow(const QString& pattern, qint64 processId = 0) {
    std::string id;
    (void)QTest::qWaitFor(
        [&] {
            id = processId != 0 ? visibleWindowOf(processId, pattern) : visibleWindow(pattern);
            return !id.empty();
        },
        kWaitLimitMs);
    return id;
}

inline void focus(const std::string& window) {
    xdotool({"windowfocus", "--sync", QString::fromStdString(window)});
}

// A click at (x, y) of the window, raised first so that no other window
// over it takes the click.
inline void click(const std::string& window, int x, int y) {
    xdotool({"windowraise", QString::fromStdString(window)});
    xdotool({"mousemove", "--sync", "--window", QString::fromStdString(window), QString::number(x),
             QString::number(y), "click", "1"});
}

inline void keys(const QStringList& names) {
    QStringList arguments{"key", "--delay", "50"};
    arguments += names;
    xdotool(arguments);
}

// What a window shows in a rectangle of its own pixels.
inline QImage pixels(const std::string& window, const QRect& area) {
    return QGuiApplication::primaryScreen()
        ->grabWindow(WId(std::stoull(window)), area.x(), area.y(), area.width(), area.height())
        .toImage();
}

// Waits until the window shows something else in area than before.
inline ::testing::AssertionResult waitForChange(const std::string& window, const QRect& area,
                                                const QImage& before, const std::string& awaited) {
    return waitFor([&] { return pixels(window, area) != before; }, awaited);
}

} // namespace x_input
