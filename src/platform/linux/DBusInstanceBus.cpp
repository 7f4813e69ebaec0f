#include "platform/linux/DBusInstanceBus.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

#include <utility>

#include <unistd.h>

using namespace Qt::StringLiterals;

DBusInstanceBus::DBusInstanceBus(QObject *parent)
    : DBusInstanceBus(QDBusConnection::sessionBus(), qint64(::getpid()), parent) {}

DBusInstanceBus::DBusInstanceBus(const QDBusConnection &bus, qint64 pid, QObject *parent)
    : InstanceBus(parent)
    , m_bus(bus)
    , m_pid(pid) {
    // The endpoint exists before the name is visible: a request that comes before the
    // interface is ready waits here instead of failing at the bus.
    if (m_bus.isConnected())
        m_bus.registerObject(objectPath, interfaceName, new ControlEndpoint(this),
                             QDBusConnection::ExportScriptableSlots);
    m_registered = ownName(namePrefix + QString::number(m_pid));
}

bool DBusInstanceBus::ownName(const QString &name) {
    if (!m_bus.isConnected() || !m_bus.interface())
        return false;
    return m_bus.interface()
               ->registerService(name, QDBusConnectionInterface::DontQueueService,
                                 QDBusConnectionInterface::DontAllowReplacement)
               .value() == QDBusConnectionInterface::ServiceRegistered;
}

// The other processes' names with that prefix, in the bus's order.
QStringList DBusInstanceBus::otherNames(const QString &prefix) const {
    if (!m_bus.isConnected() || !m_bus.interface())
        return {};
    const QDBusReply<QStringList> names = m_bus.interface()->registeredServiceNames();
    if (!names.isValid())
        return {};
    const QString own = prefix + QString::number(m_pid);
    QStringList others;
    for (const QString &name : names.value())
        if (name.startsWith(prefix) && name != own)
            others << name;
    return others;
}

QList<qint64> DBusInstanceBus::pidsOfNames(const QString &prefix) {
    QList<qint64> pids;
    for (const QString &name : otherNames(prefix)) {
        const QDBusReply<uint> pid = m_bus.interface()->servicePid(name);
        if (pid.isValid())
            pids.append(qint64(pid.value()));
    }
    return pids;
}

QList<qint64> DBusInstanceBus::otherInstancePids() {
    return pidsOfNames(namePrefix);
}

void DBusInstanceBus::announceInteractive() {
    ownName(interactivePrefix + QString::number(m_pid));
}

QList<qint64> DBusInstanceBus::interactiveInstancePids() {
    return pidsOfNames(interactivePrefix);
}

// Each other instance is called in turn; the call keeps this process on the bus until
// the receiver has checked who is asking.
bool DBusInstanceBus::postControl(const QVariantMap &userInfo) {
    if (!m_bus.isConnected())
        return false;
    for (const QString &name : otherNames(namePrefix)) {
        QDBusMessage call = QDBusMessage::createMethodCall(name, objectPath, interfaceName, methodName);
        call << userInfo;
        m_bus.call(call, QDBus::BlockWithGui, callTimeoutMs);
    }
    return true;
}

void DBusInstanceBus::listenForControl() {
    if (m_listening)
        return;
    m_listening = true;
    const QList<QVariantMap> early = std::exchange(m_early, {});
    for (const QVariantMap &userInfo : early)
        Q_EMIT controlReceived(userInfo);
}

void DBusInstanceBus::receiveControl(const QVariantMap &userInfo, const QDBusMessage &message) {
    if (!isCompanionInstance(message.service())) {
        message.setDelayedReply(true);
        m_bus.send(
            message.createErrorReply(QDBusError::AccessDenied, u"Not a Burrowly companion instance"_s));
        return;
    }
    if (m_listening) {
        Q_EMIT controlReceived(userInfo);
        return;
    }
    if (m_early.size() == maxEarlyRequests)
        m_early.removeFirst();
    m_early.append(userInfo);
}

// Asked while the caller waits for the answer, so it is still on the bus: it runs as our
// user, and it owns the instance name of the pid the bus reports for it.
bool DBusInstanceBus::isCompanionInstance(const QString &sender) const {
    if (sender.isEmpty() || !m_bus.interface())
        return false;
    const QDBusReply<uint> uid = m_bus.interface()->serviceUid(sender);
    if (!uid.isValid() || uid.value() != uint(::getuid()))
        return false;
    const QDBusReply<uint> pid = m_bus.interface()->servicePid(sender);
    if (!pid.isValid())
        return false;
    const QDBusReply<QString> owner =
        m_bus.interface()->serviceOwner(namePrefix + QString::number(pid.value()));
    return owner.isValid() && owner.value() == sender;
}

ControlEndpoint::ControlEndpoint(DBusInstanceBus *bus)
    : QObject(bus)
    , m_bus(bus) {}

void ControlEndpoint::Control(const QVariantMap &userInfo, const QDBusMessage &message) {
    m_bus->receiveControl(userInfo, message);
}
