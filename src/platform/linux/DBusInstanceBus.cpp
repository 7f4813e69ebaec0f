/*
 * Carries requests between companion processes over the session bus, outgoing and incoming.
 * Outgoing requests become asynchronous method calls that never start a service, and a callback
 * reports whether the other side replied or failed. Incoming calls land on the endpoint, which
 * passes them and the raw message to the bus object; that object checks the caller's identity
 * before it emits a signal, keeps the request for later or refuses it. Desktop calls enter through
 * the adaptor on the same object path and come out as signals. Two flags, for owning the
 * application's name and for waiting in its queue, tie the ownership methods to the NameAcquired
 * handler and decide whether notifications are posted for others.
 */
#include "platform/linux/DBusInstanceBus.h"

#include "platform/linux/GtkNotifications.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QDBusVariant>
#include <QEventLoop>

#include <memory>
#include <utility>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
// Runs done(call) once the pending call finishes; the context ends the wait early.
template <typename F> void whenFinished(QObject *context, const QDBusPendingCall &call, F &&done) {
    // The watcher is a child of the context, so destroying the context destroys the watcher too
    // and done then never runs.
    auto *watcher = new QDBusPendingCallWatcher(call, context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [watcher, done = std::forward<F>(done)]() {
                         // Deferred, because the watcher is still emitting its signal here and
                         // done reads the result through it on the next line.
                         watcher->deleteLater();
                         done(*watcher);
                     });
}
} // namespace

DBusInstanceBus::DBusInstanceBus(QObject *parent)
    : DBusInstanceBus(QDBusConnection::sessionBus(), qint64(::getpid()), parent) {}

// The pid given here shapes only the names this process claims and skips. Receivers go by the pid
// the bus reports, so an instance with a made-up pid is refused as a stranger when it calls
// another one.
DBusInstanceBus::DBusInstanceBus(const QDBusConnection &bus, qint64 pid, QObject *parent)
    : InstanceBus(parent)
    , m_bus(bus)
    , m_pid(pid) {
    // The endpoint exists before the name is visible: a request that comes before the
    // interface is ready waits here instead of failing at the bus.
    if (m_bus.isConnected()) {
        auto *endpoint = new ControlEndpoint(this);
        // QtDBus exports the adaptors it finds as children of the registered object, so this one
        // is attached to the endpoint before registerObject.
        new ApplicationAdaptor(endpoint, this);
        m_bus.registerObject(objectPath, endpoint,
                             QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportAdaptors);
        // Subscribed before queueForInterface can be called, so the turn in the queue cannot pass
        // unnoticed.
        m_bus.connect(u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s, u"org.freedesktop.DBus"_s,
                      u"NameAcquired"_s, this, SLOT(onNameAcquired(QString)));
    }
    m_registered = ownName(namePrefix + QString::number(m_pid));
}

bool DBusInstanceBus::ownName(const QString &name) {
    if (!m_bus.isConnected() || !m_bus.interface())
        return false;
    // Without queueing, a name held elsewhere is a plain false and leaves no claim behind. A
    // failed call yields the default value, ServiceNotRegistered, and so is false as well.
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
    // Compared as a whole name, not as a prefix: with pid 41, instance_41 is left out while
    // instance_415 stays in the list.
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
        // The pid comes from the bus, not from the digits in the name. A process that ended since
        // the names were listed gives an invalid reply and is skipped.
        const QDBusReply<uint> pid = m_bus.interface()->servicePid(name);
        if (pid.isValid())
            pids.append(qint64(pid.value()));
    }
    return pids;
}

QList<qint64> DBusInstanceBus::otherInstancePids() {
    return pidsOfNames(namePrefix);
}

// A name apart from the application's own, so it can be held while still queueing for the
// interface. Nothing here gives it back; it lasts as long as the connection.
void DBusInstanceBus::announceInteractive() {
    ownName(interactivePrefix + QString::number(m_pid));
}

QDBusPendingCall DBusInstanceBus::callWithoutActivation(const QString &service, const QString &method,
                                                        const QVariantList &arguments, int timeoutMs) {
    QDBusMessage call = QDBusMessage::createMethodCall(service, objectPath, interfaceName, method);
    call.setArguments(arguments);
    // With auto-start off, a call to a name nobody owns comes back as an error, which the callers
    // report as not answered.
    call.setAutoStartService(false);
    return m_bus.asyncCall(call, timeoutMs);
}

