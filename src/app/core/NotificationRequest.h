#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

// One notification to post, as a notify line or the --notify options describe it.
struct NotificationRequest {
    QString id;
    QString title;
    std::optional<QString> subtitle;
    QString body;
    std::optional<QString> url;
    std::optional<QString> threadId;
    std::optional<QString> sound;
    std::optional<QString> inboxItemId;

    bool operator==(const NotificationRequest &) const = default;

    // As one instance hands it to another: absent fields are absent keys.
    QVariantMap toVariantMap() const;
    // None when the id, title or body is missing or any field is not a string.
    static std::optional<NotificationRequest> fromVariantMap(const QVariantMap &map);
};

// The same fields as given, each possibly absent. request() applies the defaults once for
// both ways in: a fresh id, the title "Burrowly" and an empty body.
struct NotificationRequestFields {
    std::optional<QString> id;
    std::optional<QString> title;
    std::optional<QString> subtitle;
    std::optional<QString> body;
    std::optional<QString> url;
    std::optional<QString> threadId;
    std::optional<QString> sound;
    std::optional<QString> inboxItemId;

    bool operator==(const NotificationRequestFields &) const = default;

    NotificationRequest request() const;
};

// A fresh random identifier in upper-case hyphenated form, 36 characters.
QString newNotificationId();
