/*
 * Carries numbered messages in one Qt event type that is registered once. Sending delivers at once
 * and returns whether the target accepted; posting queues a heap event that Qt then owns;
 * userMessageOf reads the number back.
 */
#include "foundation_gui/user_message.h"

#include <QCoreApplication>
#include <QObject>
#include <QString>
#include <QtGlobal>

QEvent::Type userMessageEventType() {
    // Registered on the first call only; function-local static initialisation is thread-safe, so
    // every caller gets the same type.
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

bool sendUserMessage(QObject* target, int message) {
    if (target == nullptr)
        return false;
    UserMessageEvent event(message);
    return QCoreApplication::sendEvent(target, &event);
}

void postUserMessage(QObject* target, int message) {
    if (target != nullptr)
        QCoreApplication::postEvent(target, new UserMessageEvent(message));
}

int userMessageOf(const QEvent* event) {
    // 0 stands for "not a user message", so a message numbered 0 cannot be told apart from other
    // events.
    if (event == nullptr || event->type() != userMessageEventType())
        return 0;
    return static_cast<const UserMessageEvent*>(event)->message();
}

void unknownUserMessage(const char* receiver, int message) {
    // Q_ASSERT_X fires only in debug builds; the casts keep release builds free of
    // unused-parameter warnings.
    Q_ASSERT_X(false, receiver, qPrintable(QString("unknown user message %1").arg(message)));
    (void)receiver;
    (void)message;
}
