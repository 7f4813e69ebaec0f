#pragma once

#include "model/InboxAgentRun.h"
#include "model/InboxMessage.h"
#include "model/InboxReply.h"
#include "model/InboxStatus.h"
#include "model/ProcessLiveness.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One inbox item file: a conversation in which the user was @-mentioned.
// Decoding is all or nothing; an item that breaks any rule is not an item.
struct InboxItem {
    qint64 schemaVersion = 0;
    QString id;
    QString createdAt;
    QString updatedAt;
    InboxStatus status = InboxStatus::newItem;
    QString spaceId;
    QString spaceName;
    QString conversationId;
    QString conversationTitle;
    QString conversationUrl;
    qint64 firstNumber = 0;
    qint64 lastNumber = 0;
    QStringList matchedReasons;
    QList<InboxMessage> messages;
    std::optional<InboxAgentRun> agent;
    std::optional<InboxReply> reply;

    bool operator==(const InboxItem &) const = default;

    static std::optional<InboxItem> fromJson(const QJsonObject &object);
    // The whole file: one JSON object at the top level.
    static std::optional<InboxItem> fromJsonBytes(const QByteArray &bytes);

    // The pid whose process decides whether the agent run is alive: dispatched, agent
    // present and unfinished, pid > 0. None when no process could make it alive.
    std::optional<qint64> agentRunPid() const;
    // agentRunPid() exists and isRunning says its process does.
    bool isAgentRunAlive(const IsProcessRunning &isRunning) const;
    // "A", "A、B（3 条）", "A、B 等 4 人（4 条）", or "未知成员" without messages.
    QString senderSummary() const;
    // One line from the last message: its text with white space collapsed, else its
    // attachments as "[附件: a、b]", else "(无文字)".
    QString previewText() const;
};
