#include "app/core/AppDelegate.h"

#include "app/core/NotificationResponder.h"
#include "app/core/NotifierProtocol.h"
#include "app/core/StdinReader.h"
#include "platform/InstanceBus.h"
#include "store/StorePaths.h"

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
    , m_cli(StorePaths::fromEnvironment(QProcessEnvironment::systemEnvironment()).homeDir)
    , m_responder(new NotificationResponder(m_output, services.workspace, m_cli, this)) {
    m_responder->setInboxPresenter([this](const std::optional<QString> &itemId) {
        if (!m_shell)
            return false;
        m_shell->refresh();
        m_shell->showInbox(itemId);
        return true;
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
                [this](const NotificationCenter::Response &response) {
                    m_handledClick = true;
                    m_responder->handle(response);
                });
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
        // There is one interactive companion per session: a second launch hands its
        // request to the running one, like --open, and leaves.
        if (handOverToRunningInstance(*ui)) {
            requestTermination(0);
            return;
        }
        if (!m_shellFactory) {
            std::fputs("burrowly-companion: no display to show the interface on\n", stderr);
            m_exitCode = 1;
            requestTermination(0);
            return;
        }
        setupInteractiveUI();
        // Each such launch flips the stored preference, so two of them leave it as it was.
        m_shell->applyLaunchFlags(ui->togglePet, ui->enableDock);
        if (ui->openOnLaunch) {
            const std::optional<QString> itemId = ui->itemId;
            QTimer::singleShot(openOnLaunchDelayMs, this, [this, itemId]() { m_shell->showInbox(itemId); });
        }
    } else if (const auto *control = m_mode.get<LaunchMode::openControl>()) {
        runOpenControl(*control);
    } else if (const auto *shot = m_mode.get<LaunchMode::oneShot>()) {
        runOneShot(*shot);
    } else if (m_mode.is<LaunchMode::daemon>()) {
        setupInteractiveUI();
        startDaemonMode();
    } else if (m_mode.is<LaunchMode::statusOnly>()) {
        runStatusOnly();
    } else if (m_mode.is<LaunchMode::clickHandlerOnly>()) {
        // A response that arrived meanwhile ends the process on its own schedule.
        QTimer::singleShot(clickHandlerTimeoutMs, Qt::PreciseTimer, this, [this]() {
            if (!m_handledClick)
                Q_EMIT terminationRequested();
        });
    }
}

void AppDelegate::setupInteractiveUI() {
    if (!m_shellFactory || m_shell)
        return;
    m_shell = m_shellFactory();
    // Second launches reach the interface only once it exists to take their requests.
    if (m_services.instanceBus) {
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

void AppDelegate::runOneShot(const LaunchMode::oneShot &shot) {
    QPointer<AppDelegate> self(this);
    m_delivery.deliverNotification(shot, [self](const QJsonObject &result) {
        if (!self)
            return;
        self->m_output.writeLine(result);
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
QVariantMap controlRequest(const std::optional<QString> &itemId, bool togglePet, bool enableDock,
                           bool toggleInbox = false) {
    QVariantMap userInfo{{u"togglePet"_s, togglePet}, {u"enableDock"_s, enableDock}};
    if (toggleInbox)
        userInfo.insert(u"toggleInbox"_s, true);
    if (itemId && !itemId->isEmpty())
        userInfo.insert(u"itemId"_s, *itemId);
    return userInfo;
}
} // namespace

void AppDelegate::runOpenControl(const LaunchMode::openControl &control) {
    const QList<qint64> targets =
        m_services.instanceBus ? m_services.instanceBus->otherInstancePids() : QList<qint64>{};
    const QVariantMap userInfo =
        controlRequest(control.itemId, control.togglePet, control.enableDock, control.toggleInbox);
    if (!targets.isEmpty() && m_services.instanceBus->postControl(userInfo))
        m_output.writeLine({{u"ok"_s, true}, {u"delivered"_s, true}, {u"targetPid"_s, targets.first()}});
    else
        m_output.writeLine({{u"ok"_s, true}, {u"delivered"_s, false}});
    requestTermination(openControlExitDelayMs);
}

bool AppDelegate::handOverToRunningInstance(const LaunchMode::standaloneUI &ui) {
    if (!m_services.instanceBus || m_services.instanceBus->interactiveInstancePids().isEmpty())
        return false;
    return m_services.instanceBus->postControl(controlRequest(ui.itemId, ui.togglePet, ui.enableDock));
}
