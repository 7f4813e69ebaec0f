#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// The reply that was sent for an item.
struct InboxReply {
    QString sentAt;
    qint64 messageNumber = 0;
    QString text;
    QStringList mentionedUserIds;

    bool operator==(const InboxReply &) const = default;

    static std::optional<InboxReply> fromJson(const QJsonObject &object);
};
