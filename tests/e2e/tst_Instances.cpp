// Several companion processes in one session: one interface between them, requests that
// reach it or say they did not, and clicks on notifications whose poster has ended.
#include "DesktopSession.h"
#include "DesktopStack.h"
#include "StatusNotifierWatcher.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString applicationId = u"cn.larkspan.burrowly_channel"_s;
const QString applicationPath = u"/cn/larkspan/burrowly_channel"_s;
const QString interactivePrefix = u"cn.larkspan.burrowly_channel.interactive_"_s;
const QString chatLink = u"https://chat.example.com/c/42"_s;
const QString inboxTitle = u"Burrowly Inbox"_s;
const QString petTitle = u"Burrowly Pet"_s;

// A companion process whose input stays open and whose output the test reads.
class Companion {
public:
    Companion(const QProcessEnvironment &env, const QStringList &arguments) {
        m_process.setProcessEnvironment(env);
        m_process.start(companionPath(), arguments);
    }
    ~Companion() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(m_process.processId()), SIGCONT);
        m_process.closeWriteChannel();
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(3000);
    }
    bool started() { return m_process.waitForStarted(5000); }
    qint64 pid() const { return m_process.processId(); }
    bool running() const { return m_process.state() == QProcess::Running; }
    void send(const QByteArray &line) { m_process.write(line + '\n'); }
    void terminate() {
        m_process.terminate();
        m_process.waitForFinished(10000);
    }
    QList<QJsonObject> linesOfType(const QString &type) {
        m_stdout += m_process.readAllStandardOutput();
        QList<QJsonObject> out;
        for (const QByteArray &line : m_stdout.split('\n'))
            if (!line.isEmpty() && QJsonDocument::fromJson(line).object().value(u"type"_s) == type)
                out << QJsonDocument::fromJson(line).object();
        return out;
    }
    QByteArray standardError() {
        m_stderr += m_process.readAllStandardError();
        return m_stderr;
    }

private:
    QProcess m_process;
    QByteArray m_stdout;
    QByteArray m_stderr;
};

// Owns a name on the bus and takes every call to it without ever answering, as a process
// that hangs would.
class SilentObject : public QDBusVirtualObject {
public:
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override {
        message.setDelayedReply(true);
        return true;
    }
};

// GTK's notification service as GNOME Shell offers it, recording what was added.
class FakeGtkNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gtk.Notifications")

public:
    struct Added {
        QString appId;
        QString id;
        QVariantMap notification;
    };
    QList<Added> added;

public Q_SLOTS:
    void AddNotification(const QString &appId, const QString &id, const QVariantMap &notification) {
        added << Added{appId, id, notification};
    }
    void RemoveNotification(const QString &appId, const QString &id) {
        Q_UNUSED(appId);
        Q_UNUSED(id);
    }
};

bool hasOwner(const QDBusConnection &bus, const QString &name) {
    return bus.interface()->isServiceRegistered(name).value();
}

QStringList interactiveNames(const QDBusConnection &bus) {
    QStringList names;
    for (const QString &name : bus.interface()->registeredServiceNames().value())
        if (name.startsWith(interactivePrefix))
            names << name;
    return names;
}

// A value inside a D-Bus dictionary, unwrapped from the form QtDBus hands it over in.
QVariant plain(const QVariant &value) {
    if (value.userType() == qMetaTypeId<QDBusVariant>())
        return plain(value.value<QDBusVariant>().variant());
    if (value.userType() == qMetaTypeId<QDBusArgument>()) {
        const QDBusArgument argument = value.value<QDBusArgument>();
        if (argument.currentSignature() == u"a{sv}"_s)
            return qdbus_cast<QVariantMap>(argument);
        if (argument.currentSignature() == u"aa{sv}"_s) {
            QVariantList list;
            for (const QVariantMap &map : qdbus_cast<QList<QVariantMap>>(argument))
                list << map;
            return list;
        }
    }
    return value;
}

} // namespace

class TestInstances : public QObject {
    Q_OBJECT

    std::unique_ptr<DesktopStack> m_stack;
    QTemporaryDir m_tools;
    QProcessEnvironment m_env;

