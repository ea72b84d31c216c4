#pragma once

#include <QObject>
#include <QPointer>

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

// A signal for the programs' own objects (the project builds without moc):
// callbacks connected with a context object, called in the order they were
// connected. A callback whose context has been destroyed is no longer called,
// as a Qt connection to a receiver ends with the receiver.
//
// Calls are direct, on the notifying thread. A callback may connect further
// callbacks (they are called from the next notification on).
template <typename... Args>
class Notifier {
public:
    void connect(const QObject* context, std::function<void(Args...)> callback) {
        callbacks_.push_back({QPointer<const QObject>(context), std::move(callback)});
    }

    void notify(Args... args) const {
        const std::size_t count = callbacks_.size();
        for (std::size_t i = 0; i < count; ++i) {
            // Copied: a callback may connect another, which may move the list.
            const Connected entry = callbacks_[i];
            if (entry.context != nullptr)
                entry.callback(args...);
        }
    }

private:
    struct Connected {
        QPointer<const QObject> context;
        std::function<void(Args...)> callback;
    };
    std::vector<Connected> callbacks_;
};
