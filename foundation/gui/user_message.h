#pragma once

#include <QEvent>

class QObject;

// Numbered, parameterless messages between windows (the engine's window
// messages 1025, 1026, ...). One registered event type carries the number.
// sendUserMessage delivers synchronously: the receiver has handled it when the
// call returns. postUserMessage queues it for the event loop.
//
// A receiver handles them in its event() override:
//     if (int message = userMessageOf(event)) { ...; return true; }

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
