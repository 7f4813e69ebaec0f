#pragma once

#include "platform/NotificationCenter.h"

#include <QDBusConnection>
#include <QHash>
#include <QStringList>

#include <optional>

class GnomeNotificationSwitch;

// NotificationCenter on the freedesktop notification service (org.freedesktop.Notifications)
// of the session bus, or on GTK's (org.gtk.Notifications) where the session offers it, so
// that a click still reaches a companion after the poster has ended. The service being reachable counts as
// authorised, unless the user switched this application's notifications off in GNOME's settings (denied);
// asking for authorisation is one attempt to have the bus start the service.
class FreedesktopNotificationCenter final : public NotificationCenter {
    Q_OBJECT

public:
    static inline const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");
    static inline const QString appName = QStringLiteral("Burrowly Channel");
    static inline const QString appIcon = QStringLiteral("burrowly-channel");
    // The application id: desktop entry, D-Bus name and GNOME's per-application settings.
    static inline const QString desktopEntry = QStringLiteral("cn.larkspan.burrowly_channel");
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
    void addToFreedesktop(const QString &identifier, const Content &content, AddCallback callback);
    // Posts through org.gtk.Notifications; otherwise() when the session has no such service
    // or it refused the notification (GNOME does for an application it cannot find).
    void addToGtk(const QString &identifier, const Content &content, AddCallback callback,
                  std::function<void()> otherwise);
    void sendNotify(const QString &identifier, const Content &content, const QStringList &capabilities,
                    AddCallback callback);
    QStringList actionsFor(const QString &categoryIdentifier) const;

    QDBusConnection m_bus;
    QList<Category> m_categories;
    std::optional<QStringList> m_capabilities;
    QHash<uint, Posted> m_posted;
    GnomeNotificationSwitch *m_appSwitch = nullptr;
};
