/*
 * Plays the desktop portal's side of a global shortcut on a private bus and checks the grabber's
 * conversation with it. A request returns a path at once, and its result follows as a Response
 * signal on that path: first for the session, then for the binding. Activations carry the session
 * handle and shortcut id. Both ends run in one event loop, so each step moves on only while the
 * test waits.
 */
#include "platform/linux/PortalHotKeyGrabber.h"

#include "PrivateBus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

// One entry of BindShortcuts' a(sa{sv}) as the portal reads it.
struct BoundShortcut {
    QString id;
    QVariantMap properties;
};
Q_DECLARE_METATYPE(BoundShortcut)

QDBusArgument &operator<<(QDBusArgument &argument, const BoundShortcut &shortcut) {
    // Writing and reading must use the same field order inside one structure, since D-Bus carries
    // no field names.
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, BoundShortcut &shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

// A GlobalShortcuts portal of the test's own: it makes sessions, records what is bound and
// answers on the request objects as the real portal does.
class FakeShortcutsPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.GlobalShortcuts")
    Q_PROPERTY(uint version READ version)

public:
    explicit FakeShortcutsPortal(const QDBusConnection &bus)
        : m_bus(bus) {
        // Both the entry and its list need registering; without them QtDBus cannot work out the
        // signature of BindShortcuts and would not export the slot.
        qDBusRegisterMetaType<BoundShortcut>();
        qDBusRegisterMetaType<QList<BoundShortcut>>();
    }
    uint version() const { return 1; }

    // Empty until CreateSession has run; activate() sends it, so a session must exist by then.
    QString session;
    QStringList boundIds;
    QStringList preferredTriggers;

    void activate(const QString &id) {
        QDBusMessage signal = QDBusMessage::createSignal(
            PortalHotKeyGrabber::portalPath, PortalHotKeyGrabber::shortcutsInterface, u"Activated"_s);
        // The handle is wrapped as an object path and the number as uint64, because a plain string
        // or int would change the signal's signature.
        signal << QVariant::fromValue(QDBusObjectPath(session)) << id << qulonglong(0) << QVariantMap{};
        m_bus.send(signal);
    }

public Q_SLOTS:
    // QtDBus fills in the trailing message itself and leaves it out of the D-Bus signature. It is
    // needed here for the caller's unique name.
    Q_SCRIPTABLE QDBusObjectPath CreateSession(const QVariantMap &options, const QDBusMessage &message) {
        const QString token = options.value(u"handle_token"_s).toString();
        session = PortalHotKeyGrabber::portalPath + u"/session/x/"_s +
                  options.value(u"session_handle_token"_s).toString();
        const QString request = requestPath(message.service(), token);
        respond(request, {{u"session_handle"_s, session}});
        return QDBusObjectPath(request);
    }

    Q_SCRIPTABLE QDBusObjectPath BindShortcuts(const QDBusObjectPath &, const QList<BoundShortcut> &shortcuts,
                                               const QString &, const QVariantMap &options,
                                               const QDBusMessage &message) {
        for (const BoundShortcut &shortcut : shortcuts) {
            boundIds << shortcut.id;
            preferredTriggers << shortcut.properties.value(u"preferred_trigger"_s).toString();
        }
        const QString request = requestPath(message.service(), options.value(u"handle_token"_s).toString());
        // Binding answers with empty results, so the client has only the response code to go by.
        respond(request, {});
        return QDBusObjectPath(request);
    }

private:
    static QString requestPath(QString sender, const QString &token) {
        // A caller ":1.42" with token "t" gives the request path ending in "/request/1_42/t". The
        // client can work out the same path from its own name and subscribe before it calls.
        sender.remove(0, 1).replace(u'.', u'_');
        return PortalHotKeyGrabber::portalPath + u"/request/"_s + sender + u'/' + token;
    }

    void respond(const QString &request, const QVariantMap &results) {
        // After the method's own reply, as the real portal does.
        QMetaObject::invokeMethod(
            this,
            [this, request, results] {
                // The lambda holds copies, since the slot has returned and its locals are gone
                // when this runs.
                QDBusMessage signal =
                    QDBusMessage::createSignal(request, PortalHotKeyGrabber::requestInterface, u"Response"_s);
                // Code 0 means success in the portal protocol; the cast keeps it an unsigned
                // integer on the wire.
                signal << uint(0) << results;
                m_bus.send(signal);
            },
            Qt::QueuedConnection);
    }

    QDBusConnection m_bus;
};

class TestPortalHotKey : public QObject {
    Q_OBJECT

    std::unique_ptr<PrivateBus> m_bus;

private Q_SLOTS:
    void init() {
        m_bus = std::make_unique<PrivateBus>();
        QVERIFY2(m_bus->start(), "dbus-daemon could not be started");
    }
    void cleanup() { m_bus.reset(); }

    void bindsCtrlAltPAndTriggersOnItsActivation() {
        QDBusConnection portalSide = QDBusConnection::connectToBus(m_bus->address, u"portal"_s);
        FakeShortcutsPortal portal(portalSide);
        // Slots and properties are exported by separate flags; the second one makes the version
        // readable.
        QVERIFY(portalSide.registerObject(PortalHotKeyGrabber::portalPath, &portal,
                                          QDBusConnection::ExportScriptableSlots |
                                              QDBusConnection::ExportAllProperties));
        QVERIFY(portalSide.registerService(PortalHotKeyGrabber::portalService));

        PortalHotKeyGrabber grabber(QDBusConnection::connectToBus(m_bus->address, u"client"_s));
        QSignalSpy triggered(&grabber, &HotKeyGrabber::triggered);
        QVERIFY(grabber.registerControlOptionP());
        // Binding needs the session from the first response, so the shortcut appears some event
        // loop turns after registration returned.
        QTRY_COMPARE(portal.boundIds, QStringList{u"open-inbox"_s});
        QCOMPARE(portal.preferredTriggers, QStringList{u"CTRL+ALT+p"_s});
        QCOMPARE(grabber.sessionHandle(), portal.session);

        // Sent first on the same connection, so it has been handled before the matching id
        // triggers.
        portal.activate(u"something-else"_s);
        portal.activate(u"open-inbox"_s);
        QVERIFY(triggered.wait(3000));
        QTest::qWait(100);
        QCOMPARE(triggered.size(), 1);

        grabber.unregister();
        // The portal still sends the old session's handle, so the grabber itself must have stopped
        // listening.
        portal.activate(u"open-inbox"_s);
        QTest::qWait(300);
        QCOMPARE(triggered.size(), 1);
    }

    void withoutThePortalThereIsNoShortcut() {
        // The connection name differs from the other test's, because "client" is never
        // disconnected and would still refer to that test's bus.
        PortalHotKeyGrabber grabber(QDBusConnection::connectToBus(m_bus->address, u"lonely"_s));
        QVERIFY(!grabber.registerControlOptionP());
        PortalHotKeyGrabber detached(QDBusConnection(u"never-connected"_s));
        QVERIFY(!detached.registerControlOptionP());
    }
};

QTEST_GUILESS_MAIN(TestPortalHotKey)
#include "tst_portalhotkey.moc"