    QString openedFile() const { return m_tools.filePath(u"opened"_s); }
    QStringList opened() const {
        QFile file(openedFile());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    QString preferencesPath() const {
        return m_env.value(u"XDG_CONFIG_HOME"_s) + u"/burrowly-channel/companion.conf"_s;
    }
    bool waitForInterface(qint64 pid, int timeoutMs = 20000) {
        const QString name = interactivePrefix + QString::number(pid);
        QDeadlineTimer deadline(timeoutMs);
        while (!hasOwner(m_stack->bus(), name)) {
            if (deadline.hasExpired())
                return false;
            QTest::qWait(50);
        }
        return true;
    }

    // The process behind each registered tray item.
    QList<qint64> trayItemPids(const StatusNotifierWatcher &watcher) const {
        QList<qint64> pids;
        for (const QString &item : watcher.registeredItems())
            pids << qint64(m_stack->bus().interface()->servicePid(item.section(u'/', 0, 0)).value());
        return pids;
    }

private Q_SLOTS:
    void initTestCase() {
        m_stack = std::make_unique<DesktopStack>();
        QVERIFY2(m_stack->start(), qPrintable(m_stack->errorString()));
        m_env = m_stack->environment();
        QVERIFY(installRecordingOpener(m_tools.path(), m_env));
        QVERIFY(seedDemoDaemon(m_env));
    }

    // Each case clicks the newest notification on screen: none is left from the one before.
    void init() {
        QFile::remove(openedFile());
        QFile::remove(preferencesPath());
        dunstctl(m_env, {u"close-all"_s});
    }

    void cleanupTestCase() { m_stack.reset(); }

    // A notifier child that finds an interface running serves its protocol only: one tray
    // item, one pet, one inbox window. When the interface's process ends, the child builds
    // its own.
    void daemonBesideUiLeavesItOneInterface() {
        StatusNotifierWatcher watcher(m_stack->bus());
        QVERIFY(watcher.start());
        QSettings(preferencesPath(), QSettings::IniFormat).setValue(u"burrowly.showDesktopPet"_s, true);

        Companion ui(m_env, {u"--ui"_s});
        QVERIFY(ui.started());
        QVERIFY(waitForInterface(ui.pid()));
        QVERIFY(watcher.waitForFirstItem(20000));
        Companion daemon(m_env, {u"--daemon"_s});
        QVERIFY(daemon.started());
        QTRY_COMPARE_WITH_TIMEOUT(daemon.linesOfType(u"ready"_s).size(), 1, 20000);
        daemon.send(R"({"cmd":"ping"})");
        QTRY_COMPARE_WITH_TIMEOUT(daemon.linesOfType(u"pong"_s).size(), 1, 10000);
        QTest::qWait(1500);

        QCOMPARE(interactiveNames(m_stack->bus()),
                 QStringList{interactivePrefix + QString::number(ui.pid())});
        QCOMPARE(trayItemPids(watcher), QList<qint64>{ui.pid()});
        QCOMPARE(desktop::visibleWindows(*m_stack, petTitle).size(), 1);

        const CompanionRun open = runCompanion({u"--open"_s}, m_env);
        QCOMPARE(open.lines.size(), 1);
        QCOMPARE(open.lines.first().value(u"delivered"_s), QJsonValue(true));
        QCOMPARE(open.lines.first().value(u"targetPid"_s).toInteger(), ui.pid());
        QVERIFY(desktop::waitForWindow(*m_stack, inboxTitle));
        QTest::qWait(1000);
        QCOMPARE(desktop::visibleWindows(*m_stack, inboxTitle).size(), 1);

        // show_inbox on the child reaches the interface of the other process.
        desktop::xdotool(*m_stack, {u"key"_s, u"ctrl+alt+p"_s});
        QVERIFY(desktop::waitForWindow(*m_stack, inboxTitle, false));
        daemon.send(R"({"cmd":"show_inbox","itemId":"demo-001"})");
        QVERIFY(desktop::waitForWindow(*m_stack, inboxTitle));

        ui.terminate();
        QVERIFY(waitForInterface(daemon.pid(), 20000));
        QTRY_COMPARE_WITH_TIMEOUT(trayItemPids(watcher), QList<qint64>{daemon.pid()}, 20000);
        QVERIFY(desktop::waitForWindow(*m_stack, petTitle));
        QCOMPARE(desktop::visibleWindows(*m_stack, petTitle).size(), 1);
        // The child still serves its protocol after taking over.
        daemon.send(R"({"cmd":"ping"})");
        QTRY_COMPARE_WITH_TIMEOUT(daemon.linesOfType(u"pong"_s).size(), 2, 10000);
    }

    // A process that holds the application's name but never answers: --ui says so once and
    // waits for its turn instead of leaving.
    void uiWaitsBehindAnOwnerThatDoesNotAnswer() {
        QDBusConnection squatter = QDBusConnection::connectToBus(m_stack->busAddress(), u"squatter"_s);
        SilentObject silent;
        QVERIFY(squatter.registerVirtualObject(applicationPath, &silent));
        QVERIFY(squatter.interface()->registerService(applicationId).isValid());
        QVERIFY(hasOwner(m_stack->bus(), applicationId));

        Companion ui(m_env, {u"--ui"_s});
        QVERIFY(ui.started());
        QTRY_VERIFY_WITH_TIMEOUT(ui.standardError().contains("does not answer"), 10000);
        QTest::qWait(1000);
        QVERIFY(ui.running());
        QVERIFY(interactiveNames(m_stack->bus()).isEmpty());
        QCOMPARE(ui.standardError().count("does not answer"), 1);

        squatter.unregisterObject(applicationPath);
        squatter.interface()->unregisterService(applicationId);
        QVERIFY(waitForInterface(ui.pid()));
        QDBusConnection::disconnectFromBus(u"squatter"_s);
    }

    // Anyone may own a name that looks like an interface's; it does not send --ui away.
    void lookalikeNameDoesNotSendUiAway() {
        QDBusConnection squatter = QDBusConnection::connectToBus(m_stack->busAddress(), u"lookalike"_s);
        QVERIFY(squatter.interface()->registerService(interactivePrefix + u"1"_s).isValid());

        Companion ui(m_env, {u"--ui"_s});
        QVERIFY(ui.started());
        QVERIFY(waitForInterface(ui.pid()));
        QVERIFY(ui.running());
        QDBusConnection::disconnectFromBus(u"lookalike"_s);
    }

    // Instances that are stopped cannot take a request: --open does not wait on them in
    // turn, and says it was not delivered.
    void stoppedInstancesAreNotReached() {
        Companion ui(m_env, {u"--ui"_s});
        QVERIFY(ui.started());
        QVERIFY(waitForInterface(ui.pid()));
        QProcessEnvironment headless = m_env;
        headless.remove(u"DISPLAY"_s);
        Companion first(headless, {u"--daemon"_s});
        Companion second(headless, {u"--daemon"_s});
        QVERIFY(first.started() && second.started());
        QTRY_COMPARE_WITH_TIMEOUT(first.linesOfType(u"ready"_s).size(), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(second.linesOfType(u"ready"_s).size(), 1, 10000);
        for (qint64 pid : {ui.pid(), first.pid(), second.pid()})
            QCOMPARE(::kill(pid_t(pid), SIGSTOP), 0);

        const CompanionRun open = runCompanion({u"--open"_s}, m_env);
        for (qint64 pid : {ui.pid(), first.pid(), second.pid()})
            ::kill(pid_t(pid), SIGCONT);
        QCOMPARE(open.exitCode, 0);
        QCOMPARE(open.lines, QList<QJsonObject>{QJsonObject({{u"ok"_s, true}, {u"delivered"_s, false}})});
        // One wait for all three, not one after another (which took 2 s each).
        QVERIFY2(open.elapsedMs < 3000, qPrintable(QString::number(open.elapsedMs)));

        // Awake again, the interface takes the request; the children without a display
        // refuse it rather than count as reached.
        const CompanionRun again = runCompanion({u"--open"_s}, m_env);
        QCOMPARE(again.lines.size(), 1);
        QCOMPARE(again.lines.first().value(u"delivered"_s), QJsonValue(true));
        QCOMPARE(again.lines.first().value(u"targetPid"_s).toInteger(), ui.pid());
    }

    // A notifier child started without a display still opens a clicked link.
    void notifierWithoutDisplayOpensTheLink() {
        QProcessEnvironment headless = m_env;
        headless.remove(u"DISPLAY"_s);
        Companion daemon(headless, {u"--daemon"_s});
        QVERIFY(daemon.started());
        daemon.send(R"({"cmd":"notify","id":"h1","title":"小林 提到了你","body":"看一下","url":")" +
                    chatLink.toUtf8() + R"("})");
        QTRY_COMPARE_WITH_TIMEOUT(daemon.linesOfType(u"result"_s).size(), 1, 10000);
        QCOMPARE(dunstctl(m_env, {u"action"_s, u"0"_s}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(daemon.linesOfType(u"clicked"_s).size(), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(opened(), QStringList{chatLink}, 10000);
    }

    // --notify beside a running interface: the interface posts for it, so the notification
    // still answers after the one-shot has ended, and the interface reports no click of it.
    void oneShotIsAnsweredAfterItEnds() {
        Companion ui(m_env, {u"--ui"_s});
        QVERIFY(ui.started());
        QVERIFY(waitForInterface(ui.pid()));
        // This desktop has no tray, so the launch shows the window; hidden again, it shows
        // only for the click below.
        QVERIFY(desktop::waitForWindow(*m_stack, inboxTitle));
        QCOMPARE(runCompanion({u"--toggle-inbox"_s}, m_env).lines.value(0).value(u"delivered"_s), QJsonValue(true));
        QVERIFY(desktop::waitForWindow(*m_stack, inboxTitle, false));

        const CompanionRun shot = runCompanion(
            {u"--notify"_s, u"--id"_s, u"s1"_s, u"--title"_s, u"小林 提到了你"_s, u"--url"_s, chatLink},
            m_env);
        QVERIFY(shot.finished);
        QCOMPARE(shot.exitCode, 0);
        QCOMPARE(shot.lines.size(), 1);
        QCOMPARE(shot.lines.first().value(u"type"_s), QJsonValue(u"result"_s));
        QCOMPARE(shot.lines.first().value(u"id"_s), QJsonValue(u"s1"_s));
        QCOMPARE(shot.lines.first().value(u"ok"_s), QJsonValue(true));

        QCOMPARE(dunstctl(m_env, {u"action"_s, u"0"_s}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(opened(), QStringList{chatLink}, 10000);

        QVERIFY(desktop::visibleWindows(*m_stack, inboxTitle).isEmpty());
        const CompanionRun second =
            runCompanion({u"--notify"_s, u"--id"_s, u"s2"_s, u"--inbox-item-id"_s, u"demo-002"_s}, m_env);
        QCOMPARE(second.lines.value(0).value(u"ok"_s), QJsonValue(true));
        QVERIFY(m_stack->chooseMenuAction(u"OPEN_INBOX"_s));
        QCOMPARE(dunstctl(m_env, {u"context"_s}), 0);
        QVERIFY(desktop::waitForWindow(*m_stack, inboxTitle));

        QVERIFY(ui.running());
        QVERIFY(ui.linesOfType(u"clicked"_s).isEmpty());
    }

    // Where the session offers org.gtk.Notifications, the buttons are application actions;
    // with no companion left running, the desktop's ActivateAction starts one through D-Bus
    // activation, and it opens the link.
    void gtkNotificationIsAnsweredByAnActivatedCompanion() {
        FakeGtkNotifications gtk;
        QDBusConnection server = QDBusConnection::connectToBus(m_stack->busAddress(), u"gtk-server"_s);
        QVERIFY(server.registerObject(u"/org/gtk/Notifications"_s, &gtk, QDBusConnection::ExportAllSlots));
        QVERIFY(server.registerService(u"org.gtk.Notifications"_s));
        QVERIFY(m_stack->addService(applicationId, companionPath(), m_env));

        // The service answers from this test's event loop, which keeps turning meanwhile.
        Companion shot(m_env,
                       {u"--notify"_s, u"--id"_s, u"g1"_s, u"--title"_s, u"阿杰 提到了你"_s, u"--body"_s,
                        u"看一下"_s, u"--url"_s, chatLink, u"--inbox-item-id"_s, u"demo-003"_s});
        QVERIFY(shot.started());
        QTRY_VERIFY_WITH_TIMEOUT(!shot.running(), 10000);
        QCOMPARE(shot.linesOfType(u"result"_s).value(0).value(u"ok"_s), QJsonValue(true));
        QTRY_COMPARE_WITH_TIMEOUT(gtk.added.size(), 1, 5000);
        const FakeGtkNotifications::Added added = gtk.added.first();
        QCOMPARE(added.appId, applicationId);
        QCOMPARE(added.id, u"g1"_s);
        QCOMPARE(plain(added.notification.value(u"title"_s)).toString(), u"阿杰 提到了你"_s);
        QCOMPARE(plain(added.notification.value(u"body"_s)).toString(), u"看一下"_s);
        QCOMPARE(plain(added.notification.value(u"default-action"_s)).toString(), u"app.default"_s);
        const QVariantMap target = plain(added.notification.value(u"default-action-target"_s)).toMap();
        QCOMPARE(plain(target.value(u"url"_s)).toString(), chatLink);
        QCOMPARE(plain(target.value(u"inboxItemId"_s)).toString(), u"demo-003"_s);
        QStringList buttons;
        for (const QVariant &button : plain(added.notification.value(u"buttons"_s)).toList()) {
            const QVariantMap map = button.toMap();
            buttons << plain(map.value(u"label"_s)).toString() + u'=' +
                           plain(map.value(u"action"_s)).toString();
        }
        QCOMPARE(buttons, (QStringList{u"打开对话=app.open-conversation"_s, u"在 Inbox 查看=app.open-inbox"_s,
                                       u"忽略=app.dismiss-item"_s}));
        QVERIFY(!hasOwner(m_stack->bus(), applicationId));

        // What GNOME Shell sends when the banner is clicked.
        QDBusMessage activate = QDBusMessage::createMethodCall(
            applicationId, applicationPath, u"org.freedesktop.Application"_s, u"ActivateAction"_s);
        activate << u"default"_s
                 << QVariant::fromValue(QVariantList{QVariant::fromValue(QDBusVariant(target))})
                 << QVariantMap();
        const QDBusMessage reply = m_stack->bus().call(activate, QDBus::Block, 20000);
        QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
        QTRY_COMPARE_WITH_TIMEOUT(opened(), QStringList{chatLink}, 10000);
        // The activated process ends by itself, as a click handler does.
        QTRY_VERIFY_WITH_TIMEOUT(!hasOwner(m_stack->bus(), applicationId), 10000);

        server.unregisterService(u"org.gtk.Notifications"_s);
        QDBusConnection::disconnectFromBus(u"gtk-server"_s);
    }

    // A desktop that honours DBusActivatable opens the application with Activate: with no
    // companion running, the activated one starts the interface, which opens the inbox;
    // a running interface shows the inbox again.
    void activateOpensTheInbox() {
        QVERIFY(m_stack->addService(applicationId, companionPath(), m_env));
        const auto activate = [this]() {
            QDBusMessage call = QDBusMessage::createMethodCall(
                applicationId, applicationPath, u"org.freedesktop.Application"_s, u"Activate"_s);
            call << QVariantMap();
            return m_stack->bus().call(call, QDBus::Block, 20000);
        };
        const QDBusMessage reply = activate();
        QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
        QVERIFY(desktop::waitForWindow(*m_stack, inboxTitle, true, 20000));
        // The interface runs in a process of its own, which the activated one started.
        QTRY_VERIFY_WITH_TIMEOUT(!interactiveNames(m_stack->bus()).isEmpty(), 10000);
        const QString owner = interactiveNames(m_stack->bus()).first();
        const qint64 pid = owner.mid(interactivePrefix.size()).toLongLong();
        QVERIFY(pid > 0);

        desktop::xdotool(*m_stack, {u"key"_s, u"ctrl+alt+p"_s});
        QVERIFY(desktop::waitForWindow(*m_stack, inboxTitle, false));
        QCOMPARE(activate().type(), QDBusMessage::ReplyMessage);
        QVERIFY(desktop::waitForWindow(*m_stack, inboxTitle));
        QCOMPARE(interactiveNames(m_stack->bus()), QStringList{owner});

        QCOMPARE(::kill(pid_t(pid), SIGTERM), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!hasOwner(m_stack->bus(), applicationId), 10000);
    }
};

QTEST_GUILESS_MAIN(TestInstances)
#include "tst_Instances.moc"
