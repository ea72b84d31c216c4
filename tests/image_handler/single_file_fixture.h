#pragma once

// The single-file window's test fixture: image_handler's real window and
// program on the test's own display, with helpers to drive them and small
// .teif images to load.

#include <gtest/gtest.h>

#include <QApplication>
#include <QWheelEvent>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "foundation/byte_io.h"
#include "handler_test_support.h"
#include "image_handler_gui/single_file_program.h"
#include "resources/image_handler_menu.h"
#include "test_support.h"

// A .teif image file of 4 x 2 pixels with the given frames and values.
inline std::vector<std::uint8_t> teifBytes(const std::vector<Frame>& frames, std::int32_t id = 3,
                                           std::uint32_t flag = 2) {
    ByteWriter w;
    w.writeI32LE(id);
    w.writeU32LE(flag);
    w.writeU8(16);
    w.writeU8(24);
    w.writeU32LE(4);
    w.writeU32LE(2);
    w.writeU8(24);
    for (std::int32_t p : {11, -12, 13, 14})
        w.writeI32LE(p);
    w.writeU32LE(std::uint32_t(frames.size()));
    for (const Frame& f : frames) {
        w.writeF64LE(f.left);
        w.writeF64LE(f.bottom);
        w.writeF64LE(f.right);
        w.writeF64LE(f.top);
    }
    for (int i = 0; i < 8; ++i)
        for (std::uint8_t b : {10, 20, 30, 255})
            w.writeU8(b);
    return w.bytes();
}

inline Frame frame(double left, double bottom, double right, double top) {
    Frame f;
    f.left = left;
    f.bottom = bottom;
    f.right = right;
    f.top = top;
    return f;
}

// The width and height in pixels of the block of colour at the picture's
// bottom-left corner (where the view draws the image).
inline QSize colouredCorner(const QImage& picture, QColor colour) {
    int width = 0;
    while (width < picture.width() && picture.pixelColor(width, picture.height() - 1) == colour)
        ++width;
    int height = 0;
    while (height < picture.height() &&
           picture.pixelColor(0, picture.height() - 1 - height) == colour)
        ++height;
    return {width, height};
}

class SingleFileWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // The View menu's remembered choices go to this test's own folder.
        ::setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
        ensureGuiApplication();
        window = std::make_unique<HandlerWindow>(EditorPane::Mode::singleFile,
                                                 image_handler_resources::kSingleFileMenu);
        program = std::make_unique<SingleFileProgram>(*window, dir.root());
        window->show();
        ASSERT_TRUE(waitFor([&] { return isExposed(window.get()); }, "the window to be exposed"));
        window->view().setKeepLastFrame(true);
    }
    void TearDown() override {
        if (program != nullptr) {
            window->view().makeCurrent();
            program->shutDown();
        }
        program.reset();
        window.reset();
    }

    EditorPane& pane() { return window->pane(); }
    QString text(int id) { return pane().box(id)->text(); }
    QStringList entries() {
        QStringList list;
        for (const std::string& e : pane().entries())
            list << QString::fromStdString(e);
        return list;
    }
    void drag(QPoint from, QPoint to) {
        QWindow* view = &window->view();
        QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(view, to);
        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, to);
    }
    void click(int id) { QTest::mouseClick(pane().control(id), Qt::LeftButton); }
    // The rectangle (x, y)-(x', y') into the corner boxes, as typed.
    void corners(const char* x, const char* y, const char* x2, const char* y2) {
        pane().setBoxText(EditorPane::boxX, x);
        pane().setBoxText(EditorPane::boxY, y);
        pane().setBoxText(EditorPane::boxX2, x2);
        pane().setBoxText(EditorPane::boxY2, y2);
    }
    QAction* undo() { return window->menu().action(image_handler_resources::kCommandUndo); }
    QAction* redo() { return window->menu().action(image_handler_resources::kCommandRedo); }
    // The Edit menu's keys, pressed where the focus is (shortcuts need an
    // active window).
    // Makes the window the active one. Other tests share the display and may
    // take the active window meanwhile: ask again until it is active.
    ::testing::AssertionResult activate() {
        return waitFor(
            [&] {
                if (!window->isActiveWindow())
                    window->activateWindow();
                return window->isActiveWindow();
            },
            "the window to be active");
    }
    // Gives box the keyboard focus. Other tests share the display and may
    // take the active window meanwhile: ask again until the window is active
    // and the box has the focus.
    ::testing::AssertionResult focusOn(QWidget* box) {
        return waitFor(
            [&] {
                if (!window->isActiveWindow())
                    window->activateWindow();
                box->setFocus();
                return box->hasFocus();
            },
            "the box to have the focus");
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
        EXPECT_TRUE(activate());
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus != nullptr ? focus : window.get(), key, modifiers);
    }
    // A wheel turn over view pixel `at` (angle in eighths of a degree, 120 a
    // notch; positive: away from the user).
    void turnWheel(QPoint at, int angle, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWindow* view = &window->view();
        QWheelEvent event(at, view->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &event);
    }
    // The pixel at view pixel `at` after a pass.
    QColor shownAt(QPoint at) { return window->view().lastFrame().pixelColor(at); }
    // A bitmap of 64 x 48 texels: of the view's own 4:3 shape, so that
    // View Full Sprite fills the whole view with it.
    std::string bitmap(const std::string& relative, Rgb colour = {200, 100, 50}) {
        writeSolidBitmap(dir.file(relative), 64, 48, colour);
        return dir.file(relative);
    }

    TempStartDirectory dir;
    std::unique_ptr<HandlerWindow> window;
    std::unique_ptr<SingleFileProgram> program;
};
