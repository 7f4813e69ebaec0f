#include "platform/linux/DBusInstanceBus.h"
#include "platform/linux/GtkNotifications.h"

#include "PrivateBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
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

    // The standard single-instance pattern: the first owns the application's name, the
    // next waits in the queue and is told when its turn comes.
    void applicationNameIsTakenInTurn() {
        auto first = std::make_unique<DBusInstanceBus>(connect(), 4500000 + ::getpid() % 1000);
        DBusInstanceBus second(connect(), ::getpid());
        QSignalSpy acquired(&second, &InstanceBus::interfaceOwnershipAcquired);
        QSignalSpy firstAcquired(first.get(), &InstanceBus::interfaceOwnershipAcquired);
        QVERIFY(first->queueForInterface());
        QVERIFY(!second.queueForInterface());
        QVERIFY(!second.ownsApplicationName());
        QCOMPARE(second.interfaceOwnerPid(), std::optional<qint64>(::getpid()));
        QCOMPARE(first->interfaceOwnerPid(), std::nullopt);
        // One who only answers clicks does not queue behind an owner.
        DBusInstanceBus third(connect(), 4600000 + ::getpid() % 1000);
        QVERIFY(!third.claimApplicationName());

        first->releaseApplicationName();
        QTRY_COMPARE(acquired.size(), 1);
        QVERIFY(second.ownsApplicationName());
        QCOMPARE(firstAcquired.size(), 0);
        QCOMPARE(first->interfaceOwnerPid(), std::optional<qint64>(::getpid()));
    }

    // --open calls every instance at once and counts only those that took the request: an
    // instance that shows no interface refuses it.
    void onlyInstancesThatTakeTheRequestCount() {
        DBusInstanceBus showing(connect(), 4700000 + ::getpid() % 1000);
        DBusInstanceBus headless(connect(), 4800000 + ::getpid() % 1000);
        DBusInstanceBus sender(connect(), ::getpid());
        showing.listenForControl();
        headless.setControlAccepted(false);
        QSignalSpy shown(&showing, &InstanceBus::controlReceived);
        QSignalSpy refused(&headless, &InstanceBus::controlReceived);

        std::optional<QList<qint64>> took;
        sender.deliverControl({{u"togglePet"_s, true}}, 1000,
                              [&](const QList<qint64> &pids) { took = pids; });
        QTRY_VERIFY(took.has_value());
        QCOMPARE(*took, QList<qint64>{::getpid()});
        QCOMPARE(shown.size(), 1);
        QCOMPARE(refused.size(), 0);

        took.reset();
        QDBusConnection empty = connect();
        empty.interface()->registerService(DBusInstanceBus::namePrefix + u"1"_s);
        // A name without our object behind it answers with an error at once.
        sender.deliverControl({}, 1000, [&](const QList<qint64> &pids) { took = pids; });
        QTRY_VERIFY(took.has_value());
        QCOMPARE(*took, QList<qint64>{::getpid()});
        QCOMPARE(shown.size(), 2);
    }

    // The interface owner posts for a one-shot and answers with the result line; an instance
    // that does not own the name refuses.
    void notificationIsPostedByTheOwner() {
        DBusInstanceBus owner(connect(), 5000000 + ::getpid() % 1000);
        DBusInstanceBus oneShot(connect(), ::getpid());
        QVariantMap asked;
        owner.setNotificationPoster([&](const QVariantMap &request, std::function<void(QVariantMap)> reply) {
            asked = request;
            reply({{u"type"_s, u"result"_s}, {u"id"_s, request.value(u"id"_s)}, {u"ok"_s, true}});
        });
        const QVariantMap request{{u"id"_s, u"n1"_s}, {u"title"_s, u"小林"_s}, {u"body"_s, QString()}};

        std::optional<std::optional<QVariantMap>> answer;
        oneShot.postNotificationToInterface(request, 1000,
                                            [&](const std::optional<QVariantMap> &a) { answer = a; });
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(*answer, std::nullopt); // nobody owns the name yet

        QVERIFY(owner.queueForInterface());
        answer.reset();
        oneShot.postNotificationToInterface(request, 1000,
                                            [&](const std::optional<QVariantMap> &a) { answer = a; });
        QTRY_VERIFY(answer.has_value());
        QVERIFY(answer->has_value());
        QCOMPARE((*answer)->value(u"id"_s).toString(), u"n1"_s);
        QCOMPARE((*answer)->value(u"ok"_s).toBool(), true);
        QCOMPARE(asked, request);
    }

    // The answer to a notification goes to the instance that posted it.
    void responseReachesThePoster() {
        const qint64 posterPid = 5100000 + ::getpid() % 1000;
        DBusInstanceBus poster(connect(), posterPid);
        DBusInstanceBus owner(connect(), ::getpid());
        QSignalSpy received(&poster, &InstanceBus::responseReceived);
        const QVariantMap userInfo{{u"notificationId"_s, u"n1"_s}, {u"url"_s, u"https://example.com/"_s}};

        std::optional<bool> answered;
        owner.postResponse(posterPid, u"OPEN_CONVERSATION"_s, userInfo, 1000, [&](bool a) { answered = a; });
        QTRY_VERIFY(answered.has_value());
        QVERIFY(*answered);
        QCOMPARE(received.size(), 1);
        QCOMPARE(received.first().at(0).toString(), u"OPEN_CONVERSATION"_s);
        QCOMPARE(received.first().at(1).toMap(), userInfo);

        answered.reset();
        owner.postResponse(posterPid + 1, u"OPEN_CONVERSATION"_s, userInfo, 1000,
                           [&](bool a) { answered = a; });
        QTRY_VERIFY(answered.has_value());
        QVERIFY(!*answered);
    }

    // org.freedesktop.Application as the desktop calls it: Activate, an action of the
    // desktop entry, and a notification's button with its target.
    void desktopCallsReachTheApplication() {
        DBusInstanceBus app(connect(), ::getpid());
        QVERIFY(app.queueForInterface());
        QSignalSpy activated(&app, &InstanceBus::applicationActivated);
        QSignalSpy action(&app, &InstanceBus::applicationActionActivated);
        QSignalSpy answered(&app, &InstanceBus::notificationActionActivated);
        QDBusConnection shell = connect();
        const auto call = [&](const QString &method, const QVariantList &arguments) {
            QDBusMessage message =
                QDBusMessage::createMethodCall(DBusInstanceBus::applicationId, DBusInstanceBus::objectPath,
                                               u"org.freedesktop.Application"_s, method);
            message.setArguments(arguments);
            QDBusPendingCall pending = shell.asyncCall(message, 5000);
            QTRY_VERIFY(pending.isFinished());
            QVERIFY2(!pending.isError(), qPrintable(pending.error().message()));
        };

        call(u"Activate"_s, {QVariantMap()});
        QCOMPARE(activated.size(), 1);
        call(u"Open"_s, {QStringList{u"file:///etc/passwd"_s}, QVariantMap()});
        QCOMPARE(activated.size(), 2);
        call(u"ActivateAction"_s, {u"toggle-pet"_s, QVariantList(), QVariantMap()});
        QCOMPARE(action.size(), 1);
        QCOMPARE(action.first().first().toString(), u"toggle-pet"_s);

        const QVariantMap target{{u"notificationId"_s, u"n1"_s},
                                 {u"inboxItemId"_s, u"demo-001"_s},
                                 {GtkNotifications::postedByKey, qint64(4321)}};
        call(u"ActivateAction"_s,
             {u"open-inbox"_s, QVariantList{QVariant::fromValue(QDBusVariant(target))}, QVariantMap()});
        QCOMPARE(answered.size(), 1);
        QCOMPARE(answered.first().at(0).toString(), u"OPEN_INBOX"_s);
        QCOMPARE(answered.first().at(1).toMap(),
                 (QVariantMap{{u"notificationId"_s, u"n1"_s}, {u"inboxItemId"_s, u"demo-001"_s}}));
        QCOMPARE(answered.first().at(2).toLongLong(), 4321);

        // A target that is not one of our notifications is not acted on.
        call(u"ActivateAction"_s,
             {u"open-inbox"_s, QVariantList{QVariant::fromValue(QDBusVariant(u"x"_s))}, QVariantMap()});
        QCOMPARE(answered.size(), 1);
        QCOMPARE(action.size(), 1);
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
