#include "platform/linux/DBusInstanceBus.h"

#include "PrivateBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <unistd.h>

using namespace Qt::StringLiterals;

// Two instances on a private bus: the listener claims a made-up pid's name (one process
// cannot own its own name twice), the sender the real pid, as a second launch would.
class TestInstanceBus : public QObject {
    Q_OBJECT

    std::unique_ptr<PrivateBus> m_bus;
    int m_connections = 0;

    QDBusConnection connect() {
        return QDBusConnection::connectToBus(m_bus->address, u"c"_s + QString::number(++m_connections));
    }

private Q_SLOTS:
    void init() {
        m_bus = std::make_unique<PrivateBus>();
        QVERIFY2(m_bus->start(), "dbus-daemon could not be started");
    }
    void cleanup() { m_bus.reset(); }

    void controlReachesTheOtherInstance() {
        const qint64 fakePid = 4000000 + ::getpid() % 1000;
        DBusInstanceBus listener(connect(), fakePid);
        DBusInstanceBus sender(connect(), ::getpid());
        QVERIFY(listener.isRegistered());
        QVERIFY(sender.isRegistered());
        listener.listenForControl();
        QSignalSpy received(&listener, &InstanceBus::controlReceived);

        // The bus vouches for the real pid of whoever owns a name.
        QCOMPARE(listener.otherInstancePids(), QList<qint64>{::getpid()});
        QCOMPARE(sender.otherInstancePids(), QList<qint64>{::getpid()});

        const QVariantMap userInfo{
            {u"togglePet"_s, true}, {u"enableDock"_s, false}, {u"itemId"_s, u"it-1"_s}};
        QVERIFY(sender.postControl(userInfo));
        // The call waits for the answer, so the request has arrived when it returns.
        QCOMPARE(received.size(), 1);
        QCOMPARE(received.first().first().toMap(), userInfo);
    }

    // A second launch may call while the first is still building its interface: the
    // request is kept and handed over once it listens, not lost while reported delivered.
    void controlBeforeListeningIsHandedOverLater() {
        DBusInstanceBus listener(connect(), 4200000 + ::getpid() % 1000);
        DBusInstanceBus sender(connect(), ::getpid());
        QSignalSpy received(&listener, &InstanceBus::controlReceived);
        const QVariantMap userInfo{{u"togglePet"_s, true}, {u"enableDock"_s, false}};
        QVERIFY(sender.postControl(userInfo));
        QCOMPARE(received.size(), 0);

        listener.listenForControl();
        QCOMPARE(received.size(), 1);
        QCOMPARE(received.first().first().toMap(), userInfo);
        listener.listenForControl();
        QCOMPARE(received.size(), 1);
    }

    // An instance that never listens (a notifier without a display) keeps only the latest
    // requests, however many launches call it.
    void requestsBeforeListeningAreBounded() {
        DBusInstanceBus listener(connect(), 4400000 + ::getpid() % 1000);
        DBusInstanceBus sender(connect(), ::getpid());
        QSignalSpy received(&listener, &InstanceBus::controlReceived);
        const int posted = DBusInstanceBus::maxEarlyRequests + 5;
        for (int i = 0; i < posted; ++i)
            QVERIFY(sender.postControl({{u"itemId"_s, u"it-%1"_s.arg(i)}}));

        listener.listenForControl();
        QCOMPARE(received.size(), DBusInstanceBus::maxEarlyRequests);
        QCOMPARE(received.first().first().toMap().value(u"itemId"_s), u"it-5"_s);
        QCOMPARE(received.last().first().toMap().value(u"itemId"_s), u"it-%1"_s.arg(posted - 1));
    }

    // Another program on the bus, or a connection of ours without an instance name, is not
    // a companion: its requests are refused.
    void strangersAreRefused() {
        const QString listenerName =
            DBusInstanceBus::namePrefix + QString::number(4100000 + ::getpid() % 1000);
        DBusInstanceBus listener(connect(), 4100000 + ::getpid() % 1000);
        listener.listenForControl();
        QSignalSpy received(&listener, &InstanceBus::controlReceived);

        QDBusConnection anonymous = connect();
        QDBusMessage call =
            QDBusMessage::createMethodCall(listenerName, DBusInstanceBus::objectPath,
                                           DBusInstanceBus::interfaceName, DBusInstanceBus::methodName);
        call << QVariantMap{{u"togglePet"_s, true}};
        const QDBusMessage reply = anonymous.call(call, QDBus::BlockWithGui, 5000);
        QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
        QCOMPARE(reply.errorName(), u"org.freedesktop.DBus.Error.AccessDenied"_s);

        QProcess gdbus;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, m_bus->address);
        gdbus.setProcessEnvironment(env);
        gdbus.start(u"gdbus"_s, {u"call"_s, u"--session"_s, u"--dest"_s, listenerName, u"--object-path"_s,
                                 DBusInstanceBus::objectPath, u"--method"_s,
                                 DBusInstanceBus::interfaceName + u".Control"_s, u"{'togglePet': <true>}"_s});
        QVERIFY(gdbus.waitForStarted(5000));
        // The listener answers from this thread's event loop.
        QTRY_VERIFY_WITH_TIMEOUT(gdbus.state() == QProcess::NotRunning, 10000);
        QVERIFY(gdbus.exitCode() != 0);
        QVERIFY(gdbus.readAllStandardError().contains("AccessDenied"));

        QTest::qWait(200);
        QCOMPARE(received.size(), 0);
    }

    void withoutABusNothingIsReachable() {
        DBusInstanceBus detached(QDBusConnection(u"never-connected"_s), ::getpid());
        QVERIFY(!detached.isRegistered());
        QVERIFY(detached.otherInstancePids().isEmpty());
        QVERIFY(!detached.postControl({}));
        detached.listenForControl();
    }
};

QTEST_GUILESS_MAIN(TestInstanceBus)
#include "tst_instancebus.moc"
