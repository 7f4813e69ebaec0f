#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// The drafting agent's run on an item; finishedAt stays absent while it runs.
struct InboxAgentRun {
    QString startedAt;
    std::optional<QString> finishedAt;
    std::optional<qint32> pid;
    std::optional<QString> model;
    std::optional<QString> sessionId;
    std::optional<QString> note;
    std::optional<QString> summary;
    std::optional<QString> draft;
    std::optional<QString> error;
    std::optional<QString> logPath;

    bool operator==(const InboxAgentRun &) const = default;

    static std::optional<InboxAgentRun> fromJson(const QJsonObject &object);
};
