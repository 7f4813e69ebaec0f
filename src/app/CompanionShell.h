#pragma once

#include "app/PlatformServices.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <optional>

class DesktopPetWindowController;
class InboxStoreBridge;
class MenuBarController;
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
    MenuBarController *menuBar() const { return m_menuBar; }
    DesktopPetWindowController *desktopPet() const { return m_desktopPet; }

    // A notify line: the store refreshes, the tray's bell rings and the pet announces it,
    // in that order, so both show the new item.
    void announceNotification(const QString &title, const QString &body,
                              const std::optional<QString> &inboxItemId);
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

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    PlatformServices m_services;
    InboxStoreBridge *m_store = nullptr;
    QPointer<InboxWindowController> m_inboxWindow;
    MenuBarController *m_menuBar = nullptr;
    DesktopPetWindowController *m_desktopPet = nullptr;
    std::optional<bool> m_lastAppliedDockVisibility;
};
