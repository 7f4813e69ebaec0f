#pragma once

#include "app/PlatformServices.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <optional>

class InboxStoreBridge;
#include "ui/inbox/InboxWindowController.h"

// The interactive application of the --ui and --daemon modes: it owns the one store and
// every interface controller, and keeps them in step with the desktop. Built only where a
// display could be opened.
class CompanionShell : public QObject {
    Q_OBJECT

public:
    static constexpr int reshowAfterPolicyChangeMs = 60;

    explicit CompanionShell(const PlatformServices &services, QObject *parent = nullptr);
    ~CompanionShell() override;

    // Application icon, store, inbox window, hot key, the store's and the control
    // channel's observers, then watching. Once.
    void setupInteractiveUI();

    InboxStoreBridge *store() const { return m_store; }
    InboxWindowController *inboxWindow() const { return m_inboxWindow; }

    // Refreshes the store and shows the inbox window on the item; false without a window.
    bool showInbox(const std::optional<QString> &itemId);
    // A request of a second launch (--open, or --ui beside a running one).
    void handleControlRequest(const QVariantMap &userInfo);
    // Applies the Dock-icon preference (the window's taskbar presence) when it changed.
    void syncDockIconVisibility();

    // The desktop entry's and tray's actions.
    void dockOpenInbox();
    void dockTogglePet();
    void dockTestNotify();
    void dockHideIcon();

private:
    PlatformServices m_services;
    InboxStoreBridge *m_store = nullptr;
    QPointer<InboxWindowController> m_inboxWindow;
    std::optional<bool> m_lastAppliedDockVisibility;
};
