/*
 * Builds the JSON trees that the round-trip checks print, decode and compare with the first
 * decoded record. The public functions in recordjson each take a whole record and hand its nested
 * parts to the file-local overloads, which return finished objects to embed. The fuzz targets pass
 * these functions to checkRoundTrip, so a key that is misspelled or left out here can fail a
 * property even when the decoder is right.
 */
#include "RecordJson.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace {

// Presence alone decides, not the value: an optional holding 0 or an empty string still gets its
// key, so it stays distinct from an empty optional.
template <typename T> void putOptional(QJsonObject &object, const QString &key, const std::optional<T> &value) {
    if (value)
        object.insert(key, *value);
}

QJsonObject toJson(const InboxMessage &message) {
    QJsonObject object{{u"number"_s, message.number},
                       {u"senderId"_s, message.senderId},
                       {u"senderName"_s, message.senderName},
                       {u"text"_s, message.text},
                       {u"fileNames"_s, QJsonArray::fromStringList(message.fileNames)},
                       {u"createdAt"_s, message.createdAt}};
    putOptional(object, u"viaAgent"_s, message.viaAgent);
    return object;
}

// Only startedAt is unconditional. A run still in progress has no finishedAt key, and the inbox
// fuzz target relies on that difference surviving when it checks agentRunPid.
QJsonObject toJson(const InboxAgentRun &run) {
    QJsonObject object{{u"startedAt"_s, run.startedAt}};
    putOptional(object, u"finishedAt"_s, run.finishedAt);
    putOptional(object, u"pid"_s, run.pid);
    putOptional(object, u"model"_s, run.model);
    putOptional(object, u"sessionId"_s, run.sessionId);
    putOptional(object, u"note"_s, run.note);
    putOptional(object, u"summary"_s, run.summary);
    putOptional(object, u"draft"_s, run.draft);
    putOptional(object, u"error"_s, run.error);
    putOptional(object, u"logPath"_s, run.logPath);
    return object;
}

QJsonObject toJson(const InboxReply &reply) {
    return {{u"sentAt"_s, reply.sentAt},
            {u"messageNumber"_s, reply.messageNumber},
            {u"text"_s, reply.text},
            {u"mentionedUserIds"_s, QJsonArray::fromStringList(reply.mentionedUserIds)}};
}

QJsonObject toJson(const SpaceHealthStatus &space) {
    QJsonObject object{{u"name"_s, space.name},
                       {u"connected"_s, space.connected},
                       {u"reconnectCount"_s, space.reconnectCount}};
    putOptional(object, u"lastOpenAt"_s, space.lastOpenAt);
    putOptional(object, u"lastEventAt"_s, space.lastEventAt);
    putOptional(object, u"lastError"_s, space.lastError);
    return object;
}

} // namespace

namespace recordjson {

QJsonObject toJson(const InboxItem &item) {
    QJsonArray messages;
    // The leading :: is needed: inside recordjson, plain toJson finds this namespace's own
    // overloads first, and none of them takes a message. Appending in list order keeps the
    // messages in sequence.
    for (const InboxMessage &message : item.messages)
        messages.append(::toJson(message));
    QJsonObject object{{u"schemaVersion"_s, item.schemaVersion},
                       {u"id"_s, item.id},
                       {u"createdAt"_s, item.createdAt},
                       {u"updatedAt"_s, item.updatedAt},
                       {u"status"_s, rawValue(item.status)},
                       {u"spaceId"_s, item.spaceId},
                       {u"spaceName"_s, item.spaceName},
                       {u"conversationId"_s, item.conversationId},
                       {u"conversationTitle"_s, item.conversationTitle},
                       {u"conversationUrl"_s, item.conversationUrl},
                       {u"firstNumber"_s, item.firstNumber},
                       {u"lastNumber"_s, item.lastNumber},
                       {u"matchedReasons"_s, QJsonArray::fromStringList(item.matchedReasons)},
                       {u"messages"_s, messages}};
    // The agent and reply are records, not plain JSON values, so they are converted first and
    // cannot go through putOptional.
    if (item.agent)
        object.insert(u"agent"_s, ::toJson(*item.agent));
    if (item.reply)
        object.insert(u"reply"_s, ::toJson(*item.reply));
    return object;
}

QJsonObject toJson(const DaemonHealthStatus &status) {
    QJsonObject spaces;
    // The map key becomes the JSON key, while the space's name is written separately inside its
    // object, so the two may differ. QJsonObject keeps its keys sorted, so iteration order does
    // not affect the printed text.
    for (auto it = status.connectedSpaces.constBegin(); it != status.connectedSpaces.constEnd(); ++it)
        spaces.insert(it.key(), ::toJson(it.value()));
    QJsonObject object{{u"pid"_s, status.pid},
                       {u"startedAt"_s, status.startedAt},
                       {u"updatedAt"_s, status.updatedAt},
                       {u"connectedSpaces"_s, spaces},
                       {u"notificationsSent"_s, status.notificationsSent}};
    putOptional(object, u"lastNotificationAt"_s, status.lastNotificationAt);
    putOptional(object, u"notifierAuthStatus"_s, status.notifierAuthStatus);
    return object;
}

QJsonObject toJson(const ChannelConfigLite &config) {
    QJsonObject object;
    putOptional(object, u"webAppUrl"_s, config.webAppUrl);
    // A present but empty list is written as [], an absent one leaves the key out. With neither
    // field set the result is {}.
    if (config.spaces) {
        QJsonArray spaces;
        for (const ChannelSpaceLite &space : *config.spaces)
            spaces.append(QJsonObject{{u"id"_s, space.id}, {u"name"_s, space.name}});
        object.insert(u"spaces"_s, spaces);
    }
    return object;
}

} // namespace recordjson
