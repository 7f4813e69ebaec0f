#include "app/CompanionShell.h"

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
    m_store->startWatching();
}
