#pragma once

#include <QObject>
#include <QProcessEnvironment>
#include <QString>

#include <functional>

// GNOME keeps a notification switch per application (Settings → Notifications), under
// org.gnome.desktop.notifications.application at a path named after the application's
// desktop id. The shell drops notifications of an application whose switch is off, so the
// companion must not report itself authorised then. Read with the gsettings tool, which
// every GNOME session has; where the tool or the schema is missing the switch reads as on.
class GnomeNotificationSwitch : public QObject {
    Q_OBJECT

public:
    static inline const QString schema = QStringLiteral("org.gnome.desktop.notifications.application");

    explicit GnomeNotificationSwitch(const QString &desktopId, QObject *parent = nullptr);

    // Whether the session is GNOME's, where the switch means something.
    static bool appliesTo(const QProcessEnvironment &environment);
    // The settings path of a desktop id, canonicalised as GNOME does: lower case, every
    // character but a-z, 0-9 and '-' made a '-'.
    static QString settingsPath(const QString &desktopId);

    // Calls back on a later turn of the main thread with the switch's state.
    void readEnabled(std::function<void(bool enabled)> callback);

private:
    QString m_desktopId;
};
