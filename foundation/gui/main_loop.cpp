#include "foundation_gui/main_loop.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

#include <algorithm>
#include <limits>

#include "foundation_gui/gl_view_window.h"

namespace {

using Clock = std::chrono::steady_clock;

// Clock ticks are steady-clock counts (utilities.h), as the deadlines are.
std::int64_t nowTick() {
    return static_cast<std::int64_t>(Clock::now().time_since_epoch().count());
}

std::chrono::nanoseconds refreshPeriod() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double rate = screen != nullptr ? screen->refreshRate() : 0.0;
    const double hertz = rate >= 20.0 && rate <= 500.0 ? rate : 60.0;
    return std::chrono::nanoseconds(static_cast<std::int64_t>(1e9 / hertz));
}

} // namespace

PassScheduler::PassScheduler(std::function<std::vector<GlViewWindow*>()> views)
    : views_(std::move(views)), period_(refreshPeriod()) {
    wake_.setSingleShot(true);
    wake_.setTimerType(Qt::PreciseTimer);
    // The timer's event alone wakes the loop; the turn looks at the views.
    connect(&wake_, &QTimer::timeout, this, [] {});
    QCoreApplication::instance()->installEventFilter(this);
}

PassScheduler::~PassScheduler() {
    if (QCoreApplication::instance() != nullptr)
        QCoreApplication::instance()->removeEventFilter(this);
}

void PassScheduler::requestAll() {
    for (GlViewWindow* view : views_())
        if (view != nullptr)
            view->requestPass();
}

bool PassScheduler::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::InputMethod:
        requestAll();
        break;
    case QEvent::MouseMove:
        // A move with a button held drags something (a scroll bar, a
        // selection); a bare move changes only the view it is in, which
        // asks for its own pass.
        if (static_cast<QMouseEvent*>(event)->buttons() != Qt::NoButton)
            requestAll();
        break;
    default:
        if (event->type() >= QEvent::User && event->type() <= QEvent::MaxUser)
            requestAll(); // the programs' own messages
        break;
    }
    return QObject::eventFilter(watched, event);
}

void PassScheduler::run(const bool& running, const std::function<void()>& pass) {
    std::int64_t lastPass = std::numeric_limits<std::int64_t>::min() / 2;
    const auto period = static_cast<std::int64_t>(period_.count());
    while (running) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        // Objects released with deleteLater are deleted here: without exec()
        // nothing else would run the deferred deletions.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!running)
            break;
        std::int64_t now = nowTick();
        bool due = false;
        for (GlViewWindow* view : views_())
            due = due || (view != nullptr && view->passDue(now));
        if (due && now - lastPass >= period) {
            lastPass = now;
            ++passes_;
            pass();
            now = nowTick();
        }
        // When must the loop look again? A request waits for the period's
        // end; a deadline for itself.
        std::int64_t next = GlViewWindow::kNoPassDeadline;
        for (GlViewWindow* view : views_()) {
            if (view == nullptr)
                continue;
            if (view->passRequested())
                next = std::min(next, lastPass + period);
            next = std::min(next, std::max(view->passDeadline(), lastPass + period));
        }
        if (next == GlViewWindow::kNoPassDeadline) {
            wake_.stop();
            continue;
        }
        const std::int64_t wait = std::max<std::int64_t>(0, next - now);
        // Whole milliseconds, rounded up: the loop wakes at or after the
        // moment, never just before it.
        wake_.start(static_cast<int>(std::min<std::int64_t>((wait + 999'999) / 1'000'000, 1 << 30)));
    }
    wake_.stop();
}
