#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// One configured chat space, as far as the companion reads it.
struct ChannelSpaceLite {
    QString id;
    QString name;

    bool operator==(const ChannelSpaceLite &) const = default;

    static std::optional<ChannelSpaceLite> fromJson(const QJsonObject &object);
};
