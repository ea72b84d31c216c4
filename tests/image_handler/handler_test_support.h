#pragma once

#include <QApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

#include "gl_context.h"
#include "image_handler_gui/handler_window.h"
#include "wait_for.h"

// Runs action on the next modal dialog once it is open (polling every 10 ms,
// giving up after 5 s so that a dialog that never comes fails the test
// instead of hanging it).
inline void onNextModal(std::function<void(QWidget*)> action) {
    auto tries = std::make_shared<int>(0);
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [action, tries, poll] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            action(modal);
            *poll = nullptr; // breaks the cycle
            return;
        }
        if (++*tries < 500)
            QTimer::singleShot(10, *poll);
        else
            *poll = nullptr;
    };
    QTimer::singleShot(0, *poll);
}

// Answers the next message box with button; remembers its text.
inline void answerMessageBox(QMessageBox::StandardButton button, QString* text = nullptr) {
    onNextModal([button, text](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (box == nullptr) {
            modal->close();
            return;
        }
        if (text != nullptr)
            *text = box->text();
        box->button(button)->click();
    });
}

// Resizes the main window so that its view gets width x height pixels, and
// waits until the view has taken the new size in (its resize handler ran:
// projection and viewport follow it).
inline ::testing::AssertionResult setViewSize(HandlerWindow& window, int width, int height) {
    GlViewWindow& view = window.view();
    if (view.clientWidth() == width && view.clientHeight() == height)
        return ::testing::AssertionSuccess();
    const std::function<void(int, int)> handler = view.onResize;
    bool resized = false;
    view.onResize = [&](int w, int h) {
        if (handler)
            handler(w, h);
        resized = resized || (w == width && h == height);
    };
    const int menu = window.menuBar()->height();
    window.resize(320 + width, height + menu);
    const ::testing::AssertionResult laidOut = waitFor(
        [&] { return resized; },
        "the view to be laid out at " + std::to_string(width) + " x " + std::to_string(height));
    view.onResize = handler;
    return laidOut;
}

// The point of the view window at fractions (fx, fy) of its size (y down).
inline QPoint viewPoint(HandlerWindow& window, double fx, double fy) {
    return QPoint(int(fx * window.view().width()), int(fy * window.view().height()));
}
