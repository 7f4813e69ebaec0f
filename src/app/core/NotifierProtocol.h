#pragma once

#include "app/core/IncomingCommand.h"
#include "app/core/NotificationDelivery.h"
#include "app/core/OutputWriter.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>
#include <semaphore>

Q_DECLARE_METATYPE(std::optional<QString>)

// The notifier's line protocol: one JSON command per input line, answers written through
// the OutputWriter. handleDaemonLine runs on the reader thread and answers what needs
// nothing but the line at once; every other command crosses to the main thread, where the
// notification centre, the store and the interface live, and its signals are raised there.
class NotifierProtocol : public QObject {
    Q_OBJECT

public:
    NotifierProtocol(const OutputWriter &output, NotificationDelivery &delivery, QObject *parent = nullptr);

    void emitReadyLine();
    void handleDaemonLine(const QByteArray &line);
    // A line the reader refused for its length: answered like any line that does not decode.
    void handleOverlongLine();

Q_SIGNALS:
    void notifyReceived(const QString &title, const QString &body, const std::optional<QString> &inboxItemId);
    void inboxUpdateRequested();
    void showInboxRequested(const std::optional<QString> &itemId);

private:
    void handleCommand(const IncomingCommand &command);
    void writeBadLine();

    // Commands handed to the main thread and not handled yet. The reader waits once this
    // many are queued, so a daemon that writes faster than the main thread works leaves its
    // lines in the pipe, which the kernel bounds, instead of in a growing event queue.
    static constexpr std::ptrdiff_t maxQueuedCommands = 256;
    std::counting_semaphore<maxQueuedCommands> m_queueSlots{maxQueuedCommands};

    const OutputWriter &m_output;
    NotificationDelivery &m_delivery;
};
