/*
 * Parses the daemon's status JSON into a record and answers questions about it. Parsing is all or
 * nothing: one bad space entry rejects the whole status. The liveness queries take the process
 * check as an argument, and the connection query asks it before trusting any stored flag.
 */
#include "model/DaemonHealthStatus.h"

#include "model/JsonReader.h"

using namespace Qt::StringLiterals;

std::optional<DaemonHealthStatus> DaemonHealthStatus::fromJson(const QJsonObject &object) {
    JsonReader r(object);
    DaemonHealthStatus status;
    status.pid = r.int32(u"pid"_s);
    status.startedAt = r.string(u"startedAt"_s);
    status.updatedAt = r.string(u"updatedAt"_s);
    const QJsonObject spaces = r.object(u"connectedSpaces"_s);
    // The loop ends at the first failure, since the result is discarded anyway.
    for (auto it = spaces.constBegin(); r.ok() && it != spaces.constEnd(); ++it) {
        const std::optional<SpaceHealthStatus> space =
            it->isObject() ? SpaceHealthStatus::fromJson(it->toObject()) : std::nullopt;
        if (!space)
            r.fail();
        else
            status.connectedSpaces.insert(it.key(), *space);
    }
    status.notificationsSent = r.int64(u"notificationsSent"_s);
    status.lastNotificationAt = r.optionalString(u"lastNotificationAt"_s);
    status.notifierAuthStatus = r.optionalString(u"notifierAuthStatus"_s);
    if (!r.ok())
        return std::nullopt;
    return status;
}

std::optional<DaemonHealthStatus> DaemonHealthStatus::fromJsonBytes(const QByteArray &bytes) {
    const std::optional<QJsonObject> object = parseJsonObject(bytes);
    if (!object)
        return std::nullopt;
    return fromJson(*object);
}

bool DaemonHealthStatus::isProcessAlive(const IsProcessRunning &isRunning) const {
    // The order matters: isRunning is never called with zero or a negative pid, which POSIX kill
    // treats as a process group.
    return pid > 0 && isRunning(pid);
}

bool DaemonHealthStatus::isAnySpaceConnected(const IsProcessRunning &isRunning) const {
    if (!isProcessAlive(isRunning))
        return false;
    for (const SpaceHealthStatus &space : connectedSpaces) {
        if (space.connected)
            return true;
    }
    return false;
}

QString DaemonHealthStatus::primarySpaceName() const {
    if (connectedSpaces.isEmpty())
        return u"Burrowly"_s;
    // Lowest key wins, connected or not: with keys "b" and "a", the name under "a" is returned.
    return connectedSpaces.first().name;
}

std::optional<QString> DaemonHealthStatus::firstError() const {
    for (const SpaceHealthStatus &space : connectedSpaces) {
        // An empty error string counts as no error, so the search moves on to later spaces.
        if (space.lastError && !space.lastError->isEmpty())
            return space.lastError;
    }
    return std::nullopt;
}
