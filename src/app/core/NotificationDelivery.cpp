/*
 * Turns a notification request into desktop content and posts it once authorization is settled,
 * reporting the outcome as one JSON object. The work is a chain of callbacks: the content is built
 * first, then the status is read and, if undecided, requested, and only then is the notification
 * added. Each callback holds the center through a QPointer and checks it before use, because the
 * center may be destroyed between two steps. Without a center the callers still get their
 * completion, called before the method returns.
 */
#include "app/core/NotificationDelivery.h"

#include "model/EnumTable.h"
#include "model/HttpUrl.h"

#include <QFileInfo>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

struct AuthStatusRow {
    NotificationCenter::AuthorizationStatus value;
    QStringView name;
};

constexpr std::array<AuthStatusRow, 3> authStatusTable{{
    {NotificationCenter::AuthorizationStatus::notDetermined, u"notDetermined"},
    {NotificationCenter::AuthorizationStatus::denied, u"denied"},
    {NotificationCenter::AuthorizationStatus::authorized, u"authorized"},
}};
// Stops the build when the rows no longer follow the enumeration's order, so a new or moved status
// has to be matched in the table.
static_assert(enumtable::inDeclarationOrder(authStatusTable));

} // namespace

QString authStatusString(NotificationCenter::AuthorizationStatus status) {
    // "unknown" stays the word for a value from outside the enumeration.
    return enumtable::text(authStatusTable, status, &AuthStatusRow::name, u"unknown");
}

NotificationDelivery::NotificationDelivery(NotificationCenter *center)
    : m_center(center) {}

// The identifier is the one buildContent puts into each notification; the two must stay equal for
// these actions to belong to it.
NotificationCenter::Category NotificationDelivery::category() {
    return {categoryId,
            {{openActionId, u"打开对话"_s, true},
             {openInboxActionId, u"在 Inbox 查看"_s, true},
             {dismissActionId, u"忽略"_s, false}}};
}

void NotificationDelivery::registerCategory() {
    if (m_center)
        m_center->setNotificationCategories({category()});
}

void NotificationDelivery::currentStatus(std::function<void(Status)> completion) {
    if (!m_center) {
        completion(Status::notDetermined);
        return;
    }
    m_center->getAuthorizationStatus(std::move(completion));
}

// Asks for permission only while the status is notDetermined; denied and authorized go straight to
// completion, so an earlier decision is not asked for again. The lambdas capture the center and
// the completion, not this object, and so do not depend on its lifetime.
void NotificationDelivery::ensureAuthorization(
    std::function<void(Status, std::optional<QString>)> completion) {
    QPointer<NotificationCenter> center = m_center;
    if (!center) {
        completion(Status::notDetermined, u"No notification centre is available."_s);
        return;
    }
    center->getAuthorizationStatus([center, completion](Status status) {
        switch (status) {
        case Status::notDetermined:
            if (!center) {
                completion(status, std::nullopt);
                return;
            }
            center->requestAuthorization([center, completion](bool granted, std::optional<QString> error) {
                if (!center) {
                    completion(Status::notDetermined, error);
                    return;
                }
                // The status is read again because a refusal alone does not tell denied from still
                // undecided. A grant outranks the second reading: granted with a reread of
                // notDetermined reports authorized, while not granted with denied reports denied.
                center->getAuthorizationStatus([granted, error, completion](Status reread) {
                    completion(granted ? Status::authorized : reread, error);
                });
            });
            return;
        default:
            completion(status, std::nullopt);
            return;
        }
    });
}

// nullopt means silence and a default-constructed Sound the standard sound, so a missing, blank or
// unusable name still sounds; only "none", "silent" and "off", in any letter case, mute it.
std::optional<NotificationCenter::Sound> NotificationDelivery::buildSound(const std::optional<QString> &name,
                                                                          const QString &soundDirectory) {
    using Sound = NotificationCenter::Sound;
    if (!name)
        return Sound{};
    const QString trimmed = name->trimmed();
    if (trimmed.isEmpty())
        return Sound{};
    const QString lower = trimmed.toLower();
    if (lower == u"none" || lower == u"silent" || lower == u"off")
        return std::nullopt;
    if (lower == u"default")
        return Sound{};
    // A sound is a file name inside the sound directory, never a path that leads out of it.
    if (trimmed.contains(u'/'))
        return Sound{};
    // Built from the trimmed name, not the lowered one, since file names may be case-sensitive.
    // The extension is added only when missing, and the directory is joined as it stands, so it
    // must end with a slash.
    QString fileName = trimmed;
    if (!fileName.endsWith(soundExtension))
        fileName += soundExtension;
    const QString path = soundDirectory + fileName;
    if (!QFileInfo(path).isFile())
        return Sound{};
    return Sound{Sound::Kind::file, path};
}

NotificationCenter::Content NotificationDelivery::buildContent(const Request &request) {
    NotificationCenter::Content content;
    content.title = request.title;
    if (request.subtitle && !request.subtitle->isEmpty())
        content.subtitle = *request.subtitle;
    content.body = request.body;
    content.categoryIdentifier = categoryId;
    if (request.threadId && !request.threadId->isEmpty())
        content.threadIdentifier = *request.threadId;
    content.sound = buildSound(request.sound);
    content.userInfo.insert(u"notificationId"_s, request.id);
    // A refused URL is left out and the notification still goes out, only without a link.
    if (request.url && isAllowedHttpUrl(*request.url))
        content.userInfo.insert(u"url"_s, *request.url);
    if (request.inboxItemId && !request.inboxItemId->isEmpty())
        content.userInfo.insert(u"inboxItemId"_s, *request.inboxItemId);
    return content;
}

// The content and id are copied out of the request before the first asynchronous step, so the
// request need not outlive this call.
void NotificationDelivery::deliverNotification(const Request &request,
                                               std::function<void(QJsonObject)> completion,
                                               bool forAnotherProcess) {
    const QString id = request.id;
    auto result = [id](bool ok, const QString &status, const std::optional<QString> &error) {
        QJsonObject line{{u"type"_s, u"result"_s}, {u"id"_s, id}, {u"ok"_s, ok}, {u"authStatus"_s, status}};
        if (error)
            line.insert(u"error"_s, *error);
        return line;
    };

    QPointer<NotificationCenter> center = m_center;
    NotificationCenter::Content content = buildContent(request);
    if (forAnotherProcess)
        content.userInfo.insert(postedForAnotherKey, true);
    ensureAuthorization([center, id, content, result, completion](Status status,
                                                                  std::optional<QString> authError) {
        // Only denied ends the delivery here. With notDetermined the post is still attempted, and
        // the center's answer decides.
        if (status == Status::denied) {
            completion(result(false, u"denied"_s, permissionDeniedError));
            return;
        }
        const QString statusText = authStatusString(status);
        if (!center) {
            completion(result(false, statusText, u"No notification centre is available."_s));
            return;
        }
        center->add(id, content, [result, statusText, authError, completion](std::optional<QString> error) {
            // An error from posting takes precedence over one from authorization, and either makes
            // ok false; the error key is present only then.
            const std::optional<QString> failure = error ? error : authError;
            completion(result(!failure.has_value(), statusText, failure));
        });
    });
}
