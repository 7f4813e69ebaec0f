#pragma once

#include "model/ChannelSpaceLite.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The part of the daemon's config.json the companion reads; other keys are ignored.
struct ChannelConfigLite {
    std::optional<QString> webAppUrl;
    std::optional<QList<ChannelSpaceLite>> spaces;

    bool operator==(const ChannelConfigLite &) const = default;

    static std::optional<ChannelConfigLite> fromJson(const QJsonObject &object);
    static std::optional<ChannelConfigLite> fromJsonBytes(const QByteArray &bytes);
};
