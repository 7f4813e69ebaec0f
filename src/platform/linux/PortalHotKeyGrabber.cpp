/*
 * Gets a global shortcut from the desktop portal in a chain of D-Bus messages.
 * registerControlOptionP() probes the interface, subscribes to the answers and asks for a session;
 * the answer stores the session's path in m_session and sends the binding; from then on
 * activations that match this session become triggered(). Everything after the probe is
 * asynchronous, and an empty m_session means no session is held.
 */
#include "platform/linux/PortalHotKeyGrabber.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDBusVariant>

using namespace Qt::StringLiterals;

namespace {

struct PortalShortcut {
    QString id;
    QVariantMap properties;
};

// Field order is the wire format: a structure of a string and a string-to-variant map, (sa{sv}),
// which BindShortcuts takes as a list.
QDBusArgument &operator<<(QDBusArgument &argument, const PortalShortcut &shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, PortalShortcut &shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

} // namespace

Q_DECLARE_METATYPE(PortalShortcut)

PortalHotKeyGrabber::PortalHotKeyGrabber(QObject *parent)
    : PortalHotKeyGrabber(QDBusConnection::sessionBus(), parent) {}

PortalHotKeyGrabber::PortalHotKeyGrabber(const QDBusConnection &bus, QObject *parent)
    : HotKeyGrabber(parent)
    , m_bus(bus) {
    // The list is a type of its own for QtDBus; without both registrations bindShortcuts() could
    // not marshal its argument.
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
}

PortalHotKeyGrabber::~PortalHotKeyGrabber() {
    unregister();
}

// The portal answers on a request object whose path it derives from our bus name and the
// token we pass; subscribing before the call means the answer cannot slip past.
QString PortalHotKeyGrabber::requestPath(const QString &token) const {
    // The bus name :1.42 loses its colon and becomes 1_42, so token burrowly1 gives
    // /org/freedesktop/portal/desktop/request/1_42/burrowly1.
    QString sender = m_bus.baseService();
    sender.remove(0, 1).replace(u'.', u'_');
    return portalPath + u"/request/"_s + sender + u'/' + token;
}

bool PortalHotKeyGrabber::registerControlOptionP() {
    unregister();
    if (!m_bus.isConnected())
        return false;
    QDBusMessage version = QDBusMessage::createMethodCall(portalService, portalPath,
                                                          u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
    version << shortcutsInterface << u"version"_s;
    // Never start a portal just to ask: where none runs, there is no shortcut.
    version.setAutoStartService(false);
    // Waits at most three seconds, with GUI events still handled meanwhile. An error reply, as
    // from a portal without this interface, ends the attempt before anything is subscribed.
    const QDBusMessage reply = m_bus.call(version, QDBus::BlockWithGui, 3000);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return false;

    const QString token = u"burrowly"_s + QString::number(++m_tokens);
    m_bus.connect(portalService, requestPath(token), requestInterface, u"Response"_s, this,
                  SLOT(onSessionCreated(uint, QVariantMap)));
    m_bus.connect(portalService, portalPath, shortcutsInterface, u"Activated"_s, this,
                  SLOT(onActivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    QDBusMessage create =
        QDBusMessage::createMethodCall(portalService, portalPath, shortcutsInterface, u"CreateSession"_s);
    create << QVariantMap{{u"handle_token"_s, token}, {u"session_handle_token"_s, token}};
    // True says only that the message was queued; the response may still be a refusal.
    return m_bus.send(create);
}

void PortalHotKeyGrabber::onSessionCreated(uint response, const QVariantMap &results) {
    if (response != 0)
        return;
    // The handle may come as a string or as an object path; the path is tried when the string form
    // is empty.
    m_session = results.value(u"session_handle"_s).toString();
    if (m_session.isEmpty())
        m_session = qvariant_cast<QDBusObjectPath>(results.value(u"session_handle"_s)).path();
    bindShortcuts();
}

void PortalHotKeyGrabber::bindShortcuts() {
    if (m_session.isEmpty())
        return;
    const QList<PortalShortcut> shortcuts{
        {shortcutId, {{u"description"_s, u"打开 Inbox"_s}, {u"preferred_trigger"_s, u"CTRL+ALT+p"_s}}}};
    QDBusMessage bind =
        QDBusMessage::createMethodCall(portalService, portalPath, shortcutsInterface, u"BindShortcuts"_s);
    // A fresh token gives this request its own path: after burrowly1 for a first session comes
    // burrowly2.
    bind << QVariant::fromValue(QDBusObjectPath(m_session)) << QVariant::fromValue(shortcuts) << QString()
         << QVariantMap{{u"handle_token"_s, u"burrowly"_s + QString::number(++m_tokens)}};
    m_bus.send(bind);
}

void PortalHotKeyGrabber::onActivated(const QDBusObjectPath &session, const QString &id, qulonglong,
                                      const QVariantMap &) {
    if (session.path() != m_session || id != shortcutId)
        return;
    // Queued, so receivers run from the event loop and not inside the D-Bus delivery.
    QMetaObject::invokeMethod(this, &HotKeyGrabber::triggered, Qt::QueuedConnection);
}

void PortalHotKeyGrabber::unregister() {
    if (m_session.isEmpty())
        return;
    m_bus.disconnect(portalService, portalPath, shortcutsInterface, u"Activated"_s, this,
                     SLOT(onActivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    // Close goes to the session's own path, so it must be sent before m_session is cleared.
    m_bus.send(QDBusMessage::createMethodCall(portalService, m_session, sessionInterface, u"Close"_s));
    m_session.clear();
}
