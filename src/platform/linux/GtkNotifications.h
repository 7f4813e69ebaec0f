#pragma once

#include "platform/NotificationCenter.h"

#include <QString>
#include <QVariantMap>

#include <optional>

// Notifications through GTK's application notification service (org.gtk.Notifications,
// which GNOME Shell offers). The shell keeps such a notification after its poster has
// ended, and answers a click with org.freedesktop.Application.ActivateAction on the
// application id, starting the application by D-Bus activation when none runs. So every
// button is an application action whose target says which notification it belongs to and
// which instance posted it.
namespace GtkNotifications {

inline const QString serviceName = QStringLiteral("org.gtk.Notifications");
inline const QString objectPath = QStringLiteral("/org/gtk/Notifications");
// The target key naming the process that posted the notification.
inline const QString postedByKey = QStringLiteral("postedBy");

// "OPEN_INBOX" is the action "open-inbox"; the click on the notification itself is
// "default".
QString actionName(const QString &actionIdentifier);
QString actionIdentifier(const QString &actionName);

// The AddNotification dictionary: title, body (the subtitle leads on its own line),
// default action and one button per action of the content's category, each with the
// notification's user info and postingPid as its target.
QVariantMap notification(const NotificationCenter::Content &content,
                         const QList<NotificationCenter::Category> &categories, qint64 postingPid);

// The target of an action, when it is one of ours: the user info the notification was
// posted with and the process that posted it.
struct Target {
    QVariantMap userInfo;
    qint64 postedBy = 0;
};
std::optional<Target> readTarget(const QVariant &target);

} // namespace GtkNotifications
