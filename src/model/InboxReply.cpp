/*
 * Decodes a sent reply from JSON; all four keys are required, so one missing, null or wrongly
 * typed value yields nullopt.
 */
#include "model/InboxReply.h"

#include "model/JsonReader.h"

using namespace Qt::StringLiterals;

std::optional<InboxReply> InboxReply::fromJson(const QJsonObject &object) {
    JsonReader r(object);
    InboxReply reply;
    reply.sentAt = r.string(u"sentAt"_s);
    reply.messageNumber = r.int64(u"messageNumber"_s);
    reply.text = r.string(u"text"_s);
    reply.mentionedUserIds = r.stringArray(u"mentionedUserIds"_s);
    if (!r.ok())
        return std::nullopt;
    return reply;
}
