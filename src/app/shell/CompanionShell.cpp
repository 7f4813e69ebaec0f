#include "app/shell/CompanionShell.h"

#include "app/shell/WaysIn.h"

#include "platform/Clock.h"
#include "platform/HotKeyGrabber.h"
#include "platform/TrayHost.h"
#include "platform/WindowSystem.h"
#include "store/InboxStoreBridge.h"
#include "ui/inbox/InboxPopoverViewController.h"
#include "ui/inbox/InboxWindowController.h"
#include "ui/pet/DesktopPetWindowController.h"
#include "ui/settings/DraftSettingsWindowController.h"
#include "ui/theme/BurrowlyTheme.h"
#include "ui/theme/MouseArtwork.h"
#include "ui/tray/InboxPopover.h"
#include "ui/tray/MenuBarController.h"

#include <QApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QSystemTrayIcon>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {
// The installed theme icon, else the mascot drawn here.
QIcon applicationIcon() {
    return QIcon::fromTheme(u"burrowly-channel"_s, MouseArtwork::makeAppIcon());
}

// A user who finds neither the tray icon nor the hot key working learns from the journal
// what does work, and nothing is promised that does not.
void reportWaysIn(const WaysIn &waysIn) {
    if (!waysIn.hotKey) {
        std::fputs("burrowly-companion: Ctrl+Alt+P could not be registered (another program holds it, "
                   "or the desktop offers no global shortcuts)\n",
                   stderr);
    }
    std::fputs(waysIn.terminalLine().constData(), stderr);
}

// The icon and the theme come before the store's first reader: every controller is drawn
// with them from the start.
InboxStoreBridge *makeStore(const PlatformServices &services, QObject *parent) {
    QApplication::setWindowIcon(applicationIcon());
    if (services.appearance)
        BurrowlyTheme::followAppearance(*services.appearance);
    auto *store = new InboxStoreBridge(services.workspace, parent);
    DraftSettingsWindowController::install(store);
    return store;
}
} // namespace

CompanionShell::CompanionShell(const PlatformServices &services, QObject *parent)
    : QObject(parent)
    , m_services(services)
    , m_store(makeStore(services, this))
    , m_menuBar(new MenuBarController(m_store, services.trayHost, this))
    , m_inboxWindow(new InboxWindowController(m_store, services.windowSystem, this))
    , m_desktopPet(new DesktopPetWindowController(m_store, services.windowSystem, this)) {
    connect(m_desktopPet, &DesktopPetWindowController::openInboxRequested, m_menuBar,
            &MenuBarController::openPopover);
    if (m_services.windowSystem && !m_services.windowSystem->popupsTakeKeyboard())
        m_menuBar->popover()->setManagedWindow(true);
    // Without a global menu bar, "打开 Inbox" is Ctrl+0 in any of the companion's windows.
    qApp->installEventFilter(this);

    if (m_services.hotKey) {
        connect(m_services.hotKey, &HotKeyGrabber::triggered, this, [this] {
            m_store->refresh();
            m_inboxWindow->toggle();
        });
    }
    // Without the shortcut (another client holds it, or no X11) everything else works.
    m_store->setHotKeyActive(m_services.hotKey && m_services.hotKey->registerControlOptionP());
    reportWaysIn(waysIn());
    m_petShown = m_store->showDesktopPet();
    connect(m_store, &InboxStoreBridge::changed, this, &CompanionShell::syncDockIconVisibility);
    connect(m_store, &InboxStoreBridge::changed, this, &CompanionShell::sayWhereTheInboxIsWithoutThePet);
    m_store->startWatching();
    syncDockIconVisibility();
}

CompanionShell::~CompanionShell() {
    // Controllers go before the store they read from, and the store stops watching first.
    delete m_desktopPet;
    delete m_inboxWindow;
    delete m_menuBar;
    m_store->stopWatching();
}

void CompanionShell::announceNotification(const QString &title, const QString &body,
                                          const std::optional<QString> &inboxItemId) {
    m_store->refresh();
    m_menuBar->triggerBellRing();
    m_desktopPet->announceNotification(title, body, inboxItemId);
}

void CompanionShell::showInbox(const std::optional<QString> &itemId) {
    m_inboxWindow->show(itemId);
}

void CompanionShell::refresh() {
    m_store->refresh();
}

void CompanionShell::applyPreferenceFlags(bool togglePet, bool enableDock) {
    if (togglePet)
        m_store->setShowDesktopPet(!m_store->showDesktopPet());
    if (enableDock)
        m_store->setShowDockIcon(true);
}

void CompanionShell::applyLaunchFlags(bool togglePet, bool enableDock, bool inboxFollows) {
    applyPreferenceFlags(togglePet, enableDock);
    // Without a tray (plain GNOME) the icon is nowhere and the pet is off by default: a
    // launch that showed nothing would look like a launch that failed.
    if (!trayShown() && !inboxFollows)
        m_inboxWindow->show();
}

bool CompanionShell::trayShown() const {
    return m_services.trayHost ? m_services.trayHost->isAvailable()
                               : QSystemTrayIcon::isSystemTrayAvailable();
}

WaysIn CompanionShell::waysIn() const {
    return WaysIn{trayShown(), m_store->hotKeyActive(), m_store->showDesktopPet()};
}

void CompanionShell::sayWhereTheInboxIsWithoutThePet() {
    const bool petShown = m_store->showDesktopPet();
    const bool hidden = m_petShown && !petShown;
    m_petShown = petShown;
    if (!hidden || trayShown())
        return;
    // "仅菜单栏" promises a tray icon that is not there: show where the inbox is instead.
    // Posted, so that the toast of whichever menu hid the pet comes first and ours stays.
    m_inboxWindow->show();
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_inboxWindow->isVisible())
                m_inboxWindow->viewController()->showToast(waysIn().petHiddenToast());
        },
        Qt::QueuedConnection);
}

void CompanionShell::handleControlRequest(const QVariantMap &userInfo) {
    // Malformed values read as their defaults: no item, both flags off.
    const auto flag = [&userInfo](const QString &key) {
        const QVariant value = userInfo.value(key);
        return value.typeId() == QMetaType::Bool && value.toBool();
    };
    const bool togglePet = flag(u"togglePet"_s);
    const bool enableDock = flag(u"enableDock"_s);
    const QVariant item = userInfo.value(u"itemId"_s);
    const std::optional<QString> itemId =
        item.typeId() == QMetaType::QString ? std::optional<QString>(item.toString()) : std::nullopt;
    m_store->refresh();
    if (flag(u"toggleInbox"_s)) {
        m_inboxWindow->toggle();
        return;
    }
    applyPreferenceFlags(togglePet, enableDock);
    if (togglePet && !enableDock && !itemId)
        return; // a pure pet toggle opens no window
    m_inboxWindow->show(itemId);
}

void CompanionShell::syncDockIconVisibility() {
    const bool show = m_store->showDockIcon();
    if (m_lastAppliedDockVisibility == show)
        return;
    m_lastAppliedDockVisibility = show;
    const bool wasVisible = m_inboxWindow->isVisible();
    m_inboxWindow->setTaskbarPresence(show);
    if (show)
        QApplication::setWindowIcon(applicationIcon());
    // Changing what kind of window it is takes it off the screen; bring it back.
    if (wasVisible)
        Clock::singleShot(reshowAfterPolicyChangeMs, this, [this] { m_inboxWindow->show(); });
}

bool CompanionShell::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_0 && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
            m_inboxWindow->show();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
