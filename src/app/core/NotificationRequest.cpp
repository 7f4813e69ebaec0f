/*
 * Builds a complete request from possibly absent fields and converts requests to and from a
 * string-keyed map. Both map directions walk the same table of optional members, so a request with
 * a non-empty id comes back equal after a round trip, and absent fields stay absent.
 */
#include "app/core/NotificationRequest.h"

#include <QUuid>

using namespace Qt::StringLiterals;

QString newNotificationId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

NotificationRequest NotificationRequestFields::request() const {
    // The conditional makes a fresh id only when none was given; an id given as an empty string is
    // kept.
    return {id ? *id : newNotificationId(),
            title.value_or(u"Burrowly"_s),
            subtitle,
            body.value_or(QString()),
            url,
            threadId,
            sound,
            inboxItemId};
}

namespace {
// The optional fields, in one table for both directions.
constexpr std::optional<QString> NotificationRequest::*optionalFields[] = {
    &NotificationRequest::subtitle, &NotificationRequest::url, &NotificationRequest::threadId,
    &NotificationRequest::sound, &NotificationRequest::inboxItemId};
// Paired with optionalFields by index, so both arrays must keep the same order; the assertion
// below checks only their lengths.
constexpr QStringView optionalKeys[] = {u"subtitle", u"url", u"threadId", u"sound", u"inboxItemId"};
static_assert(std::size(optionalFields) == std::size(optionalKeys));
} // namespace

QVariantMap NotificationRequest::toVariantMap() const {
    QVariantMap map{{u"id"_s, id}, {u"title"_s, title}, {u"body"_s, body}};
    for (size_t i = 0; i < std::size(optionalFields); ++i)
        if (const std::optional<QString> &value = this->*optionalFields[i])
            map.insert(optionalKeys[i].toString(), *value);
    return map;
}

std::optional<NotificationRequest> NotificationRequest::fromVariantMap(const QVariantMap &map) {
    const auto isString = [&map](const QString &key) {
        return map.value(key).typeId() == QMetaType::QString;
    };
    // A missing key yields an invalid QVariant, whose type is not QString, so this test also
    // rejects absent required fields.
    if (!isString(u"id"_s) || !isString(u"title"_s) || !isString(u"body"_s))
        return std::nullopt;
    NotificationRequest request;
    request.id = map.value(u"id"_s).toString();
    request.title = map.value(u"title"_s).toString();
    request.body = map.value(u"body"_s).toString();
    for (size_t i = 0; i < std::size(optionalFields); ++i) {
        const QString key = optionalKeys[i].toString();
        if (!map.contains(key))
            continue;
        if (!isString(key))
            return std::nullopt;
        request.*optionalFields[i] = map.value(key).toString();
    }
    if (request.id.isEmpty())
        return std::nullopt;
    return request;
}
