#pragma once

#include "platform/Workspace.h"

#include <QString>
#include <QStringList>

#include <optional>

// Opens through the desktop's URL handlers (xdg-open and friends).
class LinuxWorkspace : public Workspace {
public:
    void openUrl(const QUrl &url, bool activate) override;
    void openFile(const QString &path) override;
    void openDirectory(const QString &path) override;
    void openNotificationSettings() override;

    // The first notification-settings tool installed on searchPath (a PATH-style list),
    // with its arguments: GNOME, then KDE Plasma, then Xfce.
    static std::optional<QStringList> notificationSettingsCommand(const QString &searchPath);
};
