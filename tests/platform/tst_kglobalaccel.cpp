/*
 * Runs the KDE shortcut client against a pretend service on a dbus-daemon that each test starts
 * for itself. Client and service sit on separate connections but share one event loop, so a call
 * made by the grabber is answered only while the test waits. A test that needs the service
 * publishes it before the grabber registers; the others rely on its absence. The route and session
 * tables need no service: they feed flags or environment variables in and compare the result.
 */
#include "platform/linux/HotKeyRoutes.h"
#include "platform/linux/KGlobalAccelHotKeyGrabber.h"

#include "PrivateBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(HotKeyRoute)

namespace {

// getComponent hands this path out and press() sends from it. The two must stay equal, or a client
// subscribed to the returned path would hear nothing.
const QString componentPath = u"/component/burrowly_channel"_s;

// KDE's shortcut service as far as a client sees it: it records registrations and
// shortcuts, answers with the keys it made active (none when another component holds
// them) and announces presses on the component's object.
class FakeKGlobalAccel : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.KGlobalAccel")

public:
    explicit FakeKGlobalAccel(const QDBusConnection &bus)
        : m_bus(bus) {
        // Key lists cross the bus as arrays of int32 in both directions of setShortcut, so QtDBus
        // must know the type before the object is called.
        qDBusRegisterMetaType<QList<int>>();
    }

    // Each call appends one entry, so comparing a whole list also catches a call made twice.
    QList<QStringList> registered;
    QList<QStringList> inactive;
    QList<QList<int>> requestedKeys;
    QList<uint> requestedFlags;
    // Holds combined codes, key and modifiers in one int. It is read when setShortcut runs, so a
    // test fills it before the grabber registers.
    QList<int> heldByOthers;

    void press(const QString &component, const QString &action) {
        QDBusMessage signal = QDBusMessage::createSignal(
            componentPath, KGlobalAccelHotKeyGrabber::componentInterface, u"globalShortcutPressed"_s);
        // The casts fix the signature to two strings and an int64; a plain 1 would go out as int32
        // and change it.
        signal << component << action << qlonglong(1);
        m_bus.send(signal);
    }

public Q_SLOTS:
    Q_SCRIPTABLE void doRegister(const QStringList &actionId) { registered << actionId; }

    Q_SCRIPTABLE QList<int> setShortcut(const QStringList &actionId, const QList<int> &keys, uint flags) {
        // An action that was not registered first gets no keys and leaves no trace in the request
        // lists, so a wrong call order shows up in the comparisons.
        if (!registered.contains(actionId))
            return {};
        requestedKeys << keys;
        requestedFlags << flags;
        // The request is recorded before filtering. With Ctrl+Alt+P asked for and also in
        // heldByOthers, requestedKeys holds the key while the answer is an empty list.
        QList<int> active;
        for (int key : keys)
            if (!heldByOthers.contains(key))
                active << key;
        return active;
    }

    // An unknown component gets the root path, because a D-Bus object path may not be empty.
    Q_SCRIPTABLE QDBusObjectPath getComponent(const QString &componentUnique) {
        return QDBusObjectPath(componentUnique == KGlobalAccelHotKeyGrabber::componentUnique ? componentPath
                                                                                             : u"/"_s);
    }

    Q_SCRIPTABLE void setInactive(const QStringList &actionId) { inactive << actionId; }

private:
    QDBusConnection m_bus;
};

} // namespace

class TestKGlobalAccel : public QObject {
    Q_OBJECT

    std::unique_ptr<PrivateBus> m_bus;
    // QDBusConnection has no default constructor, so the member starts with a name only and is
    // replaced in publishService().
    QDBusConnection m_serviceSide{u""_s};
    std::unique_ptr<FakeKGlobalAccel> m_service;
    int m_connections = 0;

    QDBusConnection client() {
        // connectToBus returns the existing connection when a name is already in use. The counter
        // is not reset between tests, so no client ends up on the bus of an earlier test.
        return QDBusConnection::connectToBus(m_bus->address, u"client"_s + QString::number(++m_connections));
    }

    void publishService() {
        m_serviceSide = QDBusConnection::connectToBus(m_bus->address, u"kglobalaccel"_s);
        m_service = std::make_unique<FakeKGlobalAccel>(m_serviceSide);
        // The object is exported before the name is claimed, so a client that sees the service
        // also finds its object.
        QVERIFY(m_serviceSide.registerObject(KGlobalAccelHotKeyGrabber::path, m_service.get(),
                                             QDBusConnection::ExportScriptableSlots));
        QVERIFY(m_serviceSide.registerService(KGlobalAccelHotKeyGrabber::service));
    }

private Q_SLOTS:
    void init() {
        m_bus = std::make_unique<PrivateBus>();
        QVERIFY2(m_bus->start(), "dbus-daemon could not be started");
    }

