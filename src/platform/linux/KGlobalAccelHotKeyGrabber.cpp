/*
 * Binds the shortcut by talking to KDE's shortcut service over D-Bus without waiting for its
 * replies. Registration sends three messages in a row: one makes the action known, one asks for
 * the key, and one asks for the object path of our component. Presses can arrive only after that
 * last reply, when onComponent() subscribes to the component's signal. m_registered ties the steps
 * together, telling a late reply whether the registration still stands.
 */
#include "platform/linux/KGlobalAccelHotKeyGrabber.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

using namespace Qt::StringLiterals;

namespace {
// setShortcut's flags: make the shortcut present (active) now; without NoAutoloading the
// service keeps a shortcut the user saved for the action over the one we pass.
constexpr uint setPresent = 2;
} // namespace

KGlobalAccelHotKeyGrabber::KGlobalAccelHotKeyGrabber(QObject *parent)
    : KGlobalAccelHotKeyGrabber(QDBusConnection::sessionBus(), parent) {}

KGlobalAccelHotKeyGrabber::KGlobalAccelHotKeyGrabber(const QDBusConnection &bus, QObject *parent)
    : HotKeyGrabber(parent)
    , m_bus(bus) {
    // The key list travels as a D-Bus array of integers, which QtDBus can marshal and read back
    // only after this registration.
    qDBusRegisterMetaType<QList<int>>();
}

KGlobalAccelHotKeyGrabber::~KGlobalAccelHotKeyGrabber() {
    // Tells the service that nobody listens any more, so the key does not stay active after this
    // object is gone.
    unregister();
}

QStringList KGlobalAccelHotKeyGrabber::actionId() {
    return {componentUnique, actionUnique, u"Burrowly Channel"_s, u"打开 Inbox"_s};
}

bool KGlobalAccelHotKeyGrabber::registerControlOptionP() {
    unregister();
    if (!m_bus.isConnected() || !m_bus.interface())
        return false;
    const QDBusReply<bool> owned = m_bus.interface()->isServiceRegistered(service);
    const QDBusReply<QStringList> activatable = m_bus.interface()->activatableServiceNames();
    // A service that is not running is good enough if the bus can start it, since the first
    // message sent to it then does so. With neither, returning false lets a caller try another
    // route.
    if (!(owned.isValid() && owned.value()) &&
        !(activatable.isValid() && activatable.value().contains(service)))
        return false;

    // Messages on one connection arrive in order, so the registration precedes the key.
    QDBusMessage doRegister = QDBusMessage::createMethodCall(service, path, interface, u"doRegister"_s);
    doRegister << actionId();
    QDBusMessage setShortcut = QDBusMessage::createMethodCall(service, path, interface, u"setShortcut"_s);
    setShortcut << actionId() << QVariant::fromValue(QList<int>{controlAltP}) << setPresent;
    QDBusMessage getComponent = QDBusMessage::createMethodCall(service, path, interface, u"getComponent"_s);
    getComponent << componentUnique;
    if (!m_bus.send(doRegister))
        return false;
    // Set before the replies arrive, because onComponent() ignores its answer without it.
    m_registered = true;

    auto *keys = new QDBusPendingCallWatcher(m_bus.asyncCall(setShortcut), this);
    connect(keys, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *watcher) {
        watcher->deleteLater();
        const QDBusPendingReply<QList<int>> reply = *watcher;
        // An error leaves the list empty, and bound() is emitted either way, so it means answered
        // rather than granted.
        m_activeKeys = reply.isError() ? QList<int>{} : reply.value();
        Q_EMIT bound();
    });
    auto *component = new QDBusPendingCallWatcher(m_bus.asyncCall(getComponent), this);
    connect(component, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher *watcher) { onComponent(watcher); });
    return true;
}

void KGlobalAccelHotKeyGrabber::onComponent(QDBusPendingCallWatcher *watcher) {
    watcher->deleteLater();
    const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
    // unregister() may have run while the reply was on its way; subscribing now would leave a
    // connection that nothing removes until the next registration.
    if (reply.isError() || !m_registered)
        return;
    m_componentPath = reply.value().path();
    m_bus.connect(service, m_componentPath, componentInterface, u"globalShortcutPressed"_s, this,
                  SLOT(onPressed(QString, QString, qlonglong)));
}

void KGlobalAccelHotKeyGrabber::onPressed(const QString &component, const QString &action, qlonglong) {
    // The signal carries the names of the action pressed, so another action under the same
    // component must not trigger this one.
    if (component != componentUnique || action != actionUnique)
        return;
    // Queued so that the receivers run from the event loop and not inside the delivery of the
    // D-Bus signal.
    QMetaObject::invokeMethod(this, &HotKeyGrabber::triggered, Qt::QueuedConnection);
}

void KGlobalAccelHotKeyGrabber::unregister() {
    if (!m_registered)
        return;
    m_registered = false;
    m_activeKeys.clear();
    // The path is still empty when the component reply has not come yet, and then there is no
    // subscription to remove.
    if (!m_componentPath.isEmpty())
        m_bus.disconnect(service, m_componentPath, componentInterface, u"globalShortcutPressed"_s, this,
                         SLOT(onPressed(QString, QString, qlonglong)));
    m_componentPath.clear();
    // The action stays known to the service (the user may have bound it), but inactive
    // while no process of ours listens.
    QDBusMessage inactive = QDBusMessage::createMethodCall(service, path, interface, u"setInactive"_s);
    inactive << actionId();
    m_bus.send(inactive);
}
