#include "app/core/AppDelegate.h"

#include "app/core/NotificationResponder.h"
#include "app/core/NotifierProtocol.h"
#include "app/core/StdinReader.h"
#include "platform/InstanceBus.h"
#include "store/StorePaths.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTimer>
#include <QVariantMap>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {
constexpr int oneShotExitDelayMs = 300;
constexpr int clickHandlerTimeoutMs = 3000;
constexpr int openControlExitDelayMs = 80;
constexpr int openOnLaunchDelayMs = 120;
constexpr int clickHandlerFinishDelayMs = 200;
// How long a running companion gets to take a request before it counts as not answering.
constexpr int instanceAnswerTimeoutMs = 1000;
// Posting may first start the notification service; the one-shot posts itself after this.
constexpr int postForAnotherTimeoutMs = 3000;

QVariantMap controlRequest(const std::optional<QString> &itemId, bool togglePet, bool enableDock,
                           bool toggleInbox = false) {
    QVariantMap userInfo{{u"togglePet"_s, togglePet}, {u"enableDock"_s, enableDock}};
    if (toggleInbox)
        userInfo.insert(u"toggleInbox"_s, true);
    if (itemId && !itemId->isEmpty())
        userInfo.insert(u"itemId"_s, *itemId);
    return userInfo;
}

bool postedForAnother(const QVariantMap &userInfo) {
    return userInfo.value(NotificationDelivery::postedForAnotherKey).toBool();
}
} // namespace

AppDelegate::AppDelegate(LaunchMode mode, const PlatformServices &services, int outputFd, QObject *parent)
    : QObject(parent)
    , m_mode(std::move(mode))
    , m_services(services)
    , m_output(outputFd)
    , m_delivery(services.notificationCenter)
    , m_cli(StorePaths::fromEnvironment(QProcessEnvironment::systemEnvironment()).homeDir)
    , m_responder(new NotificationResponder(m_output, services.workspace, m_cli, this)) {
    m_responder->setInboxPresenter([this](const std::optional<QString> &itemId) {
        if (!m_shell)
            return false;
        m_shell->refresh();
        m_shell->showInbox(itemId);
        return true;
    });
    // Without an interface of its own the process asks the one that has it.
    m_responder->setInboxForwarder(
        [this](const std::optional<QString> &itemId, std::function<void(bool)> done) {
            handOverToInterface(controlRequest(itemId, false, false), std::move(done));
        });
    connect(m_responder, &NotificationResponder::itemDismissed, this, [this] {
        if (m_shell)
            m_shell->refresh();
    });
    connect(m_responder, &NotificationResponder::responseHandled, this, [this](int delayMs) {
        if (m_mode.is<LaunchMode::clickHandlerOnly>())
            requestTermination(delayMs);
    });
    if (services.notificationCenter)
        connect(services.notificationCenter, &NotificationCenter::responseReceived, this,
                [this](const NotificationCenter::Response &response) { handleResponse(response, true); });
    connectInstanceBus();
}

void AppDelegate::connectInstanceBus() {
    InstanceBus *bus = m_services.instanceBus;
    if (!bus)
        return;
    // Until this process shows the interface, a request it would never act on is refused,
    // so that the sender does not count it as delivered.
    bus->setControlAccepted(false);
    connect(bus, &InstanceBus::responseReceived, this,
            [this](const QString &actionIdentifier, const QVariantMap &userInfo) {
                handleResponse({actionIdentifier, userInfo.value(u"notificationId"_s).toString(), userInfo},
                               true);
            });
    connect(bus, &InstanceBus::applicationActivated, this, &AppDelegate::reopen);
    connect(bus, &InstanceBus::applicationActionActivated, this, &AppDelegate::runApplicationAction);
    connect(bus, &InstanceBus::notificationActionActivated, this, &AppDelegate::answerNotification);
}

// The poster reports clicks on its own notifications to its reader, as does a click
// handler; a notification posted for another process is only carried out.
void AppDelegate::handleResponse(const NotificationCenter::Response &response, bool postedHere) {
    m_handledClick = true;
    const bool reportClick =
        m_mode.is<LaunchMode::clickHandlerOnly>() || (postedHere && !postedForAnother(response.userInfo));
    m_responder->handle(response, reportClick);
}

