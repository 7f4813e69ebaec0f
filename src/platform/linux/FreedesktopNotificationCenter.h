#pragma once

#include "platform/NotificationCenter.h"

#include <QDBusConnection>
#include <QHash>
#include <QStringList>

#include <optional>

class GnomeNotificationSwitch;

// NotificationCenter on the freedesktop notification service (org.freedesktop.Notifications)
// of the session bus. The service being reachable counts as authorised, unless the user
// switched this application's notifications off in GNOME's settings (denied); asking for
// authorisation is one attempt to have the bus start the service.
class FreedesktopNotificationCenter final : public NotificationCenter {
    Q_OBJECT

public:
    static inline const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");
    static inline const QString appName = QStringLiteral("Burrowly Channel");
    static inline const QString appIcon = QStringLiteral("burrowly-channel");
    static inline const QString desktopEntry = QStringLiteral("burrowly-channel");
    static inline const QString notificationCategory = QStringLiteral("im.received");
    static inline const QString defaultSoundName = QStringLiteral("message-new-instant");

    explicit FreedesktopNotificationCenter(QObject *parent = nullptr);
    FreedesktopNotificationCenter(const QDBusConnection &connection, QObject *parent = nullptr);

    void getAuthorizationStatus(StatusCallback callback) override;
    void requestAuthorization(RequestCallback callback) override;
    void setNotificationCategories(const QList<Category> &categories) override;
    void add(const QString &identifier, const Content &content, AddCallback callback) override;

    // The body as sent: the subtitle leads on its own line, and with markup support the
    // outside text is escaped so that it is shown, not interpreted.
    static QString composeBody(const QString &subtitle, const QString &body, bool escapeMarkup);
    static QString escapeMarkup(const QString &text);

private Q_SLOTS:
    void onActionInvoked(uint id, const QString &actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    struct Posted {
        QString identifier;
        QVariantMap userInfo;
    };

    QString noBusError() const;
    void withCapabilities(std::function<void(const QStringList &)> next);
    void sendNotify(const QString &identifier, const Content &content, const QStringList &capabilities,
                    AddCallback callback);
    QStringList actionsFor(const QString &categoryIdentifier) const;

    QDBusConnection m_bus;
    QList<Category> m_categories;
    std::optional<QStringList> m_capabilities;
    QHash<uint, Posted> m_posted;
    GnomeNotificationSwitch *m_appSwitch = nullptr;
};
