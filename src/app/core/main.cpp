#include "app/core/AppDelegate.h"
#include "app/core/InterfaceModule.h"
#include "app/core/InterfacePlugin.h"
#include "app/core/LaunchMode.h"
#include "app/core/OutputWriter.h"
#include "app/core/PlatformServices.h"
#include "platform/linux/DBusInstanceBus.h"
#include "platform/linux/DisplayProbe.h"
#include "platform/linux/FreedesktopNotificationCenter.h"
#include "platform/linux/LinuxWorkspace.h"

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

    std::optional<QByteArray> platform = mode.isInteractive() ? DisplayProbe::usablePlatform() : std::nullopt;
    // Qt Gui and Qt Widgets come with the interface module, and only a process that builds
    // an interface loads it.
    InterfacePlugin *interface = nullptr;
    if (platform) {
        QString error;
        interface = InterfaceModule::load(&error);
        if (!interface) {
            std::fprintf(stderr, "burrowly-companion: cannot load the interface: %s\n", qPrintable(error));
            platform.reset();
        }
    }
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

    std::unique_ptr<QCoreApplication> app =
        interface ? interface->createApplication(qtArgc, qtArgv.data())
                  : std::make_unique<QCoreApplication>(qtArgc, qtArgv.data());
    // Also the title a tray shows for the item.
    QCoreApplication::setApplicationName(QStringLiteral("Burrowly Channel"));

    // Every desktop service of the process, built here once and outliving the delegate;
    // the interface module adds those of the display.
    FreedesktopNotificationCenter center;
    LinuxWorkspace workspace;
    DBusInstanceBus instances;
    const PlatformServices services{&center, &workspace, nullptr, &instances};

    AppDelegate delegate(mode, services, answerFd);
    if (interface)
        delegate.setShellFactory(
            [interface, services]() { return interface->createShell(services, platformName); });
    QObject::connect(&delegate, &AppDelegate::terminationRequested, app.get(), &QCoreApplication::quit);

    delegate.applicationWillFinishLaunching();
    QTimer::singleShot(0, &delegate, &AppDelegate::applicationDidFinishLaunching);
    app->exec();
    return delegate.exitCode();
}
