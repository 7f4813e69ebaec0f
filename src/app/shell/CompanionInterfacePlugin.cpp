#include "app/shell/CompanionInterfacePlugin.h"

#include "app/shell/CompanionShell.h"
#include "platform/linux/HotKeyRoutes.h"
#include "platform/linux/PortalAppearanceSource.h"
#include "platform/linux/X11WindowSystem.h"

#include <QApplication>

namespace {

// The display's services, built before the shell and destroyed after it.
struct DisplayServices {
    explicit DisplayServices(const QByteArray &platform)
        : hotKey(makeHotKeyGrabber(hotKeyRoutes(
              HotKeySession::detect(platform.startsWith("xcb"), QProcessEnvironment::systemEnvironment())))) {}

    PlatformServices completing(PlatformServices services) {
        services.appearance = &appearance;
        services.hotKey = hotKey.get();
        services.windowSystem = &windowSystem;
        return services;
    }

    PortalAppearanceSource appearance;
    std::unique_ptr<HotKeyGrabber> hotKey;
    X11WindowSystem windowSystem;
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
    auto app = std::make_unique<QApplication>(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QGuiApplication::setDesktopFileName(QStringLiteral("burrowly-channel"));
    return app;
}

std::unique_ptr<InteractiveShell> CompanionInterfacePlugin::createShell(const PlatformServices &services,
                                                                        const QByteArray &platform) {
    return std::make_unique<DesktopShell>(services, platform);
}
