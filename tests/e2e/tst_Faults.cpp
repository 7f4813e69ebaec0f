// Faults under the companion while it runs on the private desktop: the notification server
// or the whole session bus going away, the state directory vanishing and coming back, item
// files that are not regular files, and a disk that refuses to grow the preferences. In
// each, the process stays up, its main thread keeps answering within a second, and the
// user's data survive.
#include "DesktopSession.h"
#include "DesktopStack.h"
#include "StatusNotifierWatcher.h"
#include "StoreFixtures.h"

#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSettings>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A main thread stuck longer than this counts as a hang.
constexpr qint64 hangMs = 1000;

QString minutesAgo(int minutes) {
    return QDateTime::currentDateTimeUtc().addSecs(-60 * minutes).toString(Qt::ISODateWithMs);
}

// The companion in notifier mode, spoken to line by line. "status" crosses to the main
// thread and back, so its round trip measures how long the main thread takes to answer.
class Notifier {
public:
    explicit Notifier(const QProcessEnvironment &environment) {
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    ~Notifier() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    QProcess &process() { return m_process; }

    bool start() {
        m_process.start(companionPath(), {u"--daemon"_s});
        if (!m_process.waitForStarted(5000))
            return false;
        return waitFor([](const QJsonObject &line) { return line.value(u"type"_s) == u"ready"_s; }, 20000)
            .has_value();
    }

    // Sends one command and waits for the line that answers its id.
    std::optional<QJsonObject> ask(const QByteArray &command, const QString &id, int timeoutMs = 10000,
                                   qint64 *elapsedMs = nullptr) {
        QElapsedTimer timer;
        timer.start();
        m_process.write(command + '\n');
        const std::optional<QJsonObject> answer = waitFor(
            [&id](const QJsonObject &line) { return line.value(u"id"_s).toString() == id; }, timeoutMs);
        if (elapsedMs)
            *elapsedMs = timer.elapsed();
        return answer;
    }

    std::optional<QJsonObject> notify(const QString &id) {
        return ask(R"({"cmd":"notify","title":"小林 在 #设计 提到了你","body":"看一下","id":")" +
                       id.toUtf8() + "\"}",
                   id);
    }

    // The slowest of a few status round trips, or -1 when one got no answer at all.
    qint64 mainThreadLag(int probes = 5) {
        qint64 worst = 0;
        for (int i = 0; i < probes; ++i) {
            const QString id = u"lag-%1"_s.arg(++m_probe);
            qint64 elapsed = 0;
            if (!ask(R"({"cmd":"status","id":")" + id.toUtf8() + "\"}", id, 10000, &elapsed))
                return -1;
            worst = std::max(worst, elapsed);
            QTest::qWait(50);
        }
        return worst;
    }

    bool endInput() {
        m_process.closeWriteChannel();
        return m_process.waitForFinished(15000) && m_process.exitStatus() == QProcess::NormalExit &&
               m_process.exitCode() == 0;
    }

    // Every line seen so far that was not one whole JSON object.
    QStringList broken() const { return m_broken; }

private:
    template <typename Match> std::optional<QJsonObject> waitFor(Match match, int timeoutMs) {
        const QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            qsizetype newline;
            while ((newline = m_buffer.indexOf('\n')) >= 0) {
                const QByteArray raw = m_buffer.left(newline);
                m_buffer.remove(0, newline + 1);
                const QJsonDocument document = QJsonDocument::fromJson(raw);
                if (!document.isObject()) {
                    m_broken << QString::fromUtf8(raw);
                    continue;
                }
                if (match(document.object()))
                    return document.object();
            }
            if (deadline.hasExpired() || m_process.state() != QProcess::Running)
                return std::nullopt;
            // The event loop turns while waiting: the tray watcher lives in this process.
            QTest::qWait(5);
            m_buffer += m_process.readAllStandardOutput();
        }
    }

    QProcess m_process;
    QByteArray m_buffer;
    QStringList m_broken;
    int m_probe = 0;
};

qint64 pidOfBusName(const QDBusConnection &bus, const QString &name) {
    const QDBusReply<uint> reply = bus.interface()->servicePid(name);
    return reply.isValid() ? qint64(reply.value()) : -1;
}

