/*
 * Decodes one space's connection record; name, connected and reconnectCount are required, the two
 * times and the last error may be missing or null, and any failed read rejects the record.
 */
#include "model/SpaceHealthStatus.h"

#include "model/JsonReader.h"

using namespace Qt::StringLiterals;

std::optional<SpaceHealthStatus> SpaceHealthStatus::fromJson(const QJsonObject &object) {
    JsonReader r(object);
    SpaceHealthStatus space;
    space.name = r.string(u"name"_s);
    space.connected = r.boolean(u"connected"_s);
    space.lastOpenAt = r.optionalString(u"lastOpenAt"_s);
    space.lastEventAt = r.optionalString(u"lastEventAt"_s);
    space.reconnectCount = r.int64(u"reconnectCount"_s);
    space.lastError = r.optionalString(u"lastError"_s);
    if (!r.ok())
        return std::nullopt;
    return space;
}
