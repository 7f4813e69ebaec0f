#pragma once

#include "platform/Workspace.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

// Opens through the desktop: the OpenURI portal where one runs (it also serves sandboxed
// and remote sessions), else xdg-open started detached. Qt Core and D-Bus only, so the
// modes without interface open links too.
class LinuxWorkspace : public Workspace {
public:
    // bus: where the portal is looked for (tests hand in a private bus).
    explicit LinuxWorkspace(const QDBusConnection &bus = QDBusConnection::sessionBus());

    // Only http and https links; anything else is dropped.
    void openUrl(const QUrl &url, bool activate) override;
    void openFile(const QString &path) override;
    void openDirectory(const QString &path) override;
    void openNotificationSettings() override;

    // The first notification-settings tool installed on searchPath (a PATH-style list),
    // with its arguments: GNOME, then KDE Plasma, then Xfce.
    static std::optional<QStringList> notificationSettingsCommand(const QString &searchPath);

private:
    bool portalRuns() const;
    // Asks the portal; xdg-open opens fallbackTarget when the portal refuses or fails.
    void callPortal(const QString &method, const QVariantList &arguments, const QString &fallbackTarget);
    void openLocalPath(const QString &method, const QString &path);
    static void startDetached(const QString &program, const QStringList &arguments);

    QDBusConnection m_bus;
    // Keeps the answers of pending portal calls from arriving after we are gone.
    QObject m_context;
};
