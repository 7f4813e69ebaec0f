#pragma once

#include "app/core/InteractiveShell.h"
#include "app/core/PlatformServices.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <optional>

class DesktopPetWindowController;
class InboxStoreBridge;
class InboxWindowController;
class MenuBarController;
struct WaysIn;

// The interactive application of the --ui and --daemon modes: it owns the one store and
// every interface controller, and keeps them in step with the desktop. Built only where a
// display could be opened.
class CompanionShell : public QObject, public InteractiveShell {
    Q_OBJECT

public:
    static constexpr int reshowAfterPolicyChangeMs = 60;

    // Application icon, store, tray, inbox window, pet, hot key and the store's observers,
    // then watching. The services outlive the shell.
    explicit CompanionShell(const PlatformServices &services, QObject *parent = nullptr);
    ~CompanionShell() override;

    InboxStoreBridge *store() const { return m_store; }
    InboxWindowController *inboxWindow() const { return m_inboxWindow; }
    MenuBarController *menuBar() const { return m_menuBar; }
    DesktopPetWindowController *desktopPet() const { return m_desktopPet; }

    // The store refreshes first, so the bell and the pet both show the new item.
    void announceNotification(const QString &title, const QString &body,
                              const std::optional<QString> &inboxItemId) override;
    void showInbox(const std::optional<QString> &itemId) override;
    void refresh() override;
    void applyLaunchFlags(bool togglePet, bool enableDock, bool inboxFollows) override;
    void handleControlRequest(const QVariantMap &userInfo) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Applies the Dock-icon preference (the window's taskbar presence) when it changed.
    void syncDockIconVisibility();
    // The pet and Dock flags of a launch or a second launch's request.
    void applyPreferenceFlags(bool togglePet, bool enableDock);
    bool trayShown() const;
    WaysIn waysIn() const;
    // Hiding the pet where no tray shows the icon leaves the inbox window on screen, saying
    // how to open it again.
    void sayWhereTheInboxIsWithoutThePet();

    PlatformServices m_services;
    InboxStoreBridge *m_store;
    MenuBarController *m_menuBar;
    InboxWindowController *m_inboxWindow;
    DesktopPetWindowController *m_desktopPet;
    std::optional<bool> m_lastAppliedDockVisibility;
    bool m_petShown = false;
};