// The desktop delivers the answer to the application's name. While the process that posted
// the notification lives, it gets it, as it would from the notification server; otherwise
// it is carried out here.
void AppDelegate::answerNotification(const QString &actionIdentifier, const QVariantMap &userInfo,
                                     qint64 postedBy) {
    m_handledClick = true;
    const NotificationCenter::Response response{actionIdentifier,
                                                userInfo.value(u"notificationId"_s).toString(), userInfo};
    if (postedBy == QCoreApplication::applicationPid() || !m_services.instanceBus) {
        handleResponse(response, postedBy == QCoreApplication::applicationPid());
        return;
    }
    QPointer<AppDelegate> self(this);
    m_services.instanceBus->postResponse(postedBy, actionIdentifier, userInfo, instanceAnswerTimeoutMs,
                                         [self, response](bool answered) {
                                             if (!self)
                                                 return;
                                             if (!answered)
                                                 self->handleResponse(response, false);
                                             else if (self->m_mode.is<LaunchMode::clickHandlerOnly>())
                                                 self->requestTermination(clickHandlerFinishDelayMs);
                                         });
}

// Activate is the reopen: the inbox window, or, in a process the desktop started without
// one, an interactive companion that opens it.
void AppDelegate::reopen() {
    m_handledClick = true;
    if (m_shell)
        m_shell->showInbox(std::nullopt);
    else if (m_mode.is<LaunchMode::clickHandlerOnly>())
        startInterfaceProcess({u"--ui"_s, u"--open-on-launch"_s});
}

// The actions of the desktop entry, as a desktop that honours DBusActivatable runs them.
void AppDelegate::runApplicationAction(const QString &actionName) {
    m_handledClick = true;
    if (actionName == u"open-inbox"_s) {
        reopen();
    } else if (actionName == u"toggle-pet"_s) {
        if (m_shell)
            m_shell->handleControlRequest(controlRequest(std::nullopt, true, false));
        else if (m_mode.is<LaunchMode::clickHandlerOnly>())
            startInterfaceProcess({u"--ui"_s, u"--toggle-pet"_s});
    } else if (m_mode.is<LaunchMode::clickHandlerOnly>()) {
        requestTermination(clickHandlerFinishDelayMs);
    }
}

void AppDelegate::startInterfaceProcess(const QStringList &arguments) {
    // Released first, so the new process finds the name free and builds the interface.
    if (m_services.instanceBus)
        m_services.instanceBus->releaseApplicationName();
    QProcess::startDetached(QCoreApplication::applicationFilePath(), arguments);
    requestTermination(clickHandlerFinishDelayMs);
}

// The reader thread goes first: it may still hand lines to the protocol, a child of ours.
// The interface goes before the services it was built on.
AppDelegate::~AppDelegate() {
    m_reader.reset();
    m_shell.reset();
}

// Precise: a coarse timer may fire up to 5 % early, and these delays are promises.
void AppDelegate::requestTermination(int delayMs) {
    QTimer::singleShot(delayMs, Qt::PreciseTimer, this, [this]() { Q_EMIT terminationRequested(); });
}

void AppDelegate::applicationWillFinishLaunching() {
    m_delivery.registerCategory();
}

void AppDelegate::applicationDidFinishLaunching() {
    if (const auto *ui = m_mode.get<LaunchMode::standaloneUI>()) {
        startStandaloneUI(*ui);
    } else if (const auto *control = m_mode.get<LaunchMode::openControl>()) {
        runOpenControl(*control);
    } else if (const auto *shot = m_mode.get<LaunchMode::oneShot>()) {
        runOneShot(*shot);
    } else if (m_mode.is<LaunchMode::daemon>()) {
        // Beside a running interface the child serves its protocol and notifications only,
        // and takes the interface over when that one ends.
        buildInterfaceInTurn([] {});
        startDaemonMode();
    } else if (m_mode.is<LaunchMode::statusOnly>()) {
        runStatusOnly();
    } else if (m_mode.is<LaunchMode::clickHandlerOnly>()) {
        runClickHandler();
    }
}

