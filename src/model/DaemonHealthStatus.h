#pragma once

#include "model/ProcessLiveness.h"
#include "model/SpaceHealthStatus.h"

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>

#include <optional>

// The daemon's status.json.
struct DaemonHealthStatus {
    qint32 pid = 0;
    QString startedAt;
    QString updatedAt;
    // Keyed by whatever the daemon uses; the keys carry no meaning here. The map's
    // order (by key, which is also the order Qt reads a JSON object in) is the stable
    // iteration order primarySpaceName and firstError rely on.
    QMap<QString, SpaceHealthStatus> connectedSpaces;
    qint64 notificationsSent = 0;
    std::optional<QString> lastNotificationAt;
    std::optional<QString> notifierAuthStatus;

    bool operator==(const DaemonHealthStatus &) const = default;

    static std::optional<DaemonHealthStatus> fromJson(const QJsonObject &object);
    static std::optional<DaemonHealthStatus> fromJsonBytes(const QByteArray &bytes);

    // pid > 0 and isRunning says that process exists.
    bool isProcessAlive(const IsProcessRunning &isRunning) const;
    // A stale file of a dead daemon never counts as connected.
    bool isAnySpaceConnected(const IsProcessRunning &isRunning) const;
    // Name of the first space, "Burrowly" when there is none.
    QString primarySpaceName() const;
    // First non-empty lastError in map order.
    std::optional<QString> firstError() const;
};
