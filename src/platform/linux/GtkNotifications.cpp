/*
 * Translates between the notification centre's content and the dictionaries and action names the
 * GTK service exchanges. Outgoing, the user info plus the posting pid becomes one target shared by
 * the default action and the buttons; incoming, readTarget() splits that target again and
 * actionIdentifier() restores the identifier. The functions hold no state and send nothing
 * themselves.
 */
#include "platform/linux/GtkNotifications.h"

#include <QDBusMetaType>

using namespace Qt::StringLiterals;

namespace GtkNotifications {

QString actionName(const QString &actionIdentifier) {
    return actionIdentifier.toLower().replace(u'_', u'-');
}

QString actionIdentifier(const QString &actionName) {
    if (actionName == NotificationCenter::defaultActionIdentifier)
        return actionName;
    // The round trip is exact only for upper-case identifiers with underscores: "OPEN_INBOX"
    // survives, but "Open-Inbox" would come back as "OPEN_INBOX".
    return actionName.toUpper().replace(u'-', u'_');
}

QVariantMap notification(const NotificationCenter::Content &content,
                         const QList<NotificationCenter::Category> &categories, qint64 postingPid) {
    // QtDBus can marshal the nested button list only once its type is registered; repeating the
    // registration does no harm.
    qDBusRegisterMetaType<QList<QVariantMap>>();
    QVariantMap target = content.userInfo;
    target.insert(postedByKey, postingPid);

    QVariantMap notification;
    notification.insert(u"title"_s, content.title);
    notification.insert(u"body"_s,
                        content.subtitle.isEmpty() ? content.body : content.subtitle + u'\n' + content.body);
    notification.insert(u"default-action"_s,
                        u"app."_s + actionName(NotificationCenter::defaultActionIdentifier));
    notification.insert(u"default-action-target"_s, target);
    QList<QVariantMap> buttons;
    for (const NotificationCenter::Category &category : categories) {
        if (category.identifier != content.categoryIdentifier)
            continue;
        for (const NotificationCenter::Action &action : category.actions)
            buttons << QVariantMap{{u"label"_s, action.title},
                                   {u"action"_s, u"app."_s + actionName(action.identifier)},
                                   {u"target"_s, target}};
    }
    if (!buttons.isEmpty())
        notification.insert(u"buttons"_s, QVariant::fromValue(buttons));
    return notification;
}

std::optional<Target> readTarget(const QVariant &target) {
    if (target.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    QVariantMap userInfo = target.toMap();
    // Taking the key out leaves the user info as it was posted.
    const QVariant postedBy = userInfo.take(postedByKey);
    bool ok = false;
    const qint64 pid = postedBy.toLongLong(&ok);
    // A missing or non-numeric pid fails the conversion, and 0 or a negative one names no single
    // process.
    if (!ok || pid <= 0 || !userInfo.contains(u"notificationId"_s))
        return std::nullopt;
    return Target{userInfo, pid};
}

} // namespace GtkNotifications
