#include "app/shell/CompanionInterfacePlugin.h"

#include "app/shell/CompanionShell.h"
#include "platform/linux/HotKeyRoutes.h"
#include "platform/linux/LinuxTrayHost.h"
#include "platform/linux/PortalAppearanceSource.h"
#include "platform/linux/X11WindowSystem.h"

#include <QApplication>

namespace {

// The display's services, built before the shell and destroyed after it.
struct DisplayServices {
    explicit DisplayServices(const QByteArray &platform)
        : hotKey(makeHotKeyGrabber(hotKeyRoutes(
              HotKeySession::detect(platform.startsWith("xcb"), QProcessEnvironment::systemEnvironment())))) {
    }

    PlatformServices completing(PlatformServices services) {
        services.appearance = &appearance;
        services.hotKey = hotKey.get();
        services.windowSystem = &windowSystem;
        services.trayHost = &trayHost;
        return services;
    }

    PortalAppearanceSource appearance;
    std::unique_ptr<HotKeyGrabber> hotKey;
    X11WindowSystem windowSystem;
    LinuxTrayHost trayHost;
};

// Bases are built in order and destroyed in reverse, so the services outlive the shell.
class DesktopShell final : private DisplayServices, public CompanionShell {
public:
    DesktopShell(const PlatformServices &services, const QByteArray &platform)
        : DisplayServices(platform)
        , CompanionShell(completing(services)) {}
};

} // namespace

std::unique_ptr<QCoreApplication> CompanionInterfacePlugin::createApplication(int &argc, char **argv) {
    // Qt 6.4 reads the accessibility bus's screen-reader flag once, when it starts: a
    // screen reader started later would never find this long-lived process. Told to, Qt
    // joins the accessibility bus whenever there is one (also one that appears later) and
    // still sends only the events some listener asked the registry for, so a reader that
    // starts or stops is followed as it happens.
    if (!qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"))
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    auto app = std::make_unique<QApplication>(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QGuiApplication::setDesktopFileName(QStringLiteral("cn.larkspan.burrowly_channel"));
    return app;
}

std::unique_ptr<InteractiveShell> CompanionInterfacePlugin::createShell(const PlatformServices &services,
                                                                        const QByteArray &platform) {
    return std::make_unique<DesktopShell>(services, platform);
}
