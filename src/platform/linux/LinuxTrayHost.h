#pragma once

#include "platform/TrayHost.h"

#include <QDBusConnection>

class QDBusServiceWatcher;
class X11SelectionWatch;

// A tray host on the Linux desktop: a StatusNotifierWatcher on the session bus that says a
// host is registered with it (what Qt asks before it exports an item), or an XEmbed tray
// manager owning _NET_SYSTEM_TRAY_S0. Both are followed while the application runs, so a
// panel that starts later is noticed. Make it after the application object.
class LinuxTrayHost final : public TrayHost {
    Q_OBJECT

public:
    explicit LinuxTrayHost(const QDBusConnection &bus = QDBusConnection::sessionBus(),
                           QObject *parent = nullptr);

    bool isAvailable() const override;
    std::optional<QPoint> takeActivationPoint() override;

private Q_SLOTS:
    // The watcher's StatusNotifierHostRegistered signal.
    void hostRegistered();

private:
    void askWatcherForHost(int attempt);
    void update();

    QDBusConnection m_bus;
    QDBusServiceWatcher *m_watcher;
    X11SelectionWatch *m_xembedTray;
    bool m_statusNotifierHost = false;
    bool m_available = false;
};
