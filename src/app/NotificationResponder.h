#pragma once

#include "platform/NotificationCenter.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class InboxStoreBridge;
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
    // The process's own store, or null when it has none.
    using StoreSource = std::function<InboxStoreBridge *()>;

    NotificationResponder(const OutputWriter &output, Workspace *workspace, QObject *parent = nullptr);

    void setInboxPresenter(InboxPresenter presenter) { m_presentInbox = std::move(presenter); }
    void setStoreSource(StoreSource source) { m_store = std::move(source); }

    void handle(const NotificationCenter::Response &response);

Q_SIGNALS:
    // A response was handled; a click-handler process ends delayMs later. Never emitted for
    // a dismissal until its command has finished.
    void responseHandled(int delayMs);

private:
    void dismiss(const QString &itemId);

    const OutputWriter &m_output;
    Workspace *m_workspace;
    InboxPresenter m_presentInbox;
    StoreSource m_store;
};