// The desktop starts this mode by D-Bus activation to deliver a click: the call waits at
// the bus until the process owns the application's name.
void AppDelegate::runClickHandler() {
    if (m_services.instanceBus)
        m_services.instanceBus->claimApplicationName();
    // A response that arrived meanwhile ends the process on its own schedule.
    QTimer::singleShot(clickHandlerTimeoutMs, Qt::PreciseTimer, this, [this]() {
        if (!m_handledClick)
            Q_EMIT terminationRequested();
    });
}

bool AppDelegate::buildInterfaceInTurn(std::function<void()> built) {
    if (!m_shellFactory)
        return false;
    InstanceBus *bus = m_services.instanceBus;
    if (!bus || bus->queueForInterface()) {
        setupInteractiveUI();
        built();
        return true;
    }
    connect(
        bus, &InstanceBus::interfaceOwnershipAcquired, this,
        [this, built = std::move(built)]() {
            if (m_shell)
                return;
            setupInteractiveUI();
            built();
        },
        Qt::SingleShotConnection);
    return false;
}

// There is one interface per session: a second launch hands its request to the running
// one, like --open, and leaves. One that does not answer is waited for in the queue.
void AppDelegate::startStandaloneUI(const LaunchMode::standaloneUI &ui) {
    const QVariantMap request = controlRequest(ui.itemId, ui.togglePet, ui.enableDock);
    QPointer<AppDelegate> self(this);
    if (!m_shellFactory) {
        handOverToInterface(request, [self](bool answered) {
            if (!self)
                return;
            if (!answered) {
                std::fputs("burrowly-companion: no display to show the interface on\n", stderr);
                self->m_exitCode = 1;
            }
            self->requestTermination(0);
        });
        return;
    }
    const bool builtNow = buildInterfaceInTurn([this, ui]() {
        // Each such launch flips the stored preference, so two of them leave it as it was.
        m_shell->applyLaunchFlags(ui.togglePet, ui.enableDock, ui.openOnLaunch);
        if (ui.openOnLaunch) {
            const std::optional<QString> itemId = ui.itemId;
            QTimer::singleShot(openOnLaunchDelayMs, this, [this, itemId]() { m_shell->showInbox(itemId); });
        }
    });
    if (builtNow)
        return;
    const std::optional<qint64> owner =
        m_services.instanceBus ? m_services.instanceBus->interfaceOwnerPid() : std::nullopt;
    handOverToInterface(request, [self, owner](bool answered) {
        // The name may have come to this process while the owner was asked.
        if (!self || self->m_shell)
            return;
        if (answered) {
            self->requestTermination(0);
            return;
        }
        std::fprintf(stderr,
                     "burrowly-companion: the running companion (process %lld) does not answer; waiting to "
                     "take over its interface\n",
                     static_cast<long long>(owner.value_or(0)));
    });
}

void AppDelegate::handOverToInterface(const QVariantMap &userInfo, std::function<void(bool)> done) {
    InstanceBus *bus = m_services.instanceBus;
    if (!bus || !bus->interfaceOwnerPid()) {
        done(false);
        return;
    }
    bus->postControlToInterface(userInfo, instanceAnswerTimeoutMs, std::move(done));
}

void AppDelegate::setupInteractiveUI() {
    if (!m_shellFactory || m_shell)
        return;
    if (m_services.instanceBus)
        m_services.instanceBus->setControlAccepted(true);
    m_shell = m_shellFactory();
    // Second launches reach the interface only once it exists to take their requests.
    if (m_services.instanceBus) {
        m_services.instanceBus->setNotificationPoster(
            [this](const QVariantMap &request, std::function<void(QVariantMap)> reply) {
                postForAnotherProcess(request, std::move(reply));
            });
        connect(
            m_services.instanceBus, &InstanceBus::controlReceived, this,
            [this](const QVariantMap &userInfo) { m_shell->handleControlRequest(userInfo); },
            Qt::QueuedConnection);
        m_services.instanceBus->listenForControl();
        m_services.instanceBus->announceInteractive();
    }
}

