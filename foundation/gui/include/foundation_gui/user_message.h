#pragma once

#include <QEvent>

#include <type_traits>

class QObject;

// Numbered, parameterless messages between windows (the engine's window
// messages 1025, 1026, ...). One registered event type carries the number.
// sendUserMessage delivers synchronously: the receiver has handled it when the
// call returns. postUserMessage queues it for the event loop.
//
// Each receiver names its messages in an enum of its own (the numbers are
// the engine's) and handles them in its event() override:
//     switch (userMessageOf<MapViewMessage>(event)) { ... }
// A number the receiver does not know is a programming error: it calls
// unknownUserMessage, which asserts.

constexpr int kUserMessageBase = 1024; // the first user message is 1025

QEvent::Type userMessageEventType();

class UserMessageEvent : public QEvent {
public:
    explicit UserMessageEvent(int message) : QEvent(userMessageEventType()), message_(message) {}
    int message() const { return message_; }

private:
    int message_;
};

// Sends message to target and returns whether target accepted it. A null
// target is ignored (a send to a window that no longer exists does nothing).
bool sendUserMessage(QObject* target, int message);
void postUserMessage(QObject* target, int message);
// The message number of a user message event, 0 for any other event.
int userMessageOf(const QEvent* event);

// The typed forms: a receiver's enum of messages.
template <typename Message>
    requires std::is_enum_v<Message>
bool sendUserMessage(QObject* target, Message message) {
    return sendUserMessage(target, static_cast<int>(message));
}
template <typename Message>
    requires std::is_enum_v<Message>
void postUserMessage(QObject* target, Message message) {
    postUserMessage(target, static_cast<int>(message));
}
// The message of a user message event as the receiver's enum; Message{} (0)
// for any other event.
template <typename Message>
    requires std::is_enum_v<Message>
Message userMessageOf(const QEvent* event) {
    return static_cast<Message>(userMessageOf(event));
}

// A receiver got a message number it has no name for: asserts (builds with
// assertions on); otherwise the message is dropped.
void unknownUserMessage(const char* receiver, int message);
