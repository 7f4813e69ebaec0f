#include "app/AppDelegate.h"
#include "app/LaunchMode.h"
#include "app/OutputWriter.h"
#include "app/PlatformServices.h"
#include "platform/linux/DBusInstanceBus.h"
#include "platform/linux/DisplayProbe.h"
#include "platform/linux/FreedesktopNotificationCenter.h"
#include "platform/linux/LinuxTrayHost.h"
#include "platform/linux/LinuxWorkspace.h"
#include "platform/linux/PortalAppearanceSource.h"
#include "platform/linux/PortalHotKeyGrabber.h"
#include "platform/linux/X11WindowSystem.h"
#include "platform/linux/XcbHotKeyGrabber.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>

#include <array>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>

int main(int argc, char *argv[]) {
    // A daemon that stops reading must not kill us through SIGPIPE; the failed write is
    // simply dropped.
    std::signal(SIGPIPE, SIG_IGN);
    const int answerFd = OutputWriter::claimStandardOutput();

    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const LaunchMode mode = parseArgs(arguments);

    const std::optional<QByteArray> platform =
        mode.isInteractive() ? DisplayProbe::usablePlatform() : std::nullopt;
    // --ui without a display still gets to hand its request to a running instance; the
    // delegate reports the missing display when there is none.
    if (mode.is<LaunchMode::daemon>() && !platform)
        std::fputs("burrowly-companion: no display available; running without the interface\n", stderr);

    // Qt sees only the program name and the platform that was probed: its own options
    // (-platform, -display, -style, -reverse, …) belong to our command line, where they are
    // ignored, and a platform Qt picked by itself could abort the process.
    static QByteArray platformName = platform.value_or(QByteArray());
    static char platformFlag[] = "-platform";
    static std::array<char *, 4> qtArgv{argv[0], nullptr, nullptr, nullptr};
    static int qtArgc = 1;
    if (platform) {
        qtArgv = {argv[0], platformFlag, platformName.data(), nullptr};
        qtArgc = 3;
    }

    std::unique_ptr<QCoreApplication> app;
    if (platform) {
        auto gui = std::make_unique<QApplication>(qtArgc, qtArgv.data());
        QApplication::setQuitOnLastWindowClosed(false);
        QGuiApplication::setDesktopFileName(QStringLiteral("burrowly-channel"));
        app = std::move(gui);
    } else {
        app = std::make_unique<QCoreApplication>(qtArgc, qtArgv.data());
    }
    // Also the title a tray shows for the item.
    QCoreApplication::setApplicationName(QStringLiteral("Burrowly Channel"));

    // Every desktop service of the process, built here once and outliving the delegate.
    FreedesktopNotificationCenter center;
    LinuxWorkspace workspace;
    std::unique_ptr<PortalAppearanceSource> appearance;
    std::unique_ptr<HotKeyGrabber> hotKey;
    X11WindowSystem windowSystem;
    std::unique_ptr<LinuxTrayHost> trayHost;
    if (platform) {
        appearance = std::make_unique<PortalAppearanceSource>();
        trayHost = std::make_unique<LinuxTrayHost>();
        // Only X11 lets a client grab a key for itself; elsewhere the portal may offer one.
        if (platform->startsWith("xcb"))
            hotKey = std::make_unique<XcbHotKeyGrabber>();
        else
            hotKey = std::make_unique<PortalHotKeyGrabber>();
    }
    DBusInstanceBus instances;
    const PlatformServices services{&center,       &workspace,   appearance.get(),
                                    &instances,    hotKey.get(), platform ? &windowSystem : nullptr,
                                    trayHost.get()};

    AppDelegate delegate(mode, services, answerFd);
    delegate.setInterfaceAvailable(platform.has_value());
    QObject::connect(&delegate, &AppDelegate::terminationRequested, app.get(), &QCoreApplication::quit);

    delegate.applicationWillFinishLaunching();
    QTimer::singleShot(0, &delegate, &AppDelegate::applicationDidFinishLaunching);
    app->exec();
    return delegate.exitCode();
}
