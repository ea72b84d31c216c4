#pragma once

#include <QImage>
#include <QWindow>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>

class QExposeEvent;
class QMouseEvent;
class QOpenGLContext;
class QTimer;
class QWheelEvent;
class QWidget;

// An OpenGL view: a native window with an OpenGL context of its own
// (compatibility profile, so fixed-function calls work; RGBA 8888, 16 depth
// bits, double buffered; never shared with another view). Making the context
// current and swapping are explicit calls: the program decides when a view
// draws. Textures made while a view's context is current belong to that view;
// delete them with the same context current.
//
// Put the window into a widget tree with createContainer(). Mouse input goes
// to the on* callbacks (positions in window pixels, y downwards); key events
// are re-sent to keyTarget (the window that handles keys, typically the
// top-level widget) so that a click into the view does not take the keyboard
// away from it. Application-wide shortcuts keep working while a view has the
// focus.
//
// Leave detection without the platform's leave tracking: restartLeaveTimer()
// on each mouse move; every tick compares the cursor's screen position with
// the window's screen rectangle and, once the cursor is outside, stops the
// timer and calls onLeave. While the cursor rests inside, the ticks come
// ever further apart, up to kRestingLeaveCheck milliseconds (the next move
// restarts them at their interval).
class GlViewWindow : public QWindow {
public:
    // swapInterval: 0 draws as often as the program asks; 1 waits for the
    // display's vertical sync where there is one.
    explicit GlViewWindow(int swapInterval = 0);
    ~GlViewWindow() override;

    GlViewWindow(const GlViewWindow&) = delete;
    GlViewWindow& operator=(const GlViewWindow&) = delete;

    // Wraps the window into a widget (which then owns the window) with parent.
    QWidget* createContainer(QWidget* parent);
    QWidget* container() const { return container_; }

    // True when the context exists (created in the constructor).
    bool hasContext() const;
    QOpenGLContext* context() const { return context_.get(); }
    // Makes this view's context current on its window. False when there is
    // no context or the platform refuses.
    bool makeCurrent();
    void doneCurrent();
    // Shows the back buffer. Skipped while the window is not exposed (hidden
    // or minimised): there is nothing to show.
    void swapBuffers();
    // Exposed, and so is the top-level window it lies in. A top-level window
    // unmapped from outside (minimised, or by another client) is not
    // exposed, but the views inside it are not told and stay exposed as far
    // as they know.
    bool isShowing() const;
    // The top-level window the view lies in (the view itself when it has no
    // parent window).
    const QWindow* topLevelWindow() const;

    // The client size in device pixels; at least 1 x 1.
    int clientWidth() const;
    int clientHeight() const;

    // Reads back the pixels of the view's back buffer (makes its context
    // current): what has been drawn since the last swap. Top row first, RGBA.
    QImage readPixels();
    // With keepLastFrame set, every swapBuffers first reads the back buffer
    // into lastFrame(): what the view shows, for tests and screenshots
    // (reading the front buffer is not reliable on every driver).
    void setKeepLastFrame(bool keep) { keepLastFrame_ = keep; }
    const QImage& lastFrame() const { return lastFrame_; }

    // Passes on demand (PassScheduler, main_loop.h): a pass is wanted once
    // requested (input in the view, a resize, becoming exposed, or any caller
    // whose change shows in the picture) or once the deadline (a clock tick,
    // utilities.h) of the next animation frame has come. A new view wants
    // its first pass. passDrawn() clears both after a pass.
    void requestPass() { passRequested_ = true; }
    void requestPassAt(std::int64_t tick) { passDeadline_ = std::min(passDeadline_, tick); }
    bool passRequested() const { return passRequested_; }
    // The animation deadline; kNoPassDeadline when there is none.
    std::int64_t passDeadline() const { return passDeadline_; }
    bool passDue(std::int64_t now) const { return passRequested_ || passDeadline_ <= now; }
    void passDrawn() {
        passRequested_ = false;
        passDeadline_ = kNoPassDeadline;
    }
    static constexpr std::int64_t kNoPassDeadline = std::numeric_limits<std::int64_t>::max();

    void restartLeaveTimer(int milliseconds = 5);
    static constexpr int kRestingLeaveCheck = 100;
    int leaveTimerInterval() const;
    void stopLeaveTimer();
    bool leaveTimerActive() const;

    std::function<void(QMouseEvent&)> onMousePress;
    std::function<void(QMouseEvent&)> onMouseRelease;
    std::function<void(QMouseEvent&)> onMouseMove;
    std::function<void(QWheelEvent&)> onWheel;
    // New client size in device pixels (each at least 1).
    std::function<void(int width, int height)> onResize;
    std::function<void()> onLeave;
    // Receives the key events of this window (may be null).
    QObject* keyTarget = nullptr;

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void exposeEvent(QExposeEvent* event) override;

private:
    void checkLeave();

    std::unique_ptr<QOpenGLContext> context_;
    QWidget* container_ = nullptr;
    QTimer* leaveTimer_ = nullptr;
    bool keepLastFrame_ = false;
    QImage lastFrame_;
    bool passRequested_ = true;
    std::int64_t passDeadline_ = kNoPassDeadline;
};
