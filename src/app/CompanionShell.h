#pragma once

#include "app/PlatformServices.h"

#include <QObject>

class InboxStoreBridge;

// The interactive application of the --ui and --daemon modes: it owns the one store and
// every interface controller, and keeps them in step with the desktop. Built only where a
// display could be opened.
class CompanionShell : public QObject {
    Q_OBJECT

public:
    explicit CompanionShell(const PlatformServices &services, QObject *parent = nullptr);
    ~CompanionShell() override;

    // Application icon, the theme following the desktop's appearance, the store and its
    // watching, in that order. Once.
    void setupInteractiveUI();

    InboxStoreBridge *store() const { return m_store; }

    // A request of a second launch (--open): refresh, flip the pet, turn the Dock icon on.
    void handleControlRequest(const QVariantMap &userInfo);

private:
    PlatformServices m_services;
    InboxStoreBridge *m_store = nullptr;
};
