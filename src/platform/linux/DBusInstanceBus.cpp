#include "platform/linux/DBusInstanceBus.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

#include <unistd.h>

using namespace Qt::StringLiterals;

DBusInstanceBus::DBusInstanceBus(QObject *parent)
    : DBusInstanceBus(QDBusConnection::sessionBus(), qint64(::getpid()), parent) {}

DBusInstanceBus::DBusInstanceBus(const QDBusConnection &bus, qint64 pid, QObject *parent)
    : InstanceBus(parent)
    , m_bus(bus)
    , m_pid(pid) {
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

QList<qint64> DBusInstanceBus::pidsOfNames(const QString &prefix) {
    QList<qint64> pids;
    if (!m_bus.isConnected() || !m_bus.interface())
        return pids;
    const QDBusReply<QStringList> names = m_bus.interface()->registeredServiceNames();
    if (!names.isValid())
        return pids;
    const QString own = prefix + QString::number(m_pid);
    for (const QString &name : names.value()) {
        if (!name.startsWith(prefix) || name == own)
            continue;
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

bool DBusInstanceBus::postControl(const QVariantMap &userInfo) {
    if (!m_bus.isConnected())
        return false;
    QDBusMessage signal = QDBusMessage::createSignal(objectPath, interfaceName, signalName);
    signal << userInfo;
    return m_bus.send(signal);
}

void DBusInstanceBus::listenForControl() {
    if (m_listening || !m_bus.isConnected())
        return;
    m_listening =
        m_bus.connect(QString(), objectPath, interfaceName, signalName, this, SLOT(onControl(QDBusMessage)));
}

void DBusInstanceBus::onControl(const QDBusMessage &message) {
    if (!isCompanionInstance(message.service()))
        return;
    const QVariantList arguments = message.arguments();
    QVariantMap userInfo;
    if (!arguments.isEmpty())
        userInfo = qdbus_cast<QVariantMap>(arguments.first());
    Q_EMIT controlReceived(userInfo);
}

// The sender's own instance name, derived from the pid the bus vouches for, must belong
// to the very connection that sent the signal.
bool DBusInstanceBus::isCompanionInstance(const QString &sender) const {
    if (sender.isEmpty() || !m_bus.interface())
        return false;
    const QDBusReply<uint> pid = m_bus.interface()->servicePid(sender);
    if (!pid.isValid())
        return false;
    const QDBusReply<QString> owner =
        m_bus.interface()->serviceOwner(namePrefix + QString::number(pid.value()));
    return owner.isValid() && owner.value() == sender;
}