    void cleanup() {
        // Tests that never published have nothing to withdraw. Otherwise the name and object go
        // first, and disconnecting frees the connection name for the next test's bus; the daemon
        // is stopped last.
        if (m_service) {
            m_serviceSide.unregisterService(KGlobalAccelHotKeyGrabber::service);
            m_serviceSide.unregisterObject(KGlobalAccelHotKeyGrabber::path);
            QDBusConnection::disconnectFromBus(m_serviceSide.name());
        }
        m_service.reset();
        m_bus.reset();
    }

    void registersCtrlAltPAndTriggersOnItsPress() {
        publishService();
        KGlobalAccelHotKeyGrabber grabber(client());
        QSignalSpy triggered(&grabber, &HotKeyGrabber::triggered);
        QSignalSpy bound(&grabber, &KGlobalAccelHotKeyGrabber::bound);
        QVERIFY(grabber.registerControlOptionP());
        // Registration reports success before the service has answered; the active keys are read
        // only after this signal.
        QVERIFY(bound.wait(3000));

        const QStringList actionId{u"burrowly-channel"_s, u"open-inbox"_s, u"Burrowly Channel"_s,
                                   u"打开 Inbox"_s};
        QCOMPARE(m_service->registered, QList<QStringList>{actionId});
        // Ctrl is 0x04000000, Alt 0x08000000 and P 0x50, so the single int on the bus is
        // 0x0C000050.
        QCOMPARE(m_service->requestedKeys,
                 QList<QList<int>>{{(Qt::CTRL | Qt::ALT | Qt::Key_P).toCombined()}});
        // Present, and a shortcut the user saved for the action may replace ours.
        QCOMPARE(m_service->requestedFlags, QList<uint>{2});
        QCOMPARE(grabber.activeKeys(), QList<int>{(Qt::CTRL | Qt::ALT | Qt::Key_P).toCombined()});

        // Only our component's action counts; the press arrives on a later turn.
        QTest::qWait(200); // the component's subscription follows the registration
        // One connection delivers its signals in order, so both foreign presses have arrived by
        // the time the third one triggers. A count of one then shows that they were ignored.
        m_service->press(u"burrowly-channel"_s, u"something-else"_s);
        m_service->press(u"kwin"_s, u"open-inbox"_s);
        m_service->press(u"burrowly-channel"_s, u"open-inbox"_s);
        QVERIFY(triggered.wait(3000));
        QTest::qWait(100);
        QCOMPARE(triggered.size(), 1);

        grabber.unregister();
        QTRY_COMPARE(m_service->inactive, QList<QStringList>{actionId});
        // The service still sends the signal after the withdrawal, so silence here has to come
        // from the grabber.
        m_service->press(u"burrowly-channel"_s, u"open-inbox"_s);
        QTest::qWait(300);
        QCOMPARE(triggered.size(), 1);
    }

    // Another component holds Ctrl+Alt+P: the registration stands, with no active key.
    void aShortcutHeldElsewhereLeavesNoActiveKey() {
        publishService();
        m_service->heldByOthers << (Qt::CTRL | Qt::ALT | Qt::Key_P).toCombined();
        KGlobalAccelHotKeyGrabber grabber(client());
        QSignalSpy bound(&grabber, &KGlobalAccelHotKeyGrabber::bound);
        QVERIFY(grabber.registerControlOptionP());
        QVERIFY(bound.wait(3000));
        QVERIFY(grabber.activeKeys().isEmpty());
    }

    void withoutTheServiceThereIsNoShortcut() {
        KGlobalAccelHotKeyGrabber grabber(client());
        QVERIFY(!grabber.registerControlOptionP());
        // No connection was ever opened under this name, so the grabber has to cope with a
        // disconnected bus as well as a missing service.
        KGlobalAccelHotKeyGrabber detached(QDBusConnection(u"never-connected"_s));
        QVERIFY(!detached.registerControlOptionP());
    }

