#pragma once

#include "platform/InstanceBus.h"

#include <QDBusAbstractAdaptor>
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
//
// The interface belongs to the owner of the application id's name, the standard D-Bus
// single-instance pattern: others queue for it. The same object path carries
// org.freedesktop.Application, which the desktop calls on that name (and through which it
// starts a companion by D-Bus activation when none runs).
class DBusInstanceBus final : public InstanceBus {
    Q_OBJECT

public:
    static inline const QString applicationId = QStringLiteral("cn.larkspan.burrowly_channel");
    static inline const QString namePrefix = QStringLiteral("cn.larkspan.burrowly_channel.instance_");
    static inline const QString interactivePrefix =
        QStringLiteral("cn.larkspan.burrowly_channel.interactive_");
    static inline const QString objectPath = QStringLiteral("/cn/larkspan/burrowly_channel");
    static inline const QString interfaceName = QStringLiteral("cn.larkspan.burrowly_channel.Control");
    static inline const QString methodName = QStringLiteral("Control");
    static inline const QString noInterfaceError =
        QStringLiteral("cn.larkspan.burrowly_channel.Error.NoInterface");
    static constexpr int callTimeoutMs = 1000;
    static constexpr qsizetype maxEarlyRequests = 16;

    explicit DBusInstanceBus(QObject *parent = nullptr);
    // For tests: a private bus, and the pid whose name this process claims.
    DBusInstanceBus(const QDBusConnection &bus, qint64 pid, QObject *parent = nullptr);

    // Whether this process owns its instance name.
    bool isRegistered() const { return m_registered; }
    bool ownsApplicationName() const { return m_ownsApplicationName; }

    QList<qint64> otherInstancePids() override;
    void announceInteractive() override;
    bool postControl(const QVariantMap &userInfo) override;
    void listenForControl() override;
    void deliverControl(const QVariantMap &userInfo, int timeoutMs,
                        std::function<void(QList<qint64>)> done) override;
    void setControlAccepted(bool accepted) override { m_controlAccepted = accepted; }

    bool queueForInterface() override;
    bool claimApplicationName() override;
    void releaseApplicationName() override;
    std::optional<qint64> interfaceOwnerPid() override;
    void postControlToInterface(const QVariantMap &userInfo, int timeoutMs, Answered done) override;
    void postNotificationToInterface(const QVariantMap &request, int timeoutMs, MapReply done) override;
    void postResponse(qint64 pid, const QString &actionIdentifier, const QVariantMap &userInfo, int timeoutMs,
                      Answered done) override;
    void setNotificationPoster(NotificationPoster poster) override { m_poster = std::move(poster); }

private Q_SLOTS:
    void onNameAcquired(const QString &name);

private:
    friend class ControlEndpoint;
    friend class ApplicationAdaptor;
    void receiveControl(const QVariantMap &userInfo, const QDBusMessage &message);
    QVariantMap receiveNotification(const QVariantMap &request, const QDBusMessage &message);
    void receiveResponse(const QString &actionIdentifier, const QVariantMap &userInfo,
                         const QDBusMessage &message);
    bool refuseStranger(const QDBusMessage &message);
    bool isCompanionInstance(const QString &sender) const;
    QStringList otherNames(const QString &prefix) const;
    QList<qint64> pidsOfNames(const QString &prefix);
    bool ownName(const QString &name);
    // An asynchronous call that never starts a service: a companion that is not running
    // must not be launched by a request meant for a running one.
    QDBusPendingCall callWithoutActivation(const QString &service, const QString &method,
                                           const QVariantList &arguments, int timeoutMs);

    QDBusConnection m_bus;
    qint64 m_pid;
    bool m_registered = false;
    bool m_listening = false;
    bool m_controlAccepted = true;
    bool m_ownsApplicationName = false;
    bool m_queued = false;
    NotificationPoster m_poster;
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
    // Posts a notification for the calling instance; answers with the result line.
    Q_SCRIPTABLE QVariantMap PostNotification(const QVariantMap &request, const QDBusMessage &message);
    // The answer to a notification this process posted, handed over by another instance.
    Q_SCRIPTABLE void Respond(const QString &actionIdentifier, const QVariantMap &userInfo,
                              const QDBusMessage &message);

private:
    DBusInstanceBus *m_bus;
};

// org.freedesktop.Application, as the desktop calls it on the application id's name.
class ApplicationAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    ApplicationAdaptor(ControlEndpoint *endpoint, DBusInstanceBus *bus);

    // A GVariant target arrives wrapped as QtDBus demarshals it; this is its plain value
    // (a dictionary as a QVariantMap).
    static QVariant plainValue(const QVariant &value);

public Q_SLOTS:
    void Activate(const QVariantMap &platformData);
    void Open(const QStringList &uris, const QVariantMap &platformData);
    void ActivateAction(const QString &actionName, const QVariantList &parameter,
                        const QVariantMap &platformData);

private:
    DBusInstanceBus *m_bus;
};
