#pragma once

#include "app/NotificationDelivery.h"
#include "app/OutputWriter.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>

Q_DECLARE_METATYPE(std::optional<QString>)

// The notifier's line protocol: one JSON command per input line, answers written through
// the OutputWriter. handleDaemonLine runs on the reader thread and answers what it can at
// once; effects on the store and the interface leave as queued signals, so they run on the
// main thread where their receivers live.
class NotifierProtocol : public QObject {
    Q_OBJECT

public:
    NotifierProtocol(const OutputWriter &output, NotificationDelivery &delivery, QObject *parent = nullptr);

    void emitReadyLine();
    void handleDaemonLine(const QByteArray &line);

Q_SIGNALS:
    void notifyReceived(const QString &title, const QString &body, const std::optional<QString> &inboxItemId);
    void inboxUpdateRequested();
    void showInboxRequested(const std::optional<QString> &itemId);

private:
    const OutputWriter &m_output;
    NotificationDelivery &m_delivery;
};
