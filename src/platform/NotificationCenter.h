#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

// The desktop's notification service as the companion sees it. It lives on the main
// thread and is called only there: the notifier protocol moves each command over from
// its reader thread before it reaches a service. Callbacks and responseReceived arrive
// on the main thread too.
class NotificationCenter : public QObject {
    Q_OBJECT

public:
    // A freedesktop service is either reachable or not; there is no trial or per-app
    // grant to report.
    enum class AuthorizationStatus { notDetermined, denied, authorized };

    struct Action {
        QString identifier;
        QString title;
        bool foreground = false;
        bool operator==(const Action &) const = default;
    };

    struct Category {
        QString identifier;
        QList<Action> actions;
        bool operator==(const Category &) const = default;
    };

    // How a notification sounds: the service's default, a named sound file, or silence
    // (no Sound at all).
    struct Sound {
        enum class Kind { defaultSound, file };
        Kind kind = Kind::defaultSound;
        QString filePath;
        bool operator==(const Sound &) const = default;
    };

    struct Content {
        QString title;
        QString subtitle;
        QString body;
        QString categoryIdentifier;
        QString threadIdentifier;
        std::optional<Sound> sound;
        QVariantMap userInfo;
        bool operator==(const Content &) const = default;
    };

    struct Response {
        QString actionIdentifier;
        QString requestIdentifier;
        QVariantMap userInfo;
    };

    // The action identifier of a click on the notification itself.
    static inline const QString defaultActionIdentifier = QStringLiteral("default");

    using StatusCallback = std::function<void(AuthorizationStatus)>;
    using RequestCallback = std::function<void(bool granted, std::optional<QString> error)>;
    using AddCallback = std::function<void(std::optional<QString> error)>;

    using QObject::QObject;

    virtual void getAuthorizationStatus(StatusCallback callback) = 0;
    virtual void requestAuthorization(RequestCallback callback) = 0;
    virtual void setNotificationCategories(const QList<Category> &categories) = 0;
    virtual void add(const QString &identifier, const Content &content, AddCallback callback) = 0;

Q_SIGNALS:
    // The user answered a notification this process posted.
    void responseReceived(const NotificationCenter::Response &response);
};
