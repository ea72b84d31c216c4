#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "gl_context.h"
#include "image_handler_gui/handler_window.h"
#include "wait_for.h"

// Failures show texts as texts, not as their bytes.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& texts, std::ostream* out) {
    *out << "{ ";
    for (const QString& text : texts)
        *out << '"' << text.toStdString() << "\" ";
    *out << "}";
}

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

// Presses the button named text on the next message box (one made with
// addButton); remembers its text.
inline void pressOnNextBox(const QString& text, QString* question = nullptr) {
    onNextModal([text, question](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        if (question != nullptr)
            *question = box->text();
        for (QAbstractButton* button : box->buttons())
            if (button->text() == text) {
                button->click();
                return;
            }
        ADD_FAILURE() << "no button " << text.toStdString();
        box->reject();
    });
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
    const ::testing::AssertionResult laidOut =
        waitFor([&] { return resized; }, "the view to be laid out at " + std::to_string(width) +
                                             " x " + std::to_string(height));
    view.onResize = handler;
    return laidOut;
}

// The point of the view window at fractions (fx, fy) of its size (y down).
inline QPoint viewPoint(HandlerWindow& window, double fx, double fy) {
    return QPoint(int(fx * window.view().width()), int(fy * window.view().height()));
}

// Input every value box of the pane refuses, pasted over its text and typed
// after it (each key refused: no digit that would make a number on the
// way), with the reason shown beside the box.
struct BoxRefusal {
    int box;
    const char* pasted;
    const char* pastedReason;
    const char* typed;
    const char* typedReason;
};
inline const BoxRefusal kBoxRefusals[] = {
    {EditorPane::idBox, "2147483648", "Id: at most 2147483647", "abc", "Id: whole numbers only"},
    {EditorPane::param0, "-2147483649", "Param 0: at least -2147483648", "a",
     "Param 0: whole numbers only"},
    {EditorPane::param1, "99999999999", "Param 1: at most 2147483647", ".",
     "Param 1: whole numbers only"},
    {EditorPane::param2, "-99999999999", "Param 2: at least -2147483648", "e",
     "Param 2: whole numbers only"},
    {EditorPane::param3, "2147483648", "Param 3: at most 2147483647", " ",
     "Param 3: whole numbers only"},
    {EditorPane::frameWidthBox, "300", "Width: at most 255 (one byte)", "x",
     "Width: whole numbers only"},
    {EditorPane::frameHeightBox, "-1", "Height: not below 0", "x", "Height: whole numbers only"},
    {EditorPane::boxX, "1e400", "x: too large or too small", "a", "x: numbers only"},
    {EditorPane::boxY, "-1e999", "y: too large or too small", ",", "y: numbers only"},
    {EditorPane::boxX2, "inf", "x`: numbers only", "%", "x`: numbers only"},
    {EditorPane::boxY2, "0.5.5", "y`: numbers only", "nan", "y`: numbers only"},
};

// The text of the pane's reason line beside a box (the line whose top lies
// within the box's row or its label's just above it); empty when none.
inline QString reasonBeside(EditorPane& pane, int id) {
    const QRect box = pane.box(id)->geometry();
    for (QLabel* label : pane.findChildren<QLabel*>())
        if (label->objectName().startsWith("reason") && !label->text().isEmpty() &&
            label->geometry().top() >= box.top() - 30 && label->geometry().top() <= box.bottom())
            return label->text();
    return {};
}

// Runs kBoxRefusals on the pane's real boxes (a paste over the whole text
// with Ctrl+V, then keys typed at its end): each box keeps its text and
// shows the reason beside it. A disabled box (the corners in folder mode)
// takes nothing at all.
inline void refuseInEveryBox(EditorPane& pane) {
    for (const BoxRefusal& r : kBoxRefusals) {
        SCOPED_TRACE("box " + std::to_string(r.box));
        QLineEdit* box = pane.box(r.box);
        const QString before = box->text();
        if (!box->isEnabled()) {
            QTest::keyClicks(box, r.typed);
            EXPECT_EQ(box->text(), before);
            continue;
        }
        box->selectAll();
        QApplication::clipboard()->setText(r.pasted);
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(box->text(), before) << "pasted " << r.pasted;
        EXPECT_EQ(pane.refusal(r.box), r.pastedReason);
        EXPECT_EQ(reasonBeside(pane, r.box), r.pastedReason);
        box->deselect();
        box->end(false);
        QTest::keyClicks(box, r.typed);
        EXPECT_EQ(box->text(), before) << "typed " << r.typed;
        EXPECT_EQ(pane.refusal(r.box), r.typedReason);
        EXPECT_EQ(reasonBeside(pane, r.box), r.typedReason);
    }
}
