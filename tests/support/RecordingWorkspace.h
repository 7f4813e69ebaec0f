#pragma once

#include "platform/Workspace.h"

#include <QStringList>

// Remembers what the store asked the desktop to open, one line per request.
class RecordingWorkspace : public Workspace {
public:
    QStringList calls;

    void openUrl(const QUrl &url, bool activate) override {
        calls << QStringLiteral("url %1 %2")
                     .arg(url.toString(), activate ? QStringLiteral("activate") : QString());
    }
    void openFile(const QString &path) override { calls << QStringLiteral("file ") + path; }
    void openDirectory(const QString &path) override { calls << QStringLiteral("dir ") + path; }
    void openNotificationSettings() override { calls << QStringLiteral("notification-settings"); }
};
