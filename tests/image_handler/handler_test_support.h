#pragma once

#include <QApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

#include "gl_context.h"
#include "handler_window.h"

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

// Resizes the main window so that its view gets width x height pixels.
inline bool setViewSize(HandlerWindow& window, int width, int height) {
    const int menu = window.menuBar()->height();
    window.resize(320 + width, height + menu);
    for (int i = 0; i < 100; ++i) {
        QCoreApplication::processEvents();
        if (window.view().clientWidth() == width && window.view().clientHeight() == height)
            return true;
        QTest::qWait(10);
    }
    return false;
}

// The point of the view window at fractions (fx, fy) of its size (y down).
inline QPoint viewPoint(HandlerWindow& window, double fx, double fy) {
    return QPoint(int(fx * window.view().width()), int(fy * window.view().height()));
}
