#include "app/CompanionShell.h"

#include "platform/Clock.h"
#include "platform/HotKeyGrabber.h"
#include "platform/InstanceBus.h"
#include "store/InboxStoreBridge.h"
#include "ui/inbox/InboxWindowController.h"
#include "ui/settings/DraftSettingsWindowController.h"
#include "ui/theme/BurrowlyTheme.h"
#include "ui/theme/MouseArtwork.h"

#include <QApplication>
#include <QIcon>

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

CompanionShell::~CompanionShell() {
    // Controllers go before the store they read from, and the store stops watching first.
    delete m_inboxWindow.data();
    if (m_store)
        m_store->stopWatching();
}

void CompanionShell::setupInteractiveUI() {
    if (m_store)
        return;
    QApplication::setWindowIcon(applicationIcon());
    if (m_services.appearance)
        BurrowlyTheme::followAppearance(*m_services.appearance);
    m_store = new InboxStoreBridge(m_services.workspace, this);
    DraftSettingsWindowController::install(m_store);
    m_inboxWindow = new InboxWindowController(m_store, m_services.windowSystem, this);

    if (m_services.hotKey) {
        connect(m_services.hotKey, &HotKeyGrabber::triggered, this, [this] {
            m_store->refresh();
            if (m_inboxWindow)
                m_inboxWindow->toggle();
        });
        // Without the shortcut (another client holds it, or no X11) everything else works.
        m_services.hotKey->registerControlOptionP();
    }
    connect(m_store, &InboxStoreBridge::changed, this, &CompanionShell::syncDockIconVisibility);
    if (m_services.instanceBus) {
        connect(m_services.instanceBus, &InstanceBus::controlReceived, this,
                &CompanionShell::handleControlRequest, Qt::QueuedConnection);
        m_services.instanceBus->listenForControl();
        m_services.instanceBus->announceInteractive();
    }
    m_store->startWatching();
    syncDockIconVisibility();
}

bool CompanionShell::showInbox(const std::optional<QString> &itemId) {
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
        return value.typeId() == QMetaType::Bool && value.toBool();
    };
    const bool togglePet = flag(u"togglePet"_s);
    const bool enableDock = flag(u"enableDock"_s);
    const QVariant item = userInfo.value(u"itemId"_s);
    const std::optional<QString> itemId =
        item.typeId() == QMetaType::QString ? std::optional<QString>(item.toString()) : std::nullopt;
    if (!m_store)
        return;
    m_store->refresh();
    if (togglePet)
        m_store->setShowDesktopPet(!m_store->showDesktopPet());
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
    if (m_lastAppliedDockVisibility == show)
        return;
    m_lastAppliedDockVisibility = show;
    const bool wasVisible = m_inboxWindow && m_inboxWindow->isVisible();
    if (m_inboxWindow)
        m_inboxWindow->setTaskbarPresence(show);
    if (show)
        QApplication::setWindowIcon(applicationIcon());
    // Changing what kind of window it is takes it off the screen; bring it back.
    if (wasVisible)
        Clock::singleShot(reshowAfterPolicyChangeMs, this, [this] {
            if (m_inboxWindow)
                m_inboxWindow->show();
        });
}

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

void CompanionShell::dockHideIcon() {
    if (m_store)
        m_store->setShowDockIcon(false);
}
