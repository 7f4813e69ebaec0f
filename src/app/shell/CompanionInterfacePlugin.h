#pragma once

#include "app/core/InterfacePlugin.h"

#include <QObject>

// The interface module's entry: the QApplication of a process with an interface, and the
// CompanionShell on this desktop's display services.
class CompanionInterfacePlugin : public QObject, public InterfacePlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID BurrowlyInterfacePlugin_iid)
    Q_INTERFACES(InterfacePlugin)

public:
    std::unique_ptr<QCoreApplication> createApplication(int &argc, char **argv) override;
    std::unique_ptr<InteractiveShell> createShell(const PlatformServices &services,
                                                  const QByteArray &platform) override;
};
