/*
 * Runs one companion process from its launch mode to its exit. applicationDidFinishLaunching takes
 * one branch per mode: the short-lived modes do their one job and end in terminationRequested,
 * while the interactive ones build the shell and stay. m_shell is null until setupInteractiveUI
 * has run and stays null without a display, so code that uses it tests it at the moment of use. In
 * daemon mode a reader passes input lines to the protocol, and the protocol's signals come back
 * here to act on the shell.
 */
#include "app/AppDelegate.h"

#include "app/CompanionShell.h"
#include "app/NotificationResponder.h"
#include "app/NotifierProtocol.h"
#include "app/StdinReader.h"
#include "platform/InstanceBus.h"
#include "store/InboxStoreBridge.h"
#include "ui/inbox/InboxWindowController.h"

#include <QCoreApplication>
#include <QTimer>
#include <QVariantMap>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {
constexpr int oneShotExitDelayMs = 300;
constexpr int clickHandlerTimeoutMs = 3000;
constexpr int openControlExitDelayMs = 80;
constexpr int openOnLaunchDelayMs = 120;
} // namespace

AppDelegate::AppDelegate(LaunchMode mode, const PlatformServices &services, int outputFd, QObject *parent)
    : QObject(parent)
    , m_mode(std::move(mode))
    , m_services(services)
    , m_output(outputFd)
    , m_delivery(services.notificationCenter)
    , m_responder(new NotificationResponder(m_output, services.workspace, this)) {
    // Both hooks look the shell up when they are called, because it does not exist yet while this
    // constructor runs. A process that never builds one reports no store and no window.
    m_responder->setStoreSource([this]() { return m_shell ? m_shell->store() : nullptr; });
    m_responder->setInboxPresenter(
        [this](const std::optional<QString> &itemId) { return m_shell && m_shell->showInbox(itemId); });
    // Only a click handler ends with its response; in the other modes a click is one event among
    // many and the process goes on.
    connect(m_responder, &NotificationResponder::responseHandled, this, [this](int delayMs) {
        if (m_mode.is<LaunchMode::clickHandlerOnly>())
            requestTermination(delayMs);
    });
    if (services.notificationCenter)
        connect(services.notificationCenter, &NotificationCenter::responseReceived, this,
                [this](const NotificationCenter::Response &response) {
                    // Set before the response is handled, so the click handler's timeout cannot
                    // cut off a response that is still being worked on.
                    m_handledClick = true;
                    m_responder->handle(response);
                });
}

// The reader thread goes first: it may still hand lines to the protocol, a child of ours.
AppDelegate::~AppDelegate() {
    m_reader.reset();
}

// Precise: a coarse timer may fire up to 5 % early, and these delays are promises.
void AppDelegate::requestTermination(int delayMs) {
    // Even a delay of 0 fires from the event loop and not inside this call, so the caller's branch
    // returns before the signal goes out.
    QTimer::singleShot(delayMs, Qt::PreciseTimer, this, [this]() { Q_EMIT terminationRequested(); });
}

void AppDelegate::applicationWillFinishLaunching() {
    m_delivery.registerCategory();
}

void AppDelegate::applicationDidFinishLaunching() {
    // get returns null for a mode other than the one asked for, so at most one branch runs.
    if (const auto *ui = m_mode.get<LaunchMode::standaloneUI>()) {
        // There is one interactive companion per session: a second launch hands its
        // request to the running one, like --open, and leaves.
        if (handOverToRunningInstance(*ui)) {
            requestTermination(0);
            return;
        }
        // Tested only after the hand-over, so a launch without a display can still pass its
        // request to a running instance and exit with 0.
        if (!m_interfaceAvailable) {
            std::fputs("burrowly-companion: no display to show the interface on\n", stderr);
            // Set before termination is requested, because the exit code is read once the signal
            // has been emitted.
            m_exitCode = 1;
            requestTermination(0);
            return;
        }
        setupInteractiveUI();
        InboxStoreBridge *store = m_shell ? m_shell->store() : nullptr;
        // Each such launch flips the stored preference, so two of them leave it as it was.
        if (ui->togglePet && store)
            store->setShowDesktopPet(!store->showDesktopPet());
        // This flag only switches the icon on; a launch without it leaves the stored preference
        // alone.
        if (ui->enableDock && store)
            store->setShowDockIcon(true);
        if (ui->openOnLaunch) {
            const std::optional<QString> itemId = ui->itemId;
            // The window is looked up again when the timer fires, since shell and window may be
            // gone after the 120 ms.
            QTimer::singleShot(openOnLaunchDelayMs, this, [this, itemId]() {
                if (m_shell && m_shell->inboxWindow())
                    m_shell->inboxWindow()->show(itemId);
            });
        }
    } else if (const auto *control = m_mode.get<LaunchMode::openControl>()) {
        runOpenControl(*control);
    } else if (const auto *shot = m_mode.get<LaunchMode::oneShot>()) {
        runOneShot(*shot);
    } else if (m_mode.is<LaunchMode::daemon>()) {
        // The shell comes before the reader, so the first input line already finds a store and
        // windows. Without a display this call does nothing and the protocol is served all the
        // same.
        setupInteractiveUI();
        startDaemonMode();
    } else if (m_mode.is<LaunchMode::statusOnly>()) {
        runStatusOnly();
    } else if (m_mode.is<LaunchMode::clickHandlerOnly>()) {
        // A response that arrived meanwhile ends the process on its own schedule.
        QTimer::singleShot(clickHandlerTimeoutMs, Qt::PreciseTimer, this, [this]() {
            // A click after 2900 ms sets the flag, so this check at 3000 ms does nothing and
            // responseHandled sets the end instead.
            if (!m_handledClick)
                Q_EMIT terminationRequested();
        });
    }
}

