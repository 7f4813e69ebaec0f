#include "app/AppDelegate.h"
#include "app/LaunchMode.h"
#include "app/OutputWriter.h"
#include "platform/DisplayProbe.h"
#include "platform/FreedesktopNotificationCenter.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <memory>

int main(int argc, char *argv[]) {
    // A daemon that stops reading must not kill us through SIGPIPE; the failed write is
    // simply dropped.
    std::signal(SIGPIPE, SIG_IGN);
    const int answerFd = OutputWriter::claimStandardOutput();

    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const LaunchMode mode = parseArgs(arguments);

    const bool withInterface = mode.isInteractive() && DisplayProbe::canOpenDisplay();
    if (mode.isInteractive() && !withInterface)
        std::fputs("burrowly-companion: no display available; running without the interface\n", stderr);

    std::unique_ptr<QCoreApplication> app;
    if (withInterface) {
        auto gui = std::make_unique<QApplication>(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        QGuiApplication::setDesktopFileName(QStringLiteral("burrowly-channel"));
        app = std::move(gui);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("burrowly-channel"));

    FreedesktopNotificationCenter center;
    AppDelegate delegate(mode, &center, answerFd);
    delegate.setInterfaceAvailable(withInterface);
    QObject::connect(&delegate, &AppDelegate::terminationRequested, app.get(), &QCoreApplication::quit);

    delegate.applicationWillFinishLaunching();
    QTimer::singleShot(0, &delegate, &AppDelegate::applicationDidFinishLaunching);
    return app->exec();
}
