#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// Steps run inside a main loop, one after the other, each once the one
// before is done; a step not done within its time stops the loop with a
// failure.
class LoopScript {
public:
    struct Step {
        const char* what;
        std::function<void()> start;
        std::function<bool()> done;
    };
    LoopScript(bool& running, std::vector<Step> steps) : running_(running), steps_(std::move(steps)) {
        QObject::connect(&poll_, &QTimer::timeout, [this] { turn(); });
        poll_.start(10);
    }
    std::string failure;

private:
    void turn() {
        using clock = std::chrono::steady_clock;
        if (next_ >= steps_.size()) {
            running_ = false;
            poll_.stop();
            return;
        }
        Step& step = steps_[next_];
        if (!started_) {
            started_ = true;
            giveUpAt_ = clock::now() + std::chrono::seconds(20);
            if (step.start)
                step.start();
        }
        if (step.done()) {
            ++next_;
            started_ = false;
        } else if (clock::now() > giveUpAt_) {
            failure = std::string("gave up waiting: ") + step.what;
            running_ = false;
            poll_.stop();
        }
    }

    bool& running_;
    std::vector<Step> steps_;
    QTimer poll_;
    std::size_t next_ = 0;
    bool started_ = false;
    std::chrono::steady_clock::time_point giveUpAt_;
};

