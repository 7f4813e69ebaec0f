#pragma once

#include "app/LaunchMode.h"
#include "app/NotificationDelivery.h"
#include "app/OutputWriter.h"

#include <QObject>
#include <QPointer>

#include <memory>

class InboxStoreBridge;
class LinuxWorkspace;
class NotifierProtocol;
class StdinReader;

// Carries everything one companion process holds and runs the work of its launch mode.
class AppDelegate : public QObject {
    Q_OBJECT

public:
    // center: the notification centre to post through (not owned); outputFd: where the
    // answer lines go (not owned).
    AppDelegate(LaunchMode mode, NotificationCenter *center, int outputFd, QObject *parent = nullptr);
    ~AppDelegate() override;

    const LaunchMode mode;
    OutputWriter output;
    const QString categoryId = NotificationDelivery::categoryId;
    const QString openActionId = NotificationDelivery::openActionId;
    const QString openInboxActionId = NotificationDelivery::openInboxActionId;
    const QString dismissActionId = NotificationDelivery::dismissActionId;
    bool handledClick = false;
    // Filled by the interactive set-up only; empty in the modes without interface.
    QPointer<InboxStoreBridge> storeBridge;

    // Whether this process has a display to build its interface on; without one the
    // interactive modes keep serving everything that needs no window.
    void setInterfaceAvailable(bool available) { m_interfaceAvailable = available; }

    void applicationWillFinishLaunching();
    void applicationDidFinishLaunching();

    void startDaemonMode();
    void runOneShot(const LaunchMode::oneShot &shot);
    void runStatusOnly();
    void setupStandardEditMenu();
    void setupInteractiveUI();

    // Reads standard input for the notifier protocol from this descriptor (tests feed a pipe).
    void setInputFd(int fd) { m_inputFd = fd; }

Q_SIGNALS:
    // The process's work is done; main ends the event loop.
    void terminationRequested();

private:
    void requestTermination(int delayMs);

    void connectProtocolEffects();

    NotificationDelivery m_delivery;
    std::unique_ptr<LinuxWorkspace> m_workspace;
    NotifierProtocol *m_protocol = nullptr;
    std::unique_ptr<StdinReader> m_reader;
    int m_inputFd = 0;
    bool m_interfaceAvailable = false;
};
