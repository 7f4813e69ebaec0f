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
    // Builds the interface now when this process owns the application's name, else when its
    // turn in the queue comes; then runs built. False when it is not built now.
    bool buildInterfaceInTurn(std::function<void()> built);
    void startStandaloneUI(const LaunchMode::standaloneUI &ui);
    void startDaemonMode();
    void runOneShot(const LaunchMode::oneShot &shot);
    void postOneShot(const LaunchMode::oneShot &shot);
    void finishOneShot(const QJsonObject &result);
    void runStatusOnly();
    void runOpenControl(const LaunchMode::openControl &control);
    void runClickHandler();
    void handOverToInterface(const QVariantMap &userInfo, std::function<void(bool answered)> done);
    void requestTermination(int delayMs);
    void connectProtocolEffects();
    void connectInstanceBus();
    // What the desktop asks of the application: the reopen, an action of its entry, the
    // answer to one of our notifications.
    void reopen();
    void runApplicationAction(const QString &actionName);
    void answerNotification(const QString &actionIdentifier, const QVariantMap &userInfo, qint64 postedBy);
    void handleResponse(const NotificationCenter::Response &response, bool postedHere);
    // In a process without interface: leaves the application's name to an --ui started with
    // these arguments, and ends.
    void startInterfaceProcess(const QStringList &arguments);
    void postForAnotherProcess(const QVariantMap &request, std::function<void(QVariantMap)> reply);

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
