#pragma once

#include <QString>
#include <QUrl>

// The desktop's way of opening things: links in the browser, files in their default
// application, folders in the file manager, and the system's notification settings.
class Workspace {
public:
    virtual ~Workspace() = default;

    // activate asks for the opening application to come to the front.
    virtual void openUrl(const QUrl &url, bool activate) = 0;
    virtual void openFile(const QString &path) = 0;
    virtual void openDirectory(const QString &path) = 0;
    // Does nothing where the desktop offers no such settings page.
    virtual void openNotificationSettings() = 0;
};