void AppDelegate::setupInteractiveUI() {
    // A second call keeps the existing shell.
    if (!m_interfaceAvailable || m_shell)
        return;
    m_shell = new CompanionShell(m_services, this);
    m_shell->setupInteractiveUI();
}

void AppDelegate::connectProtocolEffects() {
    const auto refreshStore = [this]() {
        if (m_shell && m_shell->store())
            m_shell->store()->refresh();
    };
    // With this as the context object, a signal emitted on the reader thread is queued to the
    // delegate's thread, so the shell is not touched from the reader thread.
    connect(m_protocol, &NotifierProtocol::notifyReceived, this,
            [this](const QString &title, const QString &body, const std::optional<QString> &inboxItemId) {
                if (m_shell)
                    m_shell->announceNotification(title, body, inboxItemId);
            });
    connect(m_protocol, &NotifierProtocol::inboxUpdateRequested, this, refreshStore);
    connect(m_protocol, &NotifierProtocol::showInboxRequested, this,
            [this](const std::optional<QString> &itemId) {
                if (m_shell && m_shell->inboxWindow())
                    m_shell->inboxWindow()->show(itemId);
            });
}

void AppDelegate::startDaemonMode() {
    // The order matters: the effects are connected and the ready line is requested before the
    // reader starts, so no command is handled while its signals have no receiver.
    m_protocol = new NotifierProtocol(m_output, m_delivery, this);
    connectProtocolEffects();
    m_protocol->emitReadyLine();

    QPointer<AppDelegate> self(this);
    NotifierProtocol *protocol = m_protocol;
    // The line callbacks hold a plain protocol pointer. That holds because the destructor resets
    // the reader before the protocol, a child object, is deleted.
    m_reader = std::make_unique<StdinReader>(
        m_inputFd, [protocol](const QByteArray &line) { protocol->handleDaemonLine(line); },
        [protocol]() { protocol->handleOverlongLine(); },
        [self]() {
            // Posted to the application object, so self is tested on the main thread, where the
            // delegate lives, and not on the thread that makes this call.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self]() {
                    if (self)
                        Q_EMIT self->terminationRequested();
                },
                Qt::QueuedConnection);
        });
    m_reader->start();
}

void AppDelegate::runOneShot(const LaunchMode::oneShot &shot) {
    QPointer<AppDelegate> self(this);
    m_delivery.deliverNotification(shot, [self](const QJsonObject &result) {
        if (!self)
            return;
        self->m_output.writeLine(result);
        // The queued call starts the exit timer on the delegate's own thread, whichever thread
        // reported the result, and Qt drops it if the delegate is deleted first. The process ends
        // 300 ms after that, not after the launch.
        QMetaObject::invokeMethod(
            self, [self]() { self->requestTermination(oneShotExitDelayMs); }, Qt::QueuedConnection);
    });
}

void AppDelegate::runStatusOnly() {
    QPointer<AppDelegate> self(this);
    m_delivery.currentStatus([self](NotificationDelivery::Status status) {
        if (!self)
            return;
        self->m_output.writeLine({{u"type"_s, u"status"_s}, {u"authStatus"_s, authStatusString(status)}});
        QMetaObject::invokeMethod(
            self, [self]() { Q_EMIT self->terminationRequested(); }, Qt::QueuedConnection);
    });
}

namespace {
// Both flags are present in every request, the item only when it is not empty. An empty id with
// togglePet set gives just the two flags, which the receiving shell treats as a pure pet toggle
// and opens no window.
QVariantMap controlRequest(const std::optional<QString> &itemId, bool togglePet, bool enableDock) {
    QVariantMap userInfo{{u"togglePet"_s, togglePet}, {u"enableDock"_s, enableDock}};
    if (itemId && !itemId->isEmpty())
        userInfo.insert(u"itemId"_s, *itemId);
    return userInfo;
}
} // namespace

void AppDelegate::runOpenControl(const LaunchMode::openControl &control) {
    // Without a bus the list is empty, and the test below then stops before it would use the null
    // pointer.
    const QList<qint64> targets =
        m_services.instanceBus ? m_services.instanceBus->otherInstancePids() : QList<qint64>{};
    const QVariantMap userInfo = controlRequest(control.itemId, control.togglePet, control.enableDock);
    // ok is true in both answers; delivered is what tells the caller whether a request went out.
    // With several targets only the first pid is reported.
    if (!targets.isEmpty() && m_services.instanceBus->postControl(userInfo))
        m_output.writeLine({{u"ok"_s, true}, {u"delivered"_s, true}, {u"targetPid"_s, targets.first()}});
    else
        m_output.writeLine({{u"ok"_s, true}, {u"delivered"_s, false}});
    requestTermination(openControlExitDelayMs);
}

bool AppDelegate::handOverToRunningInstance(const LaunchMode::standaloneUI &ui) {
    // False sends the caller on to build its own interface. Unlike runOpenControl, this counts
    // interactive instances only.
    if (!m_services.instanceBus || m_services.instanceBus->interactiveInstancePids().isEmpty())
        return false;
    // A failed post also returns false, so the launch goes on by itself and the request is not
    // lost.
    return m_services.instanceBus->postControl(controlRequest(ui.itemId, ui.togglePet, ui.enableDock));
}
