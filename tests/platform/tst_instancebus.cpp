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
        QVERIFY(received.wait(5000));
        QCOMPARE(received.size(), 1);
        QCOMPARE(received.first().first().toMap(), userInfo);
    }

    // Another program on the bus, or a connection of ours without an instance name, is not
    // a companion: its requests are dropped.
    void strangersAreIgnored() {
        DBusInstanceBus listener(connect(), 4100000 + ::getpid() % 1000);
        listener.listenForControl();
        QSignalSpy received(&listener, &InstanceBus::controlReceived);

        QDBusConnection anonymous = connect();
        QDBusMessage signal = QDBusMessage::createSignal(
            DBusInstanceBus::objectPath, DBusInstanceBus::interfaceName, DBusInstanceBus::signalName);
        signal << QVariantMap{{u"togglePet"_s, true}};
        QVERIFY(anonymous.send(signal));

        QProcess gdbus;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, m_bus->address);
        gdbus.setProcessEnvironment(env);
        gdbus.start(u"gdbus"_s, {u"emit"_s, u"--session"_s, u"--object-path"_s, DBusInstanceBus::objectPath,
                                 u"--signal"_s, DBusInstanceBus::interfaceName + u".Control"_s,
                                 u"{'togglePet': <true>}"_s});
        QVERIFY(gdbus.waitForFinished(5000));
        QCOMPARE(gdbus.exitCode(), 0);

        QVERIFY(!received.wait(700));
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