// Every instance is called at once, so one that is stopped or busy costs the timeout once,
// not once per instance; the calls keep this process on the bus until each receiver has
// checked who is asking.
void DBusInstanceBus::deliverControl(const QVariantMap &userInfo, int timeoutMs,
                                     std::function<void(QList<qint64>)> done) {
    // Shared by the callbacks of one delivery and freed with the last of them. pids and answered
    // run in parallel, so index i means the same instance in both.
    struct Round {
        QList<qint64> pids;
        QList<bool> answered;
        qsizetype left = 0;
        std::function<void(QList<qint64>)> done;
    };
    auto round = std::make_shared<Round>();
    round->done = std::move(done);
    QStringList names;
    for (const QString &name : otherNames(namePrefix)) {
        const QDBusReply<uint> pid = m_bus.interface()->servicePid(name);
        if (!pid.isValid())
            continue;
        names << name;
        round->pids << qint64(pid.value());
    }
    round->answered = QList<bool>(names.size(), false);
    round->left = names.size();
    // With no receivers no callback would ever fire, so done is called right here, before
    // deliverControl returns. Callers must cope with that.
    if (names.isEmpty()) {
        round->done({});
        return;
    }
    for (qsizetype i = 0; i < names.size(); ++i) {
        whenFinished(this, callWithoutActivation(names.at(i), methodName, {userInfo}, timeoutMs),
                     [round, i](const QDBusPendingCall &call) {
                         // Replies come in any order; writing to a fixed slot keeps the bus's
                         // order. With pids 10, 20 and 30, where 20 times out, left goes 3, 2, 1,
                         // 0 and done gets 10 and 30.
                         round->answered[i] = !call.isError();
                         if (--round->left > 0)
                             return;
                         QList<qint64> took;
                         for (qsizetype j = 0; j < round->pids.size(); ++j)
                             if (round->answered.at(j))
                                 took << round->pids.at(j);
                         round->done(took);
                     });
    }
}

bool DBusInstanceBus::postControl(const QVariantMap &userInfo) {
    if (!m_bus.isConnected())
        return false;
    QEventLoop loop;
    bool finished = false;
    deliverControl(userInfo, callTimeoutMs, [&](const QList<qint64> &) {
        finished = true;
        loop.quit();
    });
    // When there are no other instances, done has already run and its quit() came before the loop
    // started, where it has no effect. Entering the loop then would wait for a quit that never
    // comes.
    if (!finished)
        loop.exec();
    return true;
}

void DBusInstanceBus::listenForControl() {
    if (m_listening)
        return;
    // Set before the replay, so a request that arrives while a handler runs is emitted at once
    // instead of being put in a list nobody reads again.
    m_listening = true;
    m_controlAccepted = true;
    // The list is emptied before the first emit, so handlers that lead back into this object
    // cannot change it during the loop. Requests go out in the order they arrived.
    const QList<QVariantMap> early = std::exchange(m_early, {});
    for (const QVariantMap &userInfo : early)
        Q_EMIT controlReceived(userInfo);
}

// Answers the message with an error and true when the caller is not one of our instances.
bool DBusInstanceBus::refuseStranger(const QDBusMessage &message) {
    if (isCompanionInstance(message.service()))
        return false;
    // A delayed reply stops QtDBus from sending its automatic one when the slot returns, so the
    // error is the only answer the caller gets.
    message.setDelayedReply(true);
    m_bus.send(message.createErrorReply(QDBusError::AccessDenied, u"Not a Burrowly companion instance"_s));
    return true;
}

// Returning without a delayed reply lets QtDBus send the empty answer that the sender counts as
// delivered. That holds for a request emitted now and for one kept for later.
void DBusInstanceBus::receiveControl(const QVariantMap &userInfo, const QDBusMessage &message) {
    if (refuseStranger(message))
        return;
    if (m_listening) {
        Q_EMIT controlReceived(userInfo);
        return;
    }
    // Taken and then never acted on would be reported as delivered.
    if (!m_controlAccepted) {
        message.setDelayedReply(true);
        m_bus.send(message.createErrorReply(noInterfaceError, u"This instance shows no interface"_s));
        return;
    }
    // When full, the oldest request makes room: the 17th pushes out the first, though its sender
    // was already told it was taken.
    if (m_early.size() == maxEarlyRequests)
        m_early.removeFirst();
    m_early.append(userInfo);
}

