#pragma once

#include "platform/InstanceBus.h"

#include <QDBusConnection>
#include <QString>

class QDBusMessage;

// InstanceBus on the D-Bus session bus. Each process owns
// cn.larkspan.burrowly_channel.instance_<pid>; a control request is the signal
// Control(a{sv}) on /cn/larkspan/burrowly_channel. A request is taken only from a
// connection that owns the instance name of its own process id, so another program on the
// bus cannot drive the companion.
class DBusInstanceBus final : public InstanceBus {
    Q_OBJECT

public:
    static inline const QString namePrefix = QStringLiteral("cn.larkspan.burrowly_channel.instance_");
    static inline const QString interactivePrefix =
        QStringLiteral("cn.larkspan.burrowly_channel.interactive_");
    static inline const QString objectPath = QStringLiteral("/cn/larkspan/burrowly_channel");
    static inline const QString interfaceName = QStringLiteral("cn.larkspan.burrowly_channel.Control");
    static inline const QString signalName = QStringLiteral("Control");

    explicit DBusInstanceBus(QObject *parent = nullptr);
    // For tests: a private bus, and the pid whose name this process claims.
    DBusInstanceBus(const QDBusConnection &bus, qint64 pid, QObject *parent = nullptr);

    // Whether this process owns its instance name.
    bool isRegistered() const { return m_registered; }

    QList<qint64> otherInstancePids() override;
    void announceInteractive() override;
    QList<qint64> interactiveInstancePids() override;
    bool postControl(const QVariantMap &userInfo) override;
    void listenForControl() override;

private Q_SLOTS:
    void onControl(const QDBusMessage &message);

private:
    bool isCompanionInstance(const QString &sender) const;
    QList<qint64> pidsOfNames(const QString &prefix);
    bool ownName(const QString &name);

    QDBusConnection m_bus;
    qint64 m_pid;
    bool m_registered = false;
    bool m_listening = false;
};
