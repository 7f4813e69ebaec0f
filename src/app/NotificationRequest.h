#pragma once

#include <QString>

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
};
