/*
 * Carries out the action chosen on a notification, using the link, item id and notification id
 * stored in its user info. handle picks one branch by action identifier; showing the inbox tries
 * this process first, then the forwarder, then the link. A handled response is announced through
 * responseHandled, either directly or from the completion callback of the forwarder or the dismiss
 * command.
 */
#include "app/core/NotificationResponder.h"

#include "app/core/NotificationDelivery.h"
#include "app/core/OutputWriter.h"
#include "model/HttpUrl.h"
#include "platform/Workspace.h"
#include "store/CLIRunner.h"
#include "store/ItemActions.h"

#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace {
constexpr int finishDelayMs = 200;
constexpr int finishAfterOpenDelayMs = 400;

// Returns the value only if it is stored as a QString: a number 5 gives nullopt, not "5", and a
// missing key gives nullopt too.
std::optional<QString> stringValue(const QVariantMap &map, const QString &key) {
    const QVariant value = map.value(key);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}
} // namespace

NotificationResponder::NotificationResponder(const OutputWriter &output, Workspace *workspace,
                                             const CLIRunner &runner, QObject *parent)
    : QObject(parent)
    , m_output(output)
    , m_workspace(workspace)
    , m_runner(runner) {}

void NotificationResponder::handle(const NotificationCenter::Response &response, bool reportClick) {
    const QString notificationId =
        stringValue(response.userInfo, u"notificationId"_s).value_or(response.requestIdentifier);
    const std::optional<QString> itemId = stringValue(response.userInfo, u"inboxItemId"_s);
    std::optional<QUrl> link;
    std::optional<QString> linkText = stringValue(response.userInfo, u"url"_s);
    if (linkText)
        link = isAllowedHttpUrl(*linkText);
    const QString &action = response.actionIdentifier;

    if (action == NotificationDelivery::openInboxActionId) {
        if (m_presentInbox && m_presentInbox(itemId)) {
            Q_EMIT responseHandled(finishDelayMs);
            return;
        }
        QPointer<NotificationResponder> self(this);
        auto openInstead = [self, link](bool shown) {
            // The answer can arrive after the responder is gone; the QPointer is null then.
            if (!self)
                return;
            if (!shown && link && self->m_workspace)
                self->m_workspace->openUrl(*link, false);
            Q_EMIT self->responseHandled(finishDelayMs);
        };
        if (m_forwardInbox)
            m_forwardInbox(itemId, openInstead);
        else
            openInstead(false);
    } else if (action == NotificationDelivery::dismissActionId && itemId && !itemId->isEmpty()) {
        dismiss(*itemId);
    } else if ((action == NotificationCenter::defaultActionIdentifier ||
                action == NotificationDelivery::openActionId) &&
               link) {
        // A link exists only if linkText did, so dereferencing linkText here is valid.
        if (reportClick)
            m_output.writeLine({{u"type"_s, u"clicked"_s}, {u"id"_s, notificationId}, {u"url"_s, *linkText}});
        if (m_workspace)
            m_workspace->openUrl(*link, true);
        Q_EMIT responseHandled(finishAfterOpenDelayMs);
    } else {
        // Reached also by a dismissal without an item id or an open without an accepted link:
        // nothing is carried out, but the end is still signalled.
        Q_EMIT responseHandled(finishDelayMs);
    }
}

void NotificationResponder::dismiss(const QString &itemId) {
    QPointer<NotificationResponder> self(this);
    // The result is not reported here: the item's file tells every view what happened.
    m_runner.run(ItemActions::dismissArguments(itemId), std::nullopt,
                 [self, itemId](const CLICommandResult &) {
                     if (!self)
                         return;
                     // Emitted before responseHandled, because a click-handler process starts its
                     // countdown to exit on that signal.
                     Q_EMIT self->itemDismissed(itemId);
                     Q_EMIT self->responseHandled(finishDelayMs);
                 });
}
