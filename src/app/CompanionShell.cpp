/*
 * Builds the interactive side of the process around one store and keeps its windows in step with
 * it. setupInteractiveUI creates the store, then the controllers that read from it, then the
 * connections, and starts watching last. Until it has run, the pointers are null and the other
 * methods do nothing or return false. Notify lines, control requests and the hot key refresh the
 * store before they touch a window, while preference changes travel back through the store's
 * changed signal to syncDockIconVisibility.
 */
#include "app/CompanionShell.h"

#include "platform/Clock.h"
#include "platform/HotKeyGrabber.h"
#include "platform/InstanceBus.h"
#include "store/InboxStoreBridge.h"
#include "ui/inbox/InboxWindowController.h"
#include "ui/pet/DesktopPetWindowController.h"
#include "ui/settings/DraftSettingsWindowController.h"
#include "ui/theme/BurrowlyTheme.h"
#include "ui/theme/MouseArtwork.h"
#include "ui/tray/MenuBarController.h"

#include <QApplication>
#include <QIcon>
#include <QKeyEvent>

using namespace Qt::StringLiterals;

namespace {
// The installed theme icon, else the mascot drawn here.
QIcon applicationIcon() {
    return QIcon::fromTheme(u"burrowly-channel"_s, MouseArtwork::makeAppIcon());
}
} // namespace

CompanionShell::CompanionShell(const PlatformServices &services, QObject *parent)
    : QObject(parent)
    , m_services(services) {}

// The store is created before the controllers and shares their parent, so leaving them all to
// QObject's child cleanup would not ensure this order. The store itself is still left to that
// cleanup. If setup never ran, the pointers are null and the deletes do nothing.
CompanionShell::~CompanionShell() {
    // Controllers go before the store they read from, and the store stops watching first.
    delete m_desktopPet;
    delete m_inboxWindow.data();
    delete m_menuBar;
    if (m_store)
        m_store->stopWatching();
}

void CompanionShell::setupInteractiveUI() {
    // The store doubles as the mark that setup has run; a second pass would build a second set of
    // controllers and connect everything twice.
    if (m_store)
        return;
    QApplication::setWindowIcon(applicationIcon());
    if (m_services.appearance)
        BurrowlyTheme::followAppearance(*m_services.appearance);
    m_store = new InboxStoreBridge(m_services.workspace, this);
    DraftSettingsWindowController::install(m_store);
    m_menuBar = new MenuBarController(m_store, m_services.trayHost, this);
    m_inboxWindow = new InboxWindowController(m_store, m_services.windowSystem, this);
    m_desktopPet = new DesktopPetWindowController(m_store, m_services.windowSystem, this);
    connect(m_desktopPet, &DesktopPetWindowController::openInboxRequested, m_menuBar,
            &MenuBarController::openPopover);
    // Without a global menu bar, "打开 Inbox" is Ctrl+0 in any of the companion's windows.
    qApp->installEventFilter(this);

    if (m_services.hotKey) {
        // The store lives as long as the shell and needs no test here, but the window is held by a
        // QPointer and may be gone.
        connect(m_services.hotKey, &HotKeyGrabber::triggered, this, [this] {
            m_store->refresh();
            if (m_inboxWindow)
                m_inboxWindow->toggle();
        });
        // Without the shortcut (another client holds it, or no X11) everything else works.
        m_services.hotKey->registerControlOptionP();
    }
    // Connected before watching starts, so the first change the watcher brings is not missed.
    connect(m_store, &InboxStoreBridge::changed, this, &CompanionShell::syncDockIconVisibility);
    if (m_services.instanceBus) {
        // Queued, so a request is handled from the event loop and not inside the bus's own call.
        // Listening and announcing follow the connection, when the windows a request may ask for
        // exist.
        connect(m_services.instanceBus, &InstanceBus::controlReceived, this,
                &CompanionShell::handleControlRequest, Qt::QueuedConnection);
        m_services.instanceBus->listenForControl();
        m_services.instanceBus->announceInteractive();
    }
    m_store->startWatching();
    // Applies the stored preference once at the start, without waiting for a change.
    syncDockIconVisibility();
}

