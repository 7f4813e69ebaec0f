#include "DesktopStack.h"
#include "ProtocolSoak.h"
#include "StoreFixtures.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// ASan keeps freed memory in a quarantine of up to 256 MiB on purpose, which would read as
// growth; a small one still catches a use soon after a free and leaves the figures honest.
QProcessEnvironment soakEnvironment(const DesktopStack &stack) {
    QProcessEnvironment env = stack.environment();
#if defined(__SANITIZE_ADDRESS__)
    env.insert(u"ASAN_OPTIONS"_s,
               env.value(u"ASAN_OPTIONS"_s) + u":quarantine_size_mb=4:thread_local_quarantine_size_kb=64"_s);
#endif
    return env;
}

QJsonObject obj(const char *json) {
    return QJsonDocument::fromJson(json).object();
}

// Reads whole lines from the companion until one equals the expected object.
bool waitForLine(QProcess &process, QByteArray &buffer, const QJsonObject &expected, QList<QJsonObject> *seen,
                 int timeoutMs = 20000) {
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        qsizetype newline;
        while ((newline = buffer.indexOf('\n')) >= 0) {
            const QJsonObject line = QJsonDocument::fromJson(buffer.left(newline)).object();
            buffer.remove(0, newline + 1);
            // The ready line may come after the first answers.
            if (line.value(u"type"_s) == u"ready"_s)
                continue;
            seen->append(line);
            if (line == expected)
                return true;
        }
        if (deadline.hasExpired() || process.state() != QProcess::Running)
            return false;
        process.waitForReadyRead(100);
        buffer += process.readAllStandardOutput();
    }
}

} // namespace

// One notifier child under a long mixed stream of commands, on the private desktop with a
// notification server whose notifications close by themselves.
class TestSoak : public QObject {
    Q_OBJECT

    std::unique_ptr<DesktopStack> m_stack;
    std::unique_ptr<QProcess> m_notifications;
    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(QFileInfo(companionPath()).isExecutable(), qPrintable(companionPath()));
        DesktopStack::Options options;
        options.notificationServer = false;
        m_stack = std::make_unique<DesktopStack>(options);
        QVERIFY2(m_stack->start(), qPrintable(m_stack->errorString()));
        QString error;
        QVERIFY2(soak::startShortLivedNotificationServer(*m_stack, m_dir.path(), m_notifications, &error),
                 qPrintable(error));
        // A few items, so that every inbox_updated and notify reloads real files.
        storefixtures::StateTree tree{m_stack->homeDir()};
        QVERIFY(tree.makeItemsDir());
        for (int i = 0; i < 5; ++i)
            QVERIFY(
                tree.writeItem(storefixtures::item(u"item-%1"_s.arg(i), u"2025-01-31T08:0%1:00Z"_s.arg(i))));
    }

    void cleanupTestCase() {
        if (m_notifications) {
            m_notifications->terminate();
            m_notifications->waitForFinished(3000);
        }
        m_notifications.reset();
        m_stack.reset();
    }

    // Every answer arrives whole and once, for the line that asked, and the process does
    // not keep what the stream passed through it.
    void mixedStreamIsAnsweredCompletelyWithoutGrowth() {
        soak::SoakRun run(soakEnvironment(*m_stack), soak::Mix{});
        QVERIFY2(run.start(), qPrintable(run.errors().join(u'\n') + run.standardErrorTail()));

        QVERIFY2(run.send(10000) && run.settle(60000), qPrintable(run.errors().join(u'\n')));
        const qint64 early = soak::residentKiB(run.pid());
        QVERIFY(early > 0);
        QVERIFY2(run.send(10000) && run.settle(60000), qPrintable(run.errors().join(u'\n')));
        const qint64 late = soak::residentKiB(run.pid());
        qInfo("%lld lines, %lld answers, %lld notifications shown, %lld refused; resident %lld KiB after "
              "10 000 lines, %lld KiB at the end",
              run.linesSent(), run.answersRead(), run.notificationsDelivered(), run.notificationsRefused(),
              early, late);

        QVERIFY2(run.finish(20000), qPrintable(run.errors().join(u'\n') + u'\n' + run.standardErrorTail()));
        QVERIFY(run.answersRead() > 15000);
        // A server that falls behind may refuse some, with a reason; most must get through.
        QCOMPARE(run.notificationsDelivered() + run.notificationsRefused(), 200);
        QVERIFY(run.notificationsRefused() < 100);
        QVERIFY2(late <= early + early / 10, qPrintable(u"%1 KiB -> %2 KiB"_s.arg(early).arg(late)));
    }

    // 300 MB without a line feed: the line is refused once, the next one answered, and the
    // memory it passed through is not kept.
    void hugeLineIsRefusedWithinBoundedMemory() {
        QProcess companion;
        companion.setProcessEnvironment(soakEnvironment(*m_stack));
        companion.setStandardErrorFile(QProcess::nullDevice());
        companion.start(companionPath(), {u"--daemon"_s});
        QVERIFY(companion.waitForStarted(5000));
        QByteArray buffer;
        QList<QJsonObject> seen;
        companion.write("{\"cmd\":\"ping\",\"id\":\"before\"}\n");
        QVERIFY(waitForLine(companion, buffer, obj(R"({"type":"pong","id":"before"})"), &seen));
        QTest::qWait(500);
        const qint64 before = soak::residentKiB(companion.processId());
        QVERIFY(before > 0);

        const QByteArray chunk(1024 * 1024, 'x');
        companion.write("{\"cmd\":\"ping\",\"id\":\"");
        for (int i = 0; i < 300; ++i) {
            companion.write(chunk);
            while (companion.bytesToWrite() > 0 && companion.state() == QProcess::Running)
                companion.waitForBytesWritten(1000);
        }
        companion.write("\"}\n{\"cmd\":\"ping\",\"id\":\"after\"}\n");
        seen.clear();
        QVERIFY(waitForLine(companion, buffer, obj(R"({"type":"pong","id":"after"})"), &seen, 60000));
        const qint64 after = soak::residentKiB(companion.processId());
        QCOMPARE(seen,
                 (QList<QJsonObject>{obj(R"({"type":"result","ok":false,"error":"Invalid JSON command"})"),
                                     obj(R"({"type":"pong","id":"after"})")}));
        qInfo("resident %lld KiB before a 300 MB line, %lld KiB after it", before, after);
        QVERIFY2(after - before < 16 * 1024, qPrintable(u"%1 KiB -> %2 KiB"_s.arg(before).arg(after)));

        companion.closeWriteChannel();
        QVERIFY(companion.waitForFinished(20000));
        QCOMPARE(companion.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestSoak)
#include "tst_Soak.moc"
