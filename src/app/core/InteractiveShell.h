#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

// What the launch modes ask of the interactive application. The application itself lives
// in the interface module, which only a process that builds an interface loads, so the
// notifier core knows it by these intents alone.
class InteractiveShell {
public:
    virtual ~InteractiveShell() = default;

    // A notify line: the inbox refreshes, the tray's bell rings and the pet announces it.
    virtual void announceNotification(const QString &title, const QString &body,
                                      const std::optional<QString> &inboxItemId) = 0;
    // Shows the inbox window, on the item when one is given.
    virtual void showInbox(const std::optional<QString> &itemId) = 0;
    // Re-reads the inbox now rather than at the next poll.
    virtual void refresh() = 0;
    // The flags of an --ui launch: togglePet flips the stored pet preference, enableDock
    // turns the taskbar presence on. Where no tray shows the icon, the launch also shows the
    // inbox window, so that it shows something, unless the launch opens it itself
    // (inboxFollows) and a second show would race the user's first key.
    virtual void applyLaunchFlags(bool togglePet, bool enableDock, bool inboxFollows) = 0;
    // A request of a second launch (--open, or --ui beside a running one).
    virtual void handleControlRequest(const QVariantMap &userInfo) = 0;
};
