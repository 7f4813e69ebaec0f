#pragma once

#include "app/LaunchMode.h"
#include "app/NotificationDelivery.h"
#include "app/OutputWriter.h"
#include "app/PlatformServices.h"

#include <QObject>
#include <QPointer>

#include <memory>

#include "app/CompanionShell.h"
class NotificationResponder;
class NotifierProtocol;
class StdinReader;

// The launch-mode switch of one companion process: the notifier protocol, the modes
// without interface, and, in the interactive modes, the application shell.
class AppDelegate : public QObject {
    Q_OBJECT

public:
    // services: the desktop services built in main, which outlive the delegate; outputFd:
    // where the answer lines go (not owned).
    AppDelegate(LaunchMode mode, const PlatformServices &services, int outputFd, QObject *parent = nullptr);
    ~AppDelegate() override;

    const LaunchMode &mode() const { return m_mode; }
    // The interactive application; null in the modes without interface and without a display.
    CompanionShell *shell() const { return m_shell; }

    // Whether this process has a display to build its interface on; without one the
    // interactive modes keep serving everything that needs no window.
    void setInterfaceAvailable(bool available) { m_interfaceAvailable = available; }
    // What the process exits with once terminationRequested() was emitted.
    int exitCode() const { return m_exitCode; }

    // Reads the notifier protocol from this descriptor instead of standard input (tests).
    void setInputFd(int fd) { m_inputFd = fd; }

    void applicationWillFinishLaunching();
    void applicationDidFinishLaunching();

Q_SIGNALS:
    // The process's work is done; main ends the event loop.
    void terminationRequested();

private:
    void setupInteractiveUI();
    void startDaemonMode();
    void runOneShot(const LaunchMode::oneShot &shot);
    void runStatusOnly();
    void runOpenControl(const LaunchMode::openControl &control);
    bool handOverToRunningInstance(const LaunchMode::standaloneUI &ui);
    void requestTermination(int delayMs);
    void connectProtocolEffects();

    const LaunchMode m_mode;
    PlatformServices m_services;
    OutputWriter m_output;
    NotificationDelivery m_delivery;
    NotificationResponder *m_responder;
    QPointer<CompanionShell> m_shell;
    NotifierProtocol *m_protocol = nullptr;
    std::unique_ptr<StdinReader> m_reader;
    int m_inputFd = 0;
    bool m_interfaceAvailable = false;
    bool m_handledClick = false;
    int m_exitCode = 0;
};
