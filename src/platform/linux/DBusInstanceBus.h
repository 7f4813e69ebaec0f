#pragma once

#include "platform/InstanceBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QString>
#include <QVariantMap>

// InstanceBus on the D-Bus session bus. Each process owns
// cn.larkspan.burrowly_channel.instance_<pid>; a control request is the method
// Control(a{sv}) of cn.larkspan.burrowly_channel.Control on /cn/larkspan/burrowly_channel,
// called on every other instance. A method rather than a broadcast signal, so the sender
// is still connected while the receiver checks it: a request counts only from our own
// user and from a connection that owns the instance name of its own process id.
class DBusInstanceBus final : public InstanceBus {
    Q_OBJECT

public:
    static inline const QString namePrefix = QStringLiteral("cn.larkspan.burrowly_channel.instance_");
    static inline const QString interactivePrefix =
        QStringLiteral("cn.larkspan.burrowly_channel.interactive_");
    static inline const QString objectPath = QStringLiteral("/cn/larkspan/burrowly_channel");
    static inline const QString interfaceName = QStringLiteral("cn.larkspan.burrowly_channel.Control");
    static inline const QString methodName = QStringLiteral("Control");
    static constexpr int callTimeoutMs = 2000;
    static constexpr qsizetype maxEarlyRequests = 16;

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

private:
    friend class ControlEndpoint;
    void receiveControl(const QVariantMap &userInfo, const QDBusMessage &message);
    bool isCompanionInstance(const QString &sender) const;
    QStringList otherNames(const QString &prefix) const;
    QList<qint64> pidsOfNames(const QString &prefix);
    bool ownName(const QString &name);

    QDBusConnection m_bus;
    qint64 m_pid;
    bool m_registered = false;
    bool m_listening = false;
    // Requests accepted before listenForControl(), handed over when it is called. A process
    // that never shows the interface (a notifier without a display) never calls it, so only
    // the latest few are kept.
    QList<QVariantMap> m_early;
};

// The object the bus calls; QtDBus hands the method's message to the last parameter.
class ControlEndpoint : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "cn.larkspan.burrowly_channel.Control")

public:
    explicit ControlEndpoint(DBusInstanceBus *bus);

public Q_SLOTS:
    Q_SCRIPTABLE void Control(const QVariantMap &userInfo, const QDBusMessage &message);

private:
    DBusInstanceBus *m_bus;
};
