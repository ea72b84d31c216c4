#include "main_loop.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <thread>

void runBlockingLoop(const bool& running, const std::function<void()>& pass) {
    while (running) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        // Objects released with deleteLater are deleted here: without exec()
        // nothing else would run the deferred deletions.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        pass();
    }
}

void runPacedLoop(const bool& running, const std::function<void()>& pass, int periodMilliseconds) {
    using clock = std::chrono::steady_clock;
    while (running) {
        const auto begin = clock::now();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        pass();
        const auto end = begin + std::chrono::milliseconds(periodMilliseconds);
        if (running && clock::now() < end)
            std::this_thread::sleep_until(end);
    }
}