QVariantMap DBusInstanceBus::receiveNotification(const QVariantMap &request, const QDBusMessage &message) {
    if (refuseStranger(message))
        return {};
    // Posting for others takes both a poster and the application's name, so a process still
    // queueing, or one that released the name, refuses.
    if (!m_poster || !m_ownsApplicationName) {
        message.setDelayedReply(true);
        m_bus.send(message.createErrorReply(noInterfaceError, u"This instance does not post for others"_s));
        return {};
    }
    // The poster may answer long after this method has returned. The reply is therefore built from
    // copies of the message and the connection handle, and the empty map returned below is never
    // sent.
    message.setDelayedReply(true);
    QDBusConnection bus = m_bus;
    m_poster(request, [bus, message](const QVariantMap &result) mutable {
        bus.send(message.createReply(QVariant::fromValue(result)));
    });
    return {};
}

void DBusInstanceBus::receiveResponse(const QString &actionIdentifier, const QVariantMap &userInfo,
                                      const QDBusMessage &message) {
    if (refuseStranger(message))
        return;
    // The normal return after this emit sends the empty reply that makes postResponse on the other
    // side report true.
    Q_EMIT responseReceived(actionIdentifier, userInfo);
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
    // The name must belong to the very connection that called. If :1.42 calls and the bus reports
    // pid 57, instance_57 must be owned by :1.42; a second connection of the same process would
    // not pass.
    const QDBusReply<QString> owner =
        m_bus.interface()->serviceOwner(namePrefix + QString::number(pid.value()));
    return owner.isValid() && owner.value() == sender;
}

bool DBusInstanceBus::queueForInterface() {
    if (!m_bus.isConnected() || !m_bus.interface()) {
        // Nobody to share the session with: this process is the one.
        m_ownsApplicationName = true;
        return true;
    }
    // Waits behind the present owner without displacing it, and once owner cannot be displaced by
    // a later process either.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        m_bus.interface()->registerService(applicationId, QDBusConnectionInterface::QueueService,
                                           QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceQueued) {
        // Arms onNameAcquired, which ignores the signal unless this is set.
        m_queued = true;
        return false;
    }
    // Owned; or the bus refused to say, and a process that cannot take part in the queue
    // would otherwise wait for a turn that never comes.
    m_ownsApplicationName = reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
    return true;
}

// Never joins the queue, so when it returns false no interfaceOwnershipAcquired follows from this
// call.
bool DBusInstanceBus::claimApplicationName() {
    m_ownsApplicationName = ownName(applicationId);
    return m_ownsApplicationName;
}

void DBusInstanceBus::releaseApplicationName() {
    // Releasing the name also gives up a place in the queue, so this works for an owner and for a
    // process still waiting.
    if (m_bus.isConnected() && m_bus.interface())
        m_bus.interface()->unregisterService(applicationId);
    m_ownsApplicationName = false;
    // Cleared so that a NameAcquired already on its way is no longer taken for a turn in the
    // queue.
    m_queued = false;
}

void DBusInstanceBus::onNameAcquired(const QString &name) {
    // The bus also says so for names owned at once; only a turn in the queue is news.
    if (name != applicationId || !m_queued)
        return;
    m_queued = false;
    m_ownsApplicationName = true;
    Q_EMIT interfaceOwnershipAcquired();
}

std::optional<qint64> DBusInstanceBus::interfaceOwnerPid() {
    if (!m_bus.isConnected() || !m_bus.interface())
        return std::nullopt;
    // The name is first resolved to a connection and the pid is then asked of that connection, so
    // both answers concern the same process even if the name changes hands in between. No owner
    // gives an invalid reply, hence none.
    const QDBusReply<QString> owner = m_bus.interface()->serviceOwner(applicationId);
    if (!owner.isValid() || owner.value() == m_bus.baseService())
        return std::nullopt;
    const QDBusReply<uint> pid = m_bus.interface()->servicePid(owner.value());
    if (!pid.isValid())
        return std::nullopt;
    return qint64(pid.value());
}

void DBusInstanceBus::postControlToInterface(const QVariantMap &userInfo, int timeoutMs, Answered done) {
    if (!m_bus.isConnected()) {
        done(false);
        return;
    }
    // No owner, a refusal and a timeout all arrive as an error on the call, so done(false) does
    // not tell them apart.
    whenFinished(this, callWithoutActivation(applicationId, methodName, {userInfo}, timeoutMs),
                 [done = std::move(done)](const QDBusPendingCall &call) { done(!call.isError()); });
}

