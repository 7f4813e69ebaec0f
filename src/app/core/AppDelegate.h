#pragma once

#include "app/core/InteractiveShell.h"
#include "app/core/LaunchMode.h"
#include "app/core/NotificationDelivery.h"
#include "app/core/OutputWriter.h"
#include "app/core/PlatformServices.h"
#include "store/CLIRunner.h"

#include <QObject>

#include <functional>
#include <memory>

class NotificationResponder;
class NotifierProtocol;
class StdinReader;

// The launch-mode switch of one companion process: the notifier protocol, the modes
// without interface, and, in the interactive modes, the application shell.
class AppDelegate : public QObject {
    Q_OBJECT

public:
    // Builds the interactive application; main hands one in only where a display and the
    // interface module are there.
    using ShellFactory = std::function<std::unique_ptr<InteractiveShell>()>;

    // services: the desktop services built in main, which outlive the delegate; outputFd:
    // where the answer lines go (not owned).
    AppDelegate(LaunchMode mode, const PlatformServices &services, int outputFd, QObject *parent = nullptr);
    ~AppDelegate() override;

    const LaunchMode &mode() const { return m_mode; }
    // The interactive application; null in the modes without interface and without a display.
    InteractiveShell *shell() const { return m_shell.get(); }

    // How this process builds its interface; without a factory the interactive modes keep
    // serving everything that needs no window.
    void setShellFactory(ShellFactory factory) { m_shellFactory = std::move(factory); }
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
    CLIRunner m_cli;
    NotificationResponder *m_responder;
    ShellFactory m_shellFactory;
    std::unique_ptr<InteractiveShell> m_shell;
    NotifierProtocol *m_protocol = nullptr;
    std::unique_ptr<StdinReader> m_reader;
    int m_inputFd = 0;
    bool m_handledClick = false;
    int m_exitCode = 0;
};
