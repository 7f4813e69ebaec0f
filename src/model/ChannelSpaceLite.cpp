/*
 * Reads one space's id and name from JSON; a single check at the end yields both or nothing.
 */
#include "model/ChannelSpaceLite.h"

#include "model/JsonReader.h"

using namespace Qt::StringLiterals;

std::optional<ChannelSpaceLite> ChannelSpaceLite::fromJson(const QJsonObject &object) {
    JsonReader r(object);
    ChannelSpaceLite space;
    space.id = r.string(u"id"_s);
    space.name = r.string(u"name"_s);
    if (!r.ok())
        return std::nullopt;
    return space;
}
