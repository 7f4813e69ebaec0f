#include "app/CompanionShell.h"

#include "platform/HotKeyGrabber.h"
#include "platform/InstanceBus.h"
#include "store/InboxStoreBridge.h"
#include "ui/theme/BurrowlyTheme.h"
#include "ui/theme/MouseArtwork.h"

#include <QApplication>

CompanionShell::CompanionShell(const PlatformServices &services, QObject *parent)
    : QObject(parent)
    , m_services(services) {}

CompanionShell::~CompanionShell() {
    // Controllers go before the store they read from; the store stops watching first.
    if (m_store)
        m_store->stopWatching();
}

void CompanionShell::setupInteractiveUI() {
    if (m_store)
        return;
    QApplication::setWindowIcon(MouseArtwork::makeAppIcon());
    if (m_services.appearance)
        BurrowlyTheme::followAppearance(*m_services.appearance);
    m_store = new InboxStoreBridge(m_services.workspace, this);
    if (m_services.instanceBus) {
        connect(m_services.instanceBus, &InstanceBus::controlReceived, this,
                &CompanionShell::handleControlRequest, Qt::QueuedConnection);
        m_services.instanceBus->listenForControl();
        m_services.instanceBus->announceInteractive();
    }
    if (m_services.hotKey) {
        connect(m_services.hotKey, &HotKeyGrabber::triggered, this, [this] { m_store->refresh(); });
        // Without the shortcut (another client holds it, or no X11) everything else works.
        m_services.hotKey->registerControlOptionP();
    }
    m_store->startWatching();
}

void CompanionShell::handleControlRequest(const QVariantMap &userInfo) {
    // Malformed values read as their defaults: no item, both flags off.
    const auto flag = [&userInfo](const QString &key) {
        const QVariant value = userInfo.value(key);
        return value.typeId() == QMetaType::Bool && value.toBool();
    };
    const bool togglePet = flag(QStringLiteral("togglePet"));
    const bool enableDock = flag(QStringLiteral("enableDock"));
    if (!m_store)
        return;
    m_store->refresh();
    if (togglePet)
        m_store->setShowDesktopPet(!m_store->showDesktopPet());
    if (enableDock)
        m_store->setShowDockIcon(true);
}
