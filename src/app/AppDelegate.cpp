#include "app/AppDelegate.h"

#include "app/NotifierProtocol.h"
#include "app/StdinReader.h"
#include "platform/LinuxWorkspace.h"
#include "platform/PortalAppearanceSource.h"
#include "store/InboxStoreBridge.h"
#include "ui/theme/BurrowlyTheme.h"
#include "ui/theme/MouseArtwork.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {
constexpr int oneShotExitDelayMs = 300;
constexpr int clickHandlerTimeoutMs = 3000;
} // namespace

AppDelegate::AppDelegate(LaunchMode launchMode, NotificationCenter *center, int outputFd, QObject *parent)
    : QObject(parent)
    , mode(std::move(launchMode))
    , output(outputFd)
    , m_delivery(center) {}

AppDelegate::~AppDelegate() {
    // The store refers to the workspace, which goes before the QObject children do.
    delete storeBridge.data();
}

// Precise: a coarse timer may fire up to 5 % early, and these delays are promises.
void AppDelegate::requestTermination(int delayMs) {
    QTimer::singleShot(delayMs, Qt::PreciseTimer, this, [this]() { Q_EMIT terminationRequested(); });
}

void AppDelegate::applicationWillFinishLaunching() {
    m_delivery.registerCategory();
}

void AppDelegate::applicationDidFinishLaunching() {
    if (const auto *ui = mode.get<LaunchMode::standaloneUI>()) {
        setupStandardEditMenu();
        setupInteractiveUI();
        // Each such launch flips the stored preference, so two of them leave it as it was.
        if (ui->togglePet && storeBridge)
            storeBridge->setShowDesktopPet(!storeBridge->showDesktopPet());
        if (ui->enableDock && storeBridge)
            storeBridge->setShowDockIcon(true);
    } else if (mode.is<LaunchMode::openControl>()) {
        // Forwarding to a running instance needs the instance bus, which is not built yet:
        // nobody can be reached, so the request is answered as undelivered.
        output.emit({{u"ok"_s, true}, {u"delivered"_s, false}});
        requestTermination(80);
    } else if (const auto *shot = mode.get<LaunchMode::oneShot>()) {
        runOneShot(*shot);
    } else if (mode.is<LaunchMode::daemon>()) {
        setupStandardEditMenu();
        setupInteractiveUI();
        startDaemonMode();
    } else if (mode.is<LaunchMode::statusOnly>()) {
        runStatusOnly();
    } else if (mode.is<LaunchMode::clickHandlerOnly>()) {
        QTimer::singleShot(clickHandlerTimeoutMs, Qt::PreciseTimer, this, [this]() {
            if (!handledClick)
                Q_EMIT terminationRequested();
        });
    }
}

void AppDelegate::setupStandardEditMenu() {
    // Qt's text widgets carry their own undo, redo, cut, copy, paste and select-all
    // shortcuts, so the edit commands need no menu of ours.
}

void AppDelegate::setupInteractiveUI() {
    if (!m_interfaceAvailable)
        return;
    QApplication::setWindowIcon(MouseArtwork::makeAppIcon());
    BurrowlyTheme::followAppearance(*new PortalAppearanceSource(this));
    m_workspace = std::make_unique<LinuxWorkspace>();
    storeBridge = new InboxStoreBridge(m_workspace.get(), this);
    storeBridge->startWatching();
}

void AppDelegate::connectProtocolEffects() {
    // Queued: the protocol raises these on the reader thread.
    connect(m_protocol, &NotifierProtocol::notifyReceived, this, [this]() {
        if (storeBridge)
            storeBridge->refresh(false);
    });
    connect(m_protocol, &NotifierProtocol::inboxUpdateRequested, this, [this]() {
        if (storeBridge)
            storeBridge->refresh(false);
    });
}

void AppDelegate::startDaemonMode() {
    m_protocol = new NotifierProtocol(output, m_delivery, this);
    connectProtocolEffects();
    m_protocol->emitReadyLine();

    QPointer<AppDelegate> self(this);
    NotifierProtocol *protocol = m_protocol;
    m_reader = std::make_unique<StdinReader>(
        m_inputFd, [protocol](const QByteArray &line) { protocol->handleDaemonLine(line); },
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
        self->output.emit(result);
        QMetaObject::invokeMethod(
            self, [self]() { self->requestTermination(oneShotExitDelayMs); }, Qt::QueuedConnection);
    });
}

void AppDelegate::runStatusOnly() {
    QPointer<AppDelegate> self(this);
    m_delivery.currentStatus([self](NotificationDelivery::Status status) {
        if (!self)
            return;
        self->output.emit({{u"type"_s, u"status"_s}, {u"authStatus"_s, authStatusString(status)}});
        QMetaObject::invokeMethod(
            self, [self]() { Q_EMIT self->terminationRequested(); }, Qt::QueuedConnection);
    });
}
