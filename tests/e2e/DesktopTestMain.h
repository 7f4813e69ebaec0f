#pragma once

#include "DesktopStack.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <cstdio>
#include <functional>

// Widget tests that need a real X server and window manager (placement, minimising, moves
// handed to the window manager) but also want the widgets in their hands: the executable
// first starts a private desktop and then runs itself on it, with the same arguments, so a
// single test function still runs alone.
namespace desktoptest {

inline int run(int argc, char **argv, QSize screen, const std::function<int(int, char **)> &tests) {
    if (qEnvironmentVariableIsSet("BURROWLY_ON_TEST_DESKTOP"))
        return tests(argc, argv);
    QCoreApplication app(argc, argv);
    DesktopStack::Options options;
    options.notificationServer = false;
    options.screen = screen;
    DesktopStack stack(options);
    if (!stack.start()) {
        std::fprintf(stderr, "the test desktop did not start: %s\n", qPrintable(stack.errorString()));
        return 1;
    }
    QProcessEnvironment environment = stack.environment();
    // A window mapped while the window manager is still starting may never be managed:
    // wait until it has announced itself on the root window.
    const QDeadlineTimer deadline(10000);
    for (bool ready = false; !ready && !deadline.hasExpired();) {
        QProcess probe;
        probe.setProcessEnvironment(environment);
        probe.start(QStringLiteral("xprop"),
                    {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
        ready = probe.waitForFinished(3000) && probe.readAllStandardOutput().contains("window id");
        if (!ready)
            QThread::msleep(50);
    }
    environment.insert(QStringLiteral("BURROWLY_ON_TEST_DESKTOP"), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess self;
    self.setProcessEnvironment(environment);
    self.setProcessChannelMode(QProcess::ForwardedChannels);
    self.start(QCoreApplication::applicationFilePath(), app.arguments().mid(1));
    if (!self.waitForFinished(-1) || self.exitStatus() != QProcess::NormalExit)
        return 1;
    return self.exitCode();
}

} // namespace desktoptest

// QTEST_MAIN for a test class run on a private desktop whose screen is width × height.
#define BURROWLY_DESKTOP_TEST_MAIN(TestClass, width, height)                                                 \
    int main(int argc, char **argv) {                                                                        \
        return desktoptest::run(argc, argv, QSize(width, height), [](int count, char **values) {             \
            QApplication app(count, values);                                                                 \
            TestClass test;                                                                                  \
            return QTest::qExec(&test, count, values);                                                       \
        });                                                                                                  \
    }