void CompanionShell::announceNotification(const QString &title, const QString &body,
                                          const std::optional<QString> &inboxItemId) {
    // No store means setup has not run, so there is nothing to update or ring.
    if (!m_store)
        return;
    m_store->refresh();
    if (m_menuBar)
        m_menuBar->triggerBellRing();
    if (m_desktopPet)
        m_desktopPet->announceNotification(title, body, inboxItemId);
}

bool CompanionShell::showInbox(const std::optional<QString> &itemId) {
    // False tells the caller that nothing was shown; without a window the store is not refreshed
    // either.
    if (!m_inboxWindow)
        return false;
    if (m_store)
        m_store->refresh();
    m_inboxWindow->show(itemId);
    return true;
}

void CompanionShell::handleControlRequest(const QVariantMap &userInfo) {
    // Malformed values read as their defaults: no item, both flags off.
    const auto flag = [&userInfo](const QString &key) {
        const QVariant value = userInfo.value(key);
        // The type is checked because toBool also converts other types: the string "true" would
        // switch a flag on, but here it reads as off.
        return value.typeId() == QMetaType::Bool && value.toBool();
    };
    const bool togglePet = flag(u"togglePet"_s);
    const bool enableDock = flag(u"enableDock"_s);
    const QVariant item = userInfo.value(u"itemId"_s);
    // An empty string would still count as an item and defeat the early return below, which is why
    // the sender leaves empty ids out.
    const std::optional<QString> itemId =
        item.typeId() == QMetaType::QString ? std::optional<QString>(item.toString()) : std::nullopt;
    if (!m_store)
        return;
    m_store->refresh();
    if (togglePet)
        m_store->setShowDesktopPet(!m_store->showDesktopPet());
    // Only togglePet alone, without an item, ends here. A request with neither flag, with an item,
    // or with enableDock goes on to show the window.
    if (enableDock)
        m_store->setShowDockIcon(true);
    else if (togglePet && !itemId)
        return; // a pure pet toggle opens no window
    if (m_inboxWindow)
        m_inboxWindow->show(itemId);
}

void CompanionShell::syncDockIconVisibility() {
    if (!m_store)
        return;
    const bool show = m_store->showDockIcon();
    // An empty optional equals neither true nor false, so the first call goes through whatever the
    // preference is. Later changed signals that leave this preference as it was stop here and do
    // not disturb the window.
    if (m_lastAppliedDockVisibility == show)
        return;
    m_lastAppliedDockVisibility = show;
    // Read before the taskbar presence changes, because that change hides the window and the
    // answer would be lost.
    const bool wasVisible = m_inboxWindow && m_inboxWindow->isVisible();
    if (m_inboxWindow)
        m_inboxWindow->setTaskbarPresence(show);
    if (show)
        QApplication::setWindowIcon(applicationIcon());
    // Changing what kind of window it is takes it off the screen; bring it back.
    if (wasVisible)
        Clock::singleShot(reshowAfterPolicyChangeMs, this, [this] {
            // The window may have been deleted during the 60 ms wait.
            if (m_inboxWindow)
                m_inboxWindow->show();
        });
}

bool CompanionShell::eventFilter(QObject *watched, QEvent *event) {
    // Installed on the application, this filter sees the events of all objects in its thread, so
    // the type is checked before the cast to a key event.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // The keypad bit is masked out, so Ctrl with the keypad's 0 counts too. Ctrl+Shift+0 keeps
        // its Shift bit, does not match and goes on to the widget.
        if (key->key() == Qt::Key_0 && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
            dockOpenInbox();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

// Shows the window without refreshing the store, unlike the hot key and showInbox.
void CompanionShell::dockOpenInbox() {
    if (m_inboxWindow)
        m_inboxWindow->show();
}

void CompanionShell::dockTogglePet() {
    if (m_store)
        m_store->setShowDesktopPet(!m_store->showDesktopPet());
}

void CompanionShell::dockTestNotify() {
    if (m_store)
        m_store->sendTestNotification({});
}

// Only the preference is written here; the window follows through syncDockIconVisibility when the
// store emits changed.
void CompanionShell::dockHideIcon() {
    if (m_store)
        m_store->setShowDockIcon(false);
}
