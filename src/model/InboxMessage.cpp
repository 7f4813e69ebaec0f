/*
 * Decodes one chat message from JSON: all seven fields are read first, then a single ok() check
 * turns any failed read into nullopt, so no half-filled message gets out.
 */
#include "model/InboxMessage.h"

#include "model/JsonReader.h"

using namespace Qt::StringLiterals;

std::optional<InboxMessage> InboxMessage::fromJson(const QJsonObject &object) {
    JsonReader r(object);
    InboxMessage m;
    m.number = r.int64(u"number"_s);
    m.senderId = r.string(u"senderId"_s);
    m.senderName = r.string(u"senderName"_s);
    m.viaAgent = r.optionalString(u"viaAgent"_s);
    m.text = r.string(u"text"_s);
    m.fileNames = r.stringArray(u"fileNames"_s);
    m.createdAt = r.string(u"createdAt"_s);
    if (!r.ok())
        return std::nullopt;
    return m;
}