void AppDelegate::connectProtocolEffects() {
    connect(m_protocol, &NotifierProtocol::notifyReceived, this,
            [this](const QString &title, const QString &body, const std::optional<QString> &inboxItemId) {
                if (m_shell)
                    m_shell->announceNotification(title, body, inboxItemId);
            });
    connect(m_protocol, &NotifierProtocol::inboxUpdateRequested, this, [this]() {
        if (m_shell)
            m_shell->refresh();
    });
    connect(m_protocol, &NotifierProtocol::showInboxRequested, this,
            [this](const std::optional<QString> &itemId) {
                if (m_shell)
                    m_shell->showInbox(itemId);
                else
                    handOverToInterface(controlRequest(itemId, false, false), [](bool) {});
            });
}

void AppDelegate::startDaemonMode() {
    m_protocol = new NotifierProtocol(m_output, m_delivery, this);
    connectProtocolEffects();
    m_protocol->emitReadyLine();

    QPointer<AppDelegate> self(this);
    NotifierProtocol *protocol = m_protocol;
    m_reader = std::make_unique<StdinReader>(
        m_inputFd, [protocol](const QByteArray &line) { protocol->handleDaemonLine(line); },
        [protocol]() { protocol->handleOverlongLine(); },
        [self]() {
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

// A notification server answers clicks only to the connection that posted, and this
// process is about to end: the running interface posts for it, and answers for it.
void AppDelegate::runOneShot(const LaunchMode::oneShot &shot) {
    InstanceBus *bus = m_services.instanceBus;
    if (!bus || !bus->interfaceOwnerPid()) {
        postOneShot(shot);
        return;
    }
    QPointer<AppDelegate> self(this);
    bus->postNotificationToInterface(
        shot.toVariantMap(), postForAnotherTimeoutMs, [self, shot](const std::optional<QVariantMap> &result) {
            if (!self)
                return;
            const QJsonObject line = result ? QJsonObject::fromVariantMap(*result) : QJsonObject();
            if (line.value(u"type"_s) == u"result"_s && line.value(u"id"_s) == shot.id &&
                line.value(u"ok"_s).isBool())
                self->finishOneShot(line);
            else
                self->postOneShot(shot);
        });
}

void AppDelegate::postOneShot(const LaunchMode::oneShot &shot) {
    QPointer<AppDelegate> self(this);
    m_delivery.deliverNotification(shot, [self](const QJsonObject &result) {
        if (self)
            self->finishOneShot(result);
    });
}

void AppDelegate::finishOneShot(const QJsonObject &result) {
    m_output.writeLine(result);
    QPointer<AppDelegate> self(this);
    QMetaObject::invokeMethod(
        this, [self]() { self->requestTermination(oneShotExitDelayMs); }, Qt::QueuedConnection);
}

void AppDelegate::postForAnotherProcess(const QVariantMap &request, std::function<void(QVariantMap)> reply) {
    const std::optional<NotificationRequest> parsed = NotificationRequest::fromVariantMap(request);
    if (!parsed) {
        // The caller then posts by itself.
        reply({});
        return;
    }
    m_delivery.deliverNotification(
        *parsed, [reply](const QJsonObject &result) { reply(result.toVariantMap()); }, true);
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

// Only an instance that took the request counts as reached; one that is stopped or shows no
// interface does not.
void AppDelegate::runOpenControl(const LaunchMode::openControl &control) {
    QPointer<AppDelegate> self(this);
    const auto reply = [self](const QList<qint64> &took) {
        if (!self)
            return;
        if (!took.isEmpty())
            self->m_output.writeLine(
                {{u"ok"_s, true}, {u"delivered"_s, true}, {u"targetPid"_s, took.first()}});
        else
            self->m_output.writeLine({{u"ok"_s, true}, {u"delivered"_s, false}});
        self->requestTermination(openControlExitDelayMs);
    };
    if (!m_services.instanceBus) {
        reply({});
        return;
    }
    m_services.instanceBus->deliverControl(
        controlRequest(control.itemId, control.togglePet, control.enableDock, control.toggleInbox), instanceAnswerTimeoutMs,
        reply);
}
