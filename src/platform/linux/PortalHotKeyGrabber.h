#pragma once

#include "platform/HotKeyGrabber.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QString>
#include <QVariantMap>

class QDBusMessage;

// Ctrl+Alt+P through the desktop portal's GlobalShortcuts interface, for Wayland sessions
// where no client may grab keys (KDE Plasma 5.27+, GNOME 48+). The portal asks the user to
// confirm the binding; the shortcut is offered with Ctrl+Alt+P as its preferred trigger.
class PortalHotKeyGrabber final : public HotKeyGrabber {
    Q_OBJECT

public:
    static inline const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
    static inline const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
    static inline const QString shortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
    static inline const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
    static inline const QString sessionInterface = QStringLiteral("org.freedesktop.portal.Session");
    static inline const QString shortcutId = QStringLiteral("open-inbox");

    explicit PortalHotKeyGrabber(QObject *parent = nullptr);
    // For tests: a private bus with a portal of the test's own.
    explicit PortalHotKeyGrabber(const QDBusConnection &bus, QObject *parent = nullptr);
    ~PortalHotKeyGrabber() override;

    // True when the portal offers global shortcuts; the binding itself completes later.
    bool registerControlOptionP() override;
    void unregister() override;

    // The session, once the portal made one.
    QString sessionHandle() const { return m_session; }

private Q_SLOTS:
    void onSessionCreated(uint response, const QVariantMap &results);
    void onActivated(const QDBusObjectPath &session, const QString &id, qulonglong timestamp,
                     const QVariantMap &options);

private:
    QString requestPath(const QString &token) const;
    void bindShortcuts();

    QDBusConnection m_bus;
    QString m_session;
    int m_tokens = 0;
};
