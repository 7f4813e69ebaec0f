/*
 * Holds one decoded chat message by value; viaAgent is the one field whose key may be missing or
 * null in the JSON.
 */
#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// One chat message of an inbox item.
struct InboxMessage {
    qint64 number = 0;
    QString senderId;
    QString senderName;
    std::optional<QString> viaAgent;
    QString text;
    QStringList fileNames;
    QString createdAt;

    bool operator==(const InboxMessage &) const = default;

    static std::optional<InboxMessage> fromJson(const QJsonObject &object);
};