// The dbus-daemon that serves an address, found by the socket directory in its command line.
qint64 busDaemonPid(const QString &address) {
    const QString directory = QFileInfo(address.section(u'=', 1).section(u',', 0, 0)).path();
    QDirIterator processes(u"/proc"_s, QDir::Dirs | QDir::NoDotAndDotDot);
    while (processes.hasNext()) {
        const QString dir = processes.next();
        QFile cmdline(dir + u"/cmdline"_s);
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = cmdline.readAll().replace('\0', ' ');
        if (text.contains("dbus-daemon") && text.contains(QFileInfo(directory).path().toUtf8() + "/bus.conf"))
            return QFileInfo(dir).fileName().toLongLong();
    }
    return -1;
}

bool waitForNameOwner(const QDBusConnection &bus, const QString &name, bool owned, int timeoutMs = 5000) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (bus.interface()->isServiceRegistered(name).value() == owned)
            return true;
        QTest::qWait(25);
    }
    return false;
}

} // namespace

class TestFaults : public QObject {
    Q_OBJECT

    std::unique_ptr<DesktopStack> m_stack;
    std::unique_ptr<StatusNotifierWatcher> m_watcher;
    storefixtures::StateTree m_tree;

    QString preferencesPath() const {
        return m_stack->homeDir() + u"/.config/burrowly-channel/companion.conf"_s;
    }

    void writeItems(int count) {
        for (int i = 0; i < count; ++i)
            QVERIFY(m_tree.writeItem(storefixtures::item(u"item-%1"_s.arg(i), minutesAgo(i))));
    }

    std::optional<TrayItem> waitForTrayItem() {
        const std::optional<QString> registered = m_watcher->waitForFirstItem(15000);
        if (!registered)
            return std::nullopt;
        return TrayItem::fromRegistration(m_stack->bus(), *registered);
    }