    void routesBySession_data() {
        QTest::addColumn<bool>("x11");
        QTest::addColumn<bool>("wayland");
        QTest::addColumn<bool>("gnome");
        QTest::addColumn<QList<HotKeyRoute>>("routes");
        const QList<HotKeyRoute> services{HotKeyRoute::kdeGlobalAccel, HotKeyRoute::shortcutsPortal};
        const QList<HotKeyRoute> gnomeServices{HotKeyRoute::shortcutsPortal,
                                               HotKeyRoute::gnomeCustomKeybinding};
        QTest::newRow("X server") << true << false << false << QList<HotKeyRoute>{HotKeyRoute::x11Grab};
        // XWayland offers an X connection too, yet the expected routes leave out the X grab: the
        // Wayland flag outweighs the X one.
        QTest::newRow("XWayland") << true << true << false << services;
        QTest::newRow("native Wayland") << false << true << false << services;
        QTest::newRow("neither") << false << false << false << services;
        QTest::newRow("GNOME on Xorg: the grab is global")
            << true << false << true << QList<HotKeyRoute>{HotKeyRoute::x11Grab};
        QTest::newRow("GNOME on XWayland: the portal, then its own shortcut")
            << true << true << true << gnomeServices;
        QTest::newRow("GNOME, native Wayland") << false << true << true << gnomeServices;
    }

    void routesBySession() {
        QFETCH(bool, x11);
        QFETCH(bool, wayland);
        QFETCH(bool, gnome);
        QFETCH(QList<HotKeyRoute>, routes);
        // The initializer is positional, so the order of x11, wayland and gnome must follow the
        // struct's fields.
        QCOMPARE(hotKeyRoutes(HotKeySession{x11, wayland, gnome}), routes);
    }

    // Without an X connection only the environment can say Wayland.
    void sessionFromTheEnvironment_data() {
        QTest::addColumn<QString>("sessionType");
        QTest::addColumn<QString>("waylandDisplay");
        QTest::addColumn<bool>("wayland");
        QTest::addColumn<QString>("currentDesktop");
        QTest::addColumn<bool>("gnome");
        QTest::newRow("x11 session") << u"x11"_s << QString() << false << QString() << false;
        QTest::newRow("wayland session") << u"wayland"_s << QString() << true << u"KDE"_s << false;
        QTest::newRow("a Wayland display") << QString() << u"wayland-0"_s << true << u"GNOME"_s << true;
        // XDG_CURRENT_DESKTOP may be a colon-separated list, and GNOME counts as one of its
        // entries.
        QTest::newRow("Ubuntu's GNOME") << u"wayland"_s << QString() << true << u"ubuntu:GNOME"_s << true;
        QTest::newRow("nothing said") << QString() << QString() << false << QString() << false;
    }

    void sessionFromTheEnvironment() {
        QFETCH(QString, sessionType);
        QFETCH(QString, waylandDisplay);
        QFETCH(bool, wayland);
        QFETCH(QString, currentDesktop);
        QFETCH(bool, gnome);
        QProcessEnvironment environment;
        // An empty column means that the variable is absent, not that it is set to nothing.
        if (!currentDesktop.isEmpty())
            environment.insert(u"XDG_CURRENT_DESKTOP"_s, currentDesktop);
        if (!sessionType.isEmpty())
            environment.insert(u"XDG_SESSION_TYPE"_s, sessionType);
        if (!waylandDisplay.isEmpty())
            environment.insert(u"WAYLAND_DISPLAY"_s, waylandDisplay);
        const HotKeySession session = HotKeySession::detect(false, environment);
        QCOMPARE(session.x11, false);
        QCOMPARE(session.waylandSession, wayland);
        QCOMPARE(session.gnome, gnome);
    }

    // The chain registers through the first route that takes the key and triggers with it.
    void theFirstRouteThatTakesTheKeyWins() {
        // The chain is given no connection, so the environment must lead it to the private bus
        // before QtDBus opens its session connection, which it then keeps.
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus->address.toUtf8());
        {
            const std::unique_ptr<HotKeyGrabber> none =
                makeHotKeyGrabber({HotKeyRoute::kdeGlobalAccel, HotKeyRoute::shortcutsPortal});
            QVERIFY(!none->registerControlOptionP());
        }
        publishService();
        // No portal runs on this bus, so the first route must decline and the second one take the
        // key.
        const std::unique_ptr<HotKeyGrabber> grabber =
            makeHotKeyGrabber({HotKeyRoute::shortcutsPortal, HotKeyRoute::kdeGlobalAccel});
        QSignalSpy triggered(grabber.get(), &HotKeyGrabber::triggered);
        QVERIFY(grabber->registerControlOptionP());
        QTRY_COMPARE(m_service->registered.size(), 1);
        // Registration and subscription are separate steps; a press sent too early would be lost.
        QTest::qWait(200);
        m_service->press(u"burrowly-channel"_s, u"open-inbox"_s);
        QVERIFY(triggered.wait(3000));
    }
};

QTEST_GUILESS_MAIN(TestKGlobalAccel)
#include "tst_kglobalaccel.moc"
