#include "app/core/NotificationRequest.h"

#include <QUuid>

using namespace Qt::StringLiterals;

QString newNotificationId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

NotificationRequest NotificationRequestFields::request() const {
    return {id ? *id : newNotificationId(),
            title.value_or(u"Burrowly"_s),
            subtitle,
            body.value_or(QString()),
            url,
            threadId,
            sound,
            inboxItemId};
}
