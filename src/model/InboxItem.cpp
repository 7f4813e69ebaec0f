/*
 * Parses an inbox item with its nested messages, agent run and reply, then derives what callers
 * need from it: the pid of a run still in progress, and short sender and preview texts. A failure
 * recorded in the reader at any step discards the whole item.
 */
#include "model/InboxItem.h"

#include "model/JsonReader.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

std::optional<InboxItem> InboxItem::fromJson(const QJsonObject &object) {
    JsonReader r(object);
    InboxItem item;
    item.schemaVersion = r.int64(u"schemaVersion"_s);
    item.id = r.string(u"id"_s);
    item.createdAt = r.string(u"createdAt"_s);
    item.updatedAt = r.string(u"updatedAt"_s);
    const QString status = r.string(u"status"_s);
    // Converted only while the reads so far succeeded; an unknown status word rejects the item
    // instead of leaving a default status.
    if (r.ok()) {
        if (const auto parsed = fromRawValue<InboxStatus>(status))
            item.status = *parsed;
        else
            r.fail();
    }
    item.spaceId = r.string(u"spaceId"_s);
    item.spaceName = r.string(u"spaceName"_s);
    item.conversationId = r.string(u"conversationId"_s);
    item.conversationTitle = r.string(u"conversationTitle"_s);
    item.conversationUrl = r.string(u"conversationUrl"_s);
    item.firstNumber = r.int64(u"firstNumber"_s);
    item.lastNumber = r.int64(u"lastNumber"_s);
    item.matchedReasons = r.stringArray(u"matchedReasons"_s);
    item.messages = r.recordArray<InboxMessage>(u"messages"_s);
    item.agent = r.optionalRecord<InboxAgentRun>(u"agent"_s);
    item.reply = r.optionalRecord<InboxReply>(u"reply"_s);
    if (!r.ok())
        return std::nullopt;
    return item;
}

std::optional<InboxItem> InboxItem::fromJsonBytes(const QByteArray &bytes) {
    const std::optional<QJsonObject> object = parseJsonObject(bytes);
    if (!object)
        return std::nullopt;
    return fromJson(*object);
}

std::optional<qint64> InboxItem::agentRunPid() const {
    if (status != InboxStatus::dispatched)
        return std::nullopt;
    // A finished run yields no pid even if one is recorded, because the system may have given that
    // number to another process.
    if (!agent || agent->finishedAt)
        return std::nullopt;
    if (!agent->pid || *agent->pid <= 0)
        return std::nullopt;
    return agent->pid;
}

bool InboxItem::isAgentRunAlive(const IsProcessRunning &isRunning) const {
    const std::optional<qint64> pid = agentRunPid();
    return pid && isRunning(*pid);
}

QString InboxItem::senderSummary() const {
    QStringList names;
    for (const InboxMessage &message : messages) {
        // Senders are told apart by name alone, in order of first appearance, so two people
        // sharing a name count as one.
        if (!names.contains(message.senderName))
            names.append(message.senderName);
    }
    if (names.isEmpty())
        return u"未知成员"_s;

    // Messages from A, B, A and C give three names and four messages: "A、B 等 3 人（4 条）". A single
    // message gets no count.
    QString summary = names.mid(0, 2).join(u'、');
    if (names.size() >= 3)
        summary += u" 等 "_s + QString::number(names.size()) + u" 人"_s;
    if (messages.size() > 1)
        summary += u"（"_s + QString::number(messages.size()) + u" 条）"_s;
    return summary;
}

QString InboxItem::previewText() const {
    if (messages.isEmpty())
        return u"(无文字)"_s;
    const InboxMessage &last = messages.constLast();

    static const QRegularExpression whiteSpace(u"\\s+"_s, QRegularExpression::UseUnicodePropertiesOption);
    // Works on a copy because replace edits in place. Text of nothing but whitespace ends up empty
    // here and falls through to the file names.
    const QString collapsed = QString(last.text).replace(whiteSpace, u" "_s).trimmed();
    if (!collapsed.isEmpty())
        return collapsed;
    if (!last.fileNames.isEmpty())
        return u"[附件: "_s + last.fileNames.join(u'、') + u"]"_s;
    return u"(无文字)"_s;
}