void DBusInstanceBus::postNotificationToInterface(const QVariantMap &request, int timeoutMs, MapReply done) {
    if (!m_bus.isConnected()) {
        done(std::nullopt);
        return;
    }
    whenFinished(this, callWithoutActivation(applicationId, u"PostNotification"_s, {request}, timeoutMs),
                 [done = std::move(done)](const QDBusPendingCall &call) {
                     // The typed reply also turns an answer of another signature into an error, so
                     // the caller gets none instead of an empty map.
                     const QDBusPendingReply<QVariantMap> reply(call);
                     if (reply.isError())
                         done(std::nullopt);
                     else
                         done(reply.value());
                 });
}

void DBusInstanceBus::postResponse(qint64 pid, const QString &actionIdentifier, const QVariantMap &userInfo,
                                   int timeoutMs, Answered done) {
    if (!m_bus.isConnected()) {
        done(false);
        return;
    }
    // Addressed by the name built from the pid. If the poster has ended, nobody owns that name and
    // done gets false; no new process is started for it.
    whenFinished(this,
                 callWithoutActivation(namePrefix + QString::number(pid), u"Respond"_s,
                                       {actionIdentifier, userInfo}, timeoutMs),
                 [done = std::move(done)](const QDBusPendingCall &call) { done(!call.isError()); });
}

ControlEndpoint::ControlEndpoint(DBusInstanceBus *bus)
    : QObject(bus)
    , m_bus(bus) {}

// The slot names are the method names on the bus. Renaming Control, PostNotification or Respond
// must go together with the strings the sending methods use.
void ControlEndpoint::Control(const QVariantMap &userInfo, const QDBusMessage &message) {
    m_bus->receiveControl(userInfo, message);
}

QVariantMap ControlEndpoint::PostNotification(const QVariantMap &request, const QDBusMessage &message) {
    // The returned map does not reach the caller, since each path through receiveNotification
    // marks the reply as delayed.
    return m_bus->receiveNotification(request, message);
}

void ControlEndpoint::Respond(const QString &actionIdentifier, const QVariantMap &userInfo,
                              const QDBusMessage &message) {
    m_bus->receiveResponse(actionIdentifier, userInfo, message);
}

ApplicationAdaptor::ApplicationAdaptor(ControlEndpoint *endpoint, DBusInstanceBus *bus)
    : QDBusAbstractAdaptor(endpoint)
    , m_bus(bus) {}

// Unwraps layer by layer. For a variant holding {"a": {"b": 1}}, the first call strips the
// variant, the next casts the outer dictionary, and the recursion over its values turns the inner
// one, still a QDBusArgument, into a map too. Values of another kind come back unchanged.
QVariant ApplicationAdaptor::plainValue(const QVariant &value) {
    if (value.userType() == qMetaTypeId<QDBusVariant>())
        return plainValue(value.value<QDBusVariant>().variant());
    if (value.userType() == qMetaTypeId<QDBusArgument>()) {
        const QDBusArgument argument = value.value<QDBusArgument>();
        // The cast to QVariantMap reads only this signature, so it is checked before anything is
        // taken out of the argument.
        if (argument.currentSignature() == u"a{sv}"_s) {
            QVariantMap map = qdbus_cast<QVariantMap>(argument);
            for (auto it = map.begin(); it != map.end(); ++it)
                it.value() = plainValue(it.value());
            return map;
        }
    }
    return value;
}

void ApplicationAdaptor::Activate(const QVariantMap &platformData) {
    Q_UNUSED(platformData);
    Q_EMIT m_bus->applicationActivated();
}

// The companion opens no documents: asked to, it comes to the front as for Activate.
void ApplicationAdaptor::Open(const QStringList &uris, const QVariantMap &platformData) {
    Q_UNUSED(uris);
    Q_UNUSED(platformData);
    Q_EMIT m_bus->applicationActivated();
}

void ApplicationAdaptor::ActivateAction(const QString &actionName, const QVariantList &parameter,
                                        const QVariantMap &platformData) {
    Q_UNUSED(platformData);
    // An optional parameter travels as a list: empty means an action of the desktop entry.
    // Otherwise only the first element is read, and one that readTarget does not recognise emits
    // nothing.
    if (parameter.isEmpty()) {
        Q_EMIT m_bus->applicationActionActivated(actionName);
        return;
    }
    // Only a notification's buttons carry a target; anything else is not ours to act on.
    if (const auto target = GtkNotifications::readTarget(plainValue(parameter.first())))
        Q_EMIT m_bus->notificationActionActivated(GtkNotifications::actionIdentifier(actionName),
                                                  target->userInfo, target->postedBy);
}
