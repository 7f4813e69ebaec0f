#pragma once

#include "app/core/InteractiveShell.h"
#include "app/core/PlatformServices.h"

#include <QByteArray>
#include <QtPlugin>

#include <memory>

class QCoreApplication;

// The entry of the interface module: everything that needs Qt Gui or Qt Widgets is built
// behind it, so the modes without interface never map those libraries.
class InterfacePlugin {
public:
    virtual ~InterfacePlugin() = default;

    // The application object of a process with an interface, on the platform plugin that
    // the display probe chose (argv names it). argc and argv must outlive the object.
    virtual std::unique_ptr<QCoreApplication> createApplication(int &argc, char **argv) = 0;
    // The interactive application over main's services and the display's own (appearance,
    // hot key, window system), which it owns. Only after createApplication.
    virtual std::unique_ptr<InteractiveShell> createShell(const PlatformServices &services,
                                                          const QByteArray &platform) = 0;
};

#define BurrowlyInterfacePlugin_iid "cn.larkspan.burrowly_channel.InterfacePlugin/1"
Q_DECLARE_INTERFACE(InterfacePlugin, BurrowlyInterfacePlugin_iid)
