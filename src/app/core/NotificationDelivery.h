#pragma once

#include "app/core/NotificationRequest.h"
#include "platform/NotificationCenter.h"

#include <QJsonObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

// Turns a notification request into a posted notification on the desktop's notification
// centre and reports the outcome as the map of one result line.
class NotificationDelivery {
public:
    using Status = NotificationCenter::AuthorizationStatus;

    static inline const QString categoryId = QStringLiteral("BURROWLY_MESSAGE");
    static inline const QString openActionId = QStringLiteral("OPEN_CONVERSATION");
    static inline const QString openInboxActionId = QStringLiteral("OPEN_INBOX");
    static inline const QString dismissActionId = QStringLiteral("DISMISS_ITEM");
    static inline const QString systemSoundDirectory =
        QStringLiteral("/usr/share/sounds/freedesktop/stereo/");
    static inline const QString soundExtension = QStringLiteral(".oga");
    static inline const QString permissionDeniedError = QStringLiteral(
        "Notification permission denied. Enable 'Burrowly Channel' in System Settings -> Notifications.");

    // User-info key of a notification posted for another process: a click on it is
    // carried out but not reported as a clicked line.
    static inline const QString postedForAnotherKey = QStringLiteral("postedForAnother");

    using Request = NotificationRequest;

    explicit NotificationDelivery(NotificationCenter *center);

    // The one category every notification belongs to, with its three actions in order.
    static NotificationCenter::Category category();
    void registerCategory();

    void currentStatus(std::function<void(Status)> completion);
    void ensureAuthorization(std::function<void(Status, std::optional<QString> error)> completion);
    // Calls completion exactly once with the result line's map. Callable from any thread;
    // the completion runs on the centre's thread.
    void deliverNotification(const Request &request, std::function<void(QJsonObject)> completion,
                             bool forAnotherProcess = false);

    static NotificationCenter::Content buildContent(const Request &request);
    static std::optional<NotificationCenter::Sound>
    buildSound(const std::optional<QString> &name, const QString &soundDirectory = systemSoundDirectory);

private:
    QPointer<NotificationCenter> m_center;
};

QString authStatusString(NotificationCenter::AuthorizationStatus status);
