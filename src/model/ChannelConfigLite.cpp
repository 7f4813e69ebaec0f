/*
 * Turns the daemon's config JSON into a record in two stages, bytes to object and object to
 * fields, and gives nullopt when either stage fails.
 */
#include "model/ChannelConfigLite.h"

#include "model/JsonReader.h"

using namespace Qt::StringLiterals;

std::optional<ChannelConfigLite> ChannelConfigLite::fromJson(const QJsonObject &object) {
    JsonReader r(object);
    ChannelConfigLite config;
    config.webAppUrl = r.optionalString(u"webAppUrl"_s);
    config.spaces = r.optionalRecordArray<ChannelSpaceLite>(u"spaces"_s);
    // One check covers both reads, so a half-filled config never leaves here.
    if (!r.ok())
        return std::nullopt;
    return config;
}

std::optional<ChannelConfigLite> ChannelConfigLite::fromJsonBytes(const QByteArray &bytes) {
    const std::optional<QJsonObject> object = parseJsonObject(bytes);
    if (!object)
        return std::nullopt;
    return fromJson(*object);
}
