#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

class GlViewWindow;

// The programs' main loop: it draws only when a picture would change. A
// pass is a plain function the loop calls (and tests call directly); modal
// dialogs run their own loop (exec), so no pass runs while one is open. The
// views say
// when they want a pass (GlViewWindow::requestPass, requestPassAt for the
// next animation frame); besides, input anywhere in the application (a key,
// a button, the wheel, a drag, a program message) may change what any view
// shows, so it asks every view for a pass. The loop blocks while no view
// wants one and none has a deadline; a timer wakes it at the earliest
// deadline. Passes come at most once every refresh period (the display's,
// else 1/60 s): one wanted sooner waits for the period's end.
class PassScheduler : public QObject {
public:
    // views: the views the program draws (asked for at every turn, so that
    // views made later count). Installs itself as the application's event
    // filter while it lives.
    explicit PassScheduler(std::function<std::vector<GlViewWindow*>()> views);
    ~PassScheduler() override;

    PassScheduler(const PassScheduler&) = delete;
    PassScheduler& operator=(const PassScheduler&) = delete;

    // Turns until running is cleared: handle the events (blocking while
    // nothing is due), then, when a view wants a pass and the period since
    // the last one is over, call pass once. The pass draws the views that
    // want it and calls passDrawn() on each view it handles (also those it
    // does not draw, being hidden), else the loop would come back for them.
    void run(const bool& running, const std::function<void()>& pass);

    // Shortest time between two passes.
    std::chrono::nanoseconds period() const { return period_; }
    void setPeriod(std::chrono::nanoseconds period) { period_ = period; }
    // Passes called so far.
    std::uint64_t passes() const { return passes_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void requestAll();

    std::function<std::vector<GlViewWindow*>()> views_;
    QTimer wake_;
    std::chrono::nanoseconds period_;
    std::uint64_t passes_ = 0;
};
