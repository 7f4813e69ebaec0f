#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// Connection health of one chat space, as the daemon records it.
struct SpaceHealthStatus {
    QString name;
    bool connected = false;
    std::optional<QString> lastOpenAt;
    std::optional<QString> lastEventAt;
    qint64 reconnectCount = 0;
    std::optional<QString> lastError;

    bool operator==(const SpaceHealthStatus &) const = default;

    static std::optional<SpaceHealthStatus> fromJson(const QJsonObject &object);
};
