#include "platform/linux/LinuxTrayHost.h"

#include "platform/linux/X11SelectionWatch.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QTimer>

#include <atomic>

// QtDBus's hook for every incoming method call of the process, exported by the library:
// Qt's tray item answers Activate(x, y) itself and tells the application only that it was
// clicked, not where.
void qDBusAddSpyHook(void (*)(const QDBusMessage &));

using namespace Qt::StringLiterals;

namespace {

// The last Activate's position, packed into one word: the hook may run on QtDBus's own
// thread. Zero is none, which is also what a host that knows no position sends.
std::atomic<quint64> lastActivation{0};

void spyOnActivate(const QDBusMessage &message) {
    if (message.interface() != u"org.kde.StatusNotifierItem"_s || message.member() != u"Activate"_s)
        return;
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() != 2)
        return;
    const auto x = quint32(arguments.at(0).toInt());
    const auto y = quint32(arguments.at(1).toInt());
    lastActivation.store(quint64(x) << 32 | y);
}

const QString watcherService = u"org.kde.StatusNotifierWatcher"_s;
const QString watcherPath = u"/StatusNotifierWatcher"_s;

// Whether a tray applet has registered with the watcher as its host.
QDBusMessage hostQuery() {
    QDBusMessage call = QDBusMessage::createMethodCall(watcherService, watcherPath,
                                                       u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
    call << watcherService << u"IsStatusNotifierHostRegistered"_s;
    return call;
}
} // namespace

LinuxTrayHost::LinuxTrayHost(const QDBusConnection &bus, QObject *parent)
    : TrayHost(parent)
    , m_bus(bus)
    , m_watcher(new QDBusServiceWatcher(this))
    , m_xembedTray(new X11SelectionWatch("_NET_SYSTEM_TRAY_S0", this)) {
    connect(m_xembedTray, &X11SelectionWatch::ownerChanged, this, &LinuxTrayHost::update);
    if (m_bus.isConnected()) {
        m_watcher->setConnection(m_bus);
        m_watcher->addWatchedService(watcherService);
        connect(m_watcher, &QDBusServiceWatcher::serviceRegistered, this, [this] { askWatcherForHost(0); });
        connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
            m_statusNotifierHost = false;
            update();
        });
        // The watcher announces hosts that register after it started (a panel's tray
        // applet comes up after the watcher it talks to).
        m_bus.connect(watcherService, watcherPath, watcherService, u"StatusNotifierHostRegistered"_s, this,
                      SLOT(hostRegistered()));
        // Asked once at start and answered before the tray is made: a blocking call, but
        // only to a bus that is there.
        if (m_bus.interface() && m_bus.interface()->isServiceRegistered(watcherService)) {
            const QDBusMessage reply = m_bus.call(hostQuery(), QDBus::Block, 2000);
            m_statusNotifierHost = reply.type() == QDBusMessage::ReplyMessage &&
                                   !reply.arguments().isEmpty() &&
                                   reply.arguments().first().value<QDBusVariant>().variant().toBool();
        }
    }
    m_available = m_statusNotifierHost || m_xembedTray->hasOwner();
    static const bool hooked = [] {
        qDBusAddSpyHook(spyOnActivate);
        return true;
    }();
    Q_UNUSED(hooked);
}

std::optional<QPoint> LinuxTrayHost::takeActivationPoint() {
    const quint64 packed = lastActivation.exchange(0);
    if (packed == 0)
        return std::nullopt;
    return QPoint(qint32(quint32(packed >> 32)), qint32(quint32(packed)));
}

bool LinuxTrayHost::isAvailable() const {
    return m_available;
}

void LinuxTrayHost::askWatcherForHost(int attempt) {
    auto *pending = new QDBusPendingCallWatcher(m_bus.asyncCall(hostQuery()), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this, attempt](QDBusPendingCallWatcher *answer) {
                answer->deleteLater();
                const QDBusPendingReply<QDBusVariant> reply = *answer;
                if (reply.isValid() && reply.value().variant().toBool()) {
                    m_statusNotifierHost = true;
                    update();
                } else if (reply.isError() && attempt < 5) {
                    // A watcher may take its name a moment before it exports its object.
                    QTimer::singleShot(200, this, [this, attempt] { askWatcherForHost(attempt + 1); });
                }
            });
}

void LinuxTrayHost::hostRegistered() {
    m_statusNotifierHost = true;
    update();
}

void LinuxTrayHost::update() {
    const bool available = m_statusNotifierHost || m_xembedTray->hasOwner();
    const bool appeared = available && !m_available;
    m_available = available;
    if (appeared)
        Q_EMIT becameAvailable();
}