    // Reads the tray's tool tip until it is the expected one; the slowest read says how long
    // the companion's main thread, which answers it, took at worst.
    static bool waitForToolTip(const TrayItem &item, const std::function<bool(const QString &)> &wanted,
                               QString *last, qint64 *worstMs, int timeoutMs = 15000) {
        const QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            QElapsedTimer timer;
            timer.start();
            *last = item.toolTipTitle();
            *worstMs = std::max(*worstMs, timer.elapsed());
            if (wanted(*last))
                return true;
            QTest::qWait(50);
        }
        return false;
    }

    void writePreferencesOnAFullDisk(QByteArray *before, QByteArray *after) {
        // Larger than the limit below, so no new copy of it can be written.
        {
            QSettings settings(preferencesPath(), QSettings::IniFormat);
            settings.setValue(u"burrowly.showDesktopPet"_s, true);
            settings.setValue(u"burrowly.padding"_s, QString(4096, u'p'));
        }
        *before = testsupport::readFile(preferencesPath());
        QVERIFY(before->size() > 4096);

        Notifier notifier(m_stack->environment());
        notifier.process().setChildProcessModifier([] {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{1024, 1024};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
        QVERIFY(notifier.start());
        std::optional<TrayItem> item = waitForTrayItem();
        QVERIFY(item);
        QVERIFY(desktop::waitForWindow(*m_stack, u"Burrowly Pet"_s));

        // Hiding the pet writes the preference; so did its first placement.
        const QList<TrayItem::MenuEntry> entries = item->menu();
        QVERIFY(entries.size() > 2);
        QVERIFY(item->clickMenuEntry(entries.at(1).id));
        QVERIFY(desktop::waitForWindow(*m_stack, u"Burrowly Pet"_s, false));
        const qint64 lag = notifier.mainThreadLag();
        QVERIFY2(lag >= 0 && lag < hangMs, qPrintable(QString::number(lag)));
        *after = testsupport::readFile(preferencesPath());

        // The interface still answers: its menu, a notification, the inbox window.
        QVERIFY(!item->menu().isEmpty());
        const std::optional<QJsonObject> answer = notifier.notify(u"still"_s);
        QVERIFY(answer);
        QCOMPARE(answer->value(u"ok"_s), QJsonValue(true));
        QVERIFY(item->activate());
        QVERIFY(desktop::waitForWindow(*m_stack, u"Burrowly Inbox"_s));
        QVERIFY(notifier.endInput());
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY2(QFileInfo(companionPath()).isExecutable(), qPrintable(companionPath())); }

    void init() {
        m_stack = std::make_unique<DesktopStack>();
        QVERIFY2(m_stack->start(), qPrintable(m_stack->errorString()));
        m_watcher = std::make_unique<StatusNotifierWatcher>(m_stack->bus());
        QVERIFY(m_watcher->start());
        m_tree.home = m_stack->homeDir();
        QVERIFY(m_tree.makeItemsDir());
    }

    void cleanup() {
        m_watcher.reset();
        m_stack.reset();
    }

    // While the notification server is gone each notify fails with the reason; once it is
    // back the next one is delivered again.
    void notificationServerKilledAndRestarted() {
        Notifier notifier(m_stack->environment());
        QVERIFY(notifier.start());
        std::optional<QJsonObject> answer = notifier.notify(u"before"_s);
        QVERIFY(answer);
        QCOMPARE(answer->value(u"ok"_s), QJsonValue(true));

        const QString service = u"org.freedesktop.Notifications"_s;
        const qint64 server = pidOfBusName(m_stack->bus(), service);
        QVERIFY(server > 0);
        QCOMPARE(::kill(pid_t(server), SIGKILL), 0);
        QVERIFY(waitForNameOwner(m_stack->bus(), service, false));

        for (const QString &id : {u"gone-1"_s, u"gone-2"_s}) {
            answer = notifier.notify(id);
            QVERIFY2(answer, qPrintable(id));
            QCOMPARE(answer->value(u"ok"_s), QJsonValue(false));
            QVERIFY2(!answer->value(u"error"_s).toString().trimmed().isEmpty(),
                     qPrintable(QString::fromUtf8(QJsonDocument(*answer).toJson(QJsonDocument::Compact))));
        }
        const qint64 lag = notifier.mainThreadLag();
        QVERIFY2(lag >= 0 && lag < hangMs, qPrintable(QString::number(lag)));

        QVERIFY(m_stack->startNotificationServer());
        answer = notifier.notify(u"after"_s);
        QVERIFY(answer);
        QCOMPARE(answer->value(u"ok"_s), QJsonValue(true));
        QVERIFY2(notifier.broken().isEmpty(), qPrintable(notifier.broken().join(u'\n')));
        QVERIFY(notifier.endInput());
    }

    // Without any session bus the protocol still answers everything; notify says why it
    // could not deliver.
    void sessionBusKilled() {
        Notifier notifier(m_stack->environment());
        QVERIFY(notifier.start());
        QVERIFY(notifier.notify(u"before"_s));
        const qint64 bus = busDaemonPid(m_stack->busAddress());
        QVERIFY(bus > 0);
        m_watcher.reset();
        QCOMPARE(::kill(pid_t(bus), SIGKILL), 0);
        QTest::qWait(300);

        std::optional<QJsonObject> answer = notifier.ask(R"({"cmd":"ping","id":"p"})", u"p"_s);
        QCOMPARE(answer, std::optional<QJsonObject>(QJsonObject{{u"type"_s, u"pong"_s}, {u"id"_s, u"p"_s}}));
        answer = notifier.ask(R"({"cmd":"status","id":"s"})", u"s"_s);
        QVERIFY(answer);
        QCOMPARE(answer->value(u"type"_s), QJsonValue(u"status"_s));
        for (const QString &id : {u"n-1"_s, u"n-2"_s}) {
            answer = notifier.notify(id);
            QVERIFY2(answer, qPrintable(id));
            QCOMPARE(answer->value(u"ok"_s), QJsonValue(false));
            QVERIFY(!answer->value(u"error"_s).toString().trimmed().isEmpty());
        }
        const qint64 lag = notifier.mainThreadLag();
        QVERIFY2(lag >= 0 && lag < hangMs, qPrintable(QString::number(lag)));
        QVERIFY2(notifier.broken().isEmpty(), qPrintable(notifier.broken().join(u'\n')));
        QVERIFY(notifier.endInput());
    }

    // The whole state directory goes away under a running interface and comes back with
    // other items: the poll picks the new tree up.
    void stateDirectoryDeletedAndRecreated() {
        writeItems(3);
        CompanionProcess companion(m_stack->environment());
        QVERIFY(companion.start({u"--ui"_s}));
        const std::optional<TrayItem> item = waitForTrayItem();
        QVERIFY(item);
        QString last;
        qint64 worst = 0;
        const auto says = [](const QString &text) { return [text](const QString &t) { return t == text; }; };
        QVERIFY2(waitForToolTip(*item, says(u"Burrowly Channel · 3 条待处理"_s), &last, &worst),
                 qPrintable(last));

        QVERIFY(QDir(m_tree.stateDir()).removeRecursively());
        QVERIFY2(waitForToolTip(
                     *item, [](const QString &t) { return !t.contains(u"条待处理"_s) && !t.isEmpty(); },
                     &last, &worst),
                 qPrintable(last));
        QVERIFY(m_tree.makeItemsDir());
        for (int i = 0; i < 2; ++i)
            QVERIFY(m_tree.writeItem(storefixtures::item(u"again-%1"_s.arg(i), minutesAgo(i))));
        QVERIFY2(waitForToolTip(*item, says(u"Burrowly Channel · 2 条待处理"_s), &last, &worst),
                 qPrintable(last));
        // And it keeps watching the new tree.
        QVERIFY(m_tree.writeItem(storefixtures::item(u"again-2"_s, minutesAgo(2))));
        QVERIFY2(waitForToolTip(*item, says(u"Burrowly Channel · 3 条待处理"_s), &last, &worst),
                 qPrintable(last));
        QVERIFY2(worst < hangMs, qPrintable(QString::number(worst)));
        QVERIFY(companion.isRunning());
    }

    // An item name that is a directory, a FIFO nobody writes or a link to an endless
    // device: the refresh skips them without blocking and without reading on and on.
    void itemNamesThatAreNotRegularFiles() {
        writeItems(1);
        QVERIFY(QDir().mkpath(m_tree.itemsDir() + u"/folder.json"_s));
        QCOMPARE(::mkfifo(QFile::encodeName(m_tree.itemsDir() + u"/pipe.json"_s).constData(), 0600), 0);
        QVERIFY(QFile::link(u"/dev/zero"_s, m_tree.itemsDir() + u"/zero.json"_s));

        CompanionProcess companion(m_stack->environment());
        QVERIFY(companion.start({u"--ui"_s}));
        const std::optional<TrayItem> item = waitForTrayItem();
        QVERIFY(item);
        QString last;
        qint64 worst = 0;
        QVERIFY2(waitForToolTip(
                     *item, [](const QString &t) { return t == u"Burrowly Channel · 1 条待处理"_s; }, &last,
                     &worst),
                 qPrintable(last));
        // A few poll rounds over the same tree.
        QVERIFY(m_tree.writeItem(storefixtures::item(u"item-1"_s, minutesAgo(1))));
        QVERIFY2(waitForToolTip(
                     *item, [](const QString &t) { return t == u"Burrowly Channel · 2 条待处理"_s; }, &last,
                     &worst),
                 qPrintable(last));
        QTest::qWait(6000);
        QVERIFY(!item->toolTipTitle().isEmpty());
        QVERIFY2(worst < hangMs, qPrintable(QString::number(worst)));
        QVERIFY(companion.isRunning());
    }

    // A file system that refuses to grow the preferences file (the file size limit stands in
    // for a full disk: with its signal ignored a write fails as it would with ENOSPC): no
    // crash, no hang, and the interface goes on.
    void preferencesWrittenToAFullDisk() {
        QByteArray before;
        QByteArray after;
        writePreferencesOnAFullDisk(&before, &after);
    }

    // ... and the preferences written before are still there.
    void preferencesFileSurvivesAFullDisk() {
        QByteArray before;
        QByteArray after;
        writePreferencesOnAFullDisk(&before, &after);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(after == before, qPrintable(u"%1 bytes, then %2: …%3"_s.arg(before.size())
                                                 .arg(after.size())
                                                 .arg(QString::fromUtf8(after.right(100)))));
    }
};

QTEST_GUILESS_MAIN(TestFaults)
#include "tst_Faults.moc"
