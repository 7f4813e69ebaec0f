#pragma once

#include "platform/NotificationCenter.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class CLIRunner;
class OutputWriter;
class Workspace;

// What the user's answer to one of our notifications does: a click on the notification or
// "打开对话" opens its link (and reports it as a clicked line), "在 Inbox 查看" opens the
// inbox on the item, "忽略" dismisses the item. Runs on the main thread.
class NotificationResponder : public QObject {
    Q_OBJECT

public:
    // Shows the inbox window on the item; false when this process has no window.
    using InboxPresenter = std::function<bool(const std::optional<QString> &itemId)>;

    // runner: how "忽略" runs the daemon's dismiss command. The workspace and the runner
    // outlive the responder.
    NotificationResponder(const OutputWriter &output, Workspace *workspace, const CLIRunner &runner,
                          QObject *parent = nullptr);

    // Hands "在 Inbox 查看" to the process that shows the interface; done(false) when none took
    // it.
    using InboxForwarder =
        std::function<void(const std::optional<QString> &itemId, std::function<void(bool shown)> done)>;

    void setInboxPresenter(InboxPresenter presenter) { m_presentInbox = std::move(presenter); }
    void setInboxForwarder(InboxForwarder forwarder) { m_forwardInbox = std::move(forwarder); }

    // reportClick: whether a click is written as a clicked line; not for a notification
    // this process posted for another one, whose reader never asked about it.
    void handle(const NotificationCenter::Response &response, bool reportClick = true);

Q_SIGNALS:
    // A response was handled; a click-handler process ends delayMs later. Never emitted for
    // a dismissal until its command has finished.
    void responseHandled(int delayMs);
    // The dismiss command for the item has finished, whatever its outcome: the item's file
    // tells every view what happened.
    void itemDismissed(const QString &itemId);

private:
    void dismiss(const QString &itemId);

    const OutputWriter &m_output;
    Workspace *m_workspace;
    const CLIRunner &m_runner;
    InboxPresenter m_presentInbox;
    InboxForwarder m_forwardInbox;
};
