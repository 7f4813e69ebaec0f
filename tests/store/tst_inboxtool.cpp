// The burrowly-inbox tool as a whole process over the stand-in daemon's seeded state.
#include "model/DateFormatters.h"

#include "TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The default exitCode of -1 means there was no normal exit: the program did not start, ran past
// the time limit or crashed. The tests expect 0, 1 or 2, so -1 cannot pass for a real result.
struct Finished {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

} // namespace

// The slots share one temporary home and run in the order they are declared, and each builds on
// the state left by the one before. The dump test needs the fresh seed, the run test then
// dismisses demo-007, and the watch test seeds again with eight items. Moving a slot changes the
// counts the others see.
class TestInboxTool : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    QString m_tool;
    QString m_cli;
    QString m_node;

    // Starts from the system environment so that PATH and the like survive, then points HOME at
    // the temporary directory, where itemFile() looks for the stored items. The two removed
    // variables keep settings from the developer's shell out of the child processes.
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"HOME"_s, m_home.path());
        env.remove(u"BURROWLY_CONFIG_PATH"_s);
        env.remove(u"BURROWLY_NODE_BIN"_s);
        env.insert(u"BURROWLY_CLI_PATH"_s, m_cli);
        return env;
    }

    Finished run(const QString &program, const QStringList &args) {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(program, args);
        Finished f;
        // On a timeout or failed start the defaults go back to the caller, with both outputs
        // empty. The QProcess destructor kills a child that is still running.
        if (!process.waitForFinished(30000))
            return f;
        // exitCode() means nothing after a crash, so a crash is mapped to -1.
        f.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        f.out = process.readAllStandardOutput();
        f.err = process.readAllStandardError();
        return f;
    }

    // A failed dump only logs a warning here. Output that does not parse yields an empty object,
    // so the caller's comparisons fail, for example openCount reading 0 instead of 5.
    QJsonObject dump() {
        const Finished f = run(m_tool, {u"dump"_s});
        if (f.exitCode != 0)
            qWarning("dump failed: %s", f.err.constData());
        return QJsonDocument::fromJson(f.out).object();
    }

    // Reads the stored item straight from disk, which gives the tests a source of truth that does
    // not pass through the tool.
    QJsonObject itemFile(const QString &id) const {
        return QJsonDocument::fromJson(
                   testsupport::readFile(
                       m_home.filePath(u".local/state/burrowly-channel/inbox/items/"_s + id + u".json"_s)))
            .object();
    }

private Q_SLOTS:
    // A failed check here makes Qt Test skip all the test slots, so they can rely on the paths and
    // the seed.
    void initTestCase() {
        QVERIFY(m_home.isValid());
        m_tool = qEnvironmentVariable("BURROWLY_INBOX_TOOL");
        QVERIFY2(QFileInfo(m_tool).isExecutable(), "BURROWLY_INBOX_TOOL must name the built tool");
        m_cli = testsupport::sourceDir() + u"/tools/demo-daemon/dist/src/cli.js"_s;
        QVERIFY(QFileInfo::exists(m_cli));
        m_node = QStandardPaths::findExecutable(u"node"_s);
        QVERIFY(!m_node.isEmpty());
        // Node is started directly, with no shell between, because the seed takes its parent
        // process for the daemon.
        const Finished seeded = run(m_node, {m_cli, u"seed"_s});
        QVERIFY2(seeded.exitCode == 0, seeded.err.constData());
    }

    void dumpOfSeededState() {
        const QJsonObject d = dump();
        QStringList ids;
        QStringList statuses;
        for (const QJsonValue &v : d.value(u"items"_s).toArray()) {
            const QJsonObject item = v.toObject();
            ids << item.value(u"id"_s).toString();
            statuses << item.value(u"status"_s).toString();
            const QString createdAt =
                itemFile(item.value(u"id"_s).toString()).value(u"createdAt"_s).toString();
            QCOMPARE(item.value(u"createdAtCompact"_s).toString(), DateFormatters::formatCompact(createdAt));
            QCOMPARE(item.value(u"createdAtFull"_s).toString(), DateFormatters::formatFull(createdAt));
            // The expected strings above come from the same formatter code, so this checks the
            // shape on its own, such as two digits, a dash, two digits, then a time.
            QVERIFY(QRegularExpression(u"^\\d\\d-\\d\\d \\d\\d:\\d\\d$"_s)
                        .match(item.value(u"createdAtFull"_s).toString())
                        .hasMatch());
            QCOMPARE(item.value(u"isAgentRunAlive"_s).toBool(), false);
        }
        // The exact list also catches an empty items array, for which the loop would have checked
        // nothing. Note that demo-006 comes before demo-005, so this is not id order.
        QCOMPARE(ids, (QStringList{u"demo-001"_s, u"demo-002"_s, u"demo-003"_s, u"demo-004"_s, u"demo-006"_s,
                                   u"demo-005"_s, u"demo-007"_s}));
        QCOMPARE(statuses, (QStringList{u"new"_s, u"dispatched"_s, u"drafted"_s, u"replied"_s, u"failed"_s,
                                        u"dismissed"_s, u"new"_s}));
        const QJsonArray items = d.value(u"items"_s).toArray();
        QCOMPARE(items[1].toObject().value(u"label"_s).toString(), u"处理中"_s);
        QCOMPARE(items[3].toObject().value(u"isOpen"_s).toBool(), false);
        QCOMPARE(items[2].toObject().value(u"senderSummary"_s).toString(), u"周远、林夕 等 3 人（4 条）"_s);
        QCOMPARE(items[6].toObject().value(u"previewText"_s).toString(),
                 u"[附件: 合同扫描件.pdf、补充协议.jpg]"_s);

        // Of the seven items, the replied and the dismissed one are not open, which leaves 5.
        QCOMPARE(d.value(u"openCount"_s).toInt(), 5);
        QCOMPARE(d.value(u"webAppUrl"_s).toString(), u"https://app.burrowly.example"_s);
        // Seed records its parent (this test) as the daemon, so the daemon is alive.
        const QJsonObject health = d.value(u"health"_s).toObject();
        QCOMPARE(health.value(u"isProcessAlive"_s).toBool(), true);
        QCOMPARE(health.value(u"isAnySpaceConnected"_s).toBool(), true);
        QCOMPARE(health.value(u"primarySpaceName"_s).toString(), u"云雀产品组"_s);
        QCOMPARE(health.value(u"firstError"_s).toString(), u"SSE 连接中断，正在重连"_s);
        QCOMPARE(d.value(u"petMood"_s).toObject(), (QJsonObject{{u"case"_s, u"alert"_s}, {u"count"_s, 5}}));
    }

    void runThroughTheStore() {
        const Finished dismissed = run(m_tool, {u"run"_s, u"inbox"_s, u"dismiss"_s, u"demo-007"_s});
        QCOMPARE(dismissed.exitCode, 0);
        const QJsonObject result = QJsonDocument::fromJson(dismissed.out).object();
        QCOMPARE(result.value(u"ok"_s).toBool(), true);
        QCOMPARE(result.value(u"exitCode"_s).toInt(), 0);
        const QStringList lines = result.value(u"stdout"_s).toString().split(u'\n', Qt::SkipEmptyParts);
        QVERIFY(!lines.isEmpty());
        // The message is the last non-empty line of the command's stdout. The check before it
        // matters because last() must not be called on an empty list.
        QCOMPARE(result.value(u"message"_s).toString(), lines.last().trimmed());
        QCOMPARE(itemFile(u"demo-007"_s).value(u"status"_s).toString(), u"dismissed"_s);
        QCOMPARE(dump().value(u"openCount"_s).toInt(), 4);

        // Two exit codes are in play: the tool itself exits with 1, while the JSON carries the
        // command's own code, 2. On failure the message comes from stderr instead.
        const Finished unknown = run(m_tool, {u"run"_s, u"inbox"_s, u"bogus"_s});
        QCOMPARE(unknown.exitCode, 1);
        const QJsonObject failed = QJsonDocument::fromJson(unknown.out).object();
        QCOMPARE(failed.value(u"ok"_s).toBool(), false);
        QCOMPARE(failed.value(u"exitCode"_s).toInt(), 2);
        QVERIFY(!failed.value(u"stderr"_s).toString().isEmpty());
        QCOMPARE(failed.value(u"message"_s).toString(),
                 failed.value(u"stderr"_s).toString().split(u'\n', Qt::SkipEmptyParts).last().trimmed());
    }

    // Uses its own QProcess because run() waits for the program to end, and watch keeps going
    // until it is told to stop.
    void watchReportsChangesUntilTerminated() {
        QProcess watch;
        watch.setProcessEnvironment(environment());
        watch.setStandardInputFile(QProcess::nullDevice());
        watch.start(m_tool, {u"watch"_s});
        QVERIFY(watch.waitForStarted());
        QByteArray out;
        // The macro evaluates its expression repeatedly and each read drains the pipe, so the
        // chunks are appended to out rather than compared one at a time.
        QTRY_VERIFY_WITH_TIMEOUT((out += watch.readAllStandardOutput()).count('\n') >= 1, 10000);
        QCOMPARE(out.count('\n'), 1);

        // Seeding the same home with 8 items instead of 7 gives the running watch a change whose
        // text cannot have appeared earlier.
        const Finished seeded = run(m_node, {m_cli, u"seed"_s, u"--count"_s, u"8"_s});
        QCOMPARE(seeded.exitCode, 0);
        QTRY_VERIFY_WITH_TIMEOUT((out += watch.readAllStandardOutput()).contains("items=8"), 10000);

        watch.terminate();
        QVERIFY(watch.waitForFinished(10000));
        // On Unix an unhandled SIGTERM would be reported as a crash exit, so this requires the
        // tool to catch the signal and leave by itself with code 0.
        QCOMPARE(watch.exitStatus(), QProcess::NormalExit);
        QCOMPARE(watch.exitCode(), 0);
        const QRegularExpression line(
            u"^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} items=\\d+ open=\\d+ mood=\\w+$"_s);
        for (const QByteArray &l : out.split('\n')) {
            if (!l.isEmpty())
                QVERIFY2(line.match(QString::fromUtf8(l)).hasMatch(), l.constData());
        }
    }

    void badUsage_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("nothing") << QStringList{};
        QTest::newRow("unknown") << QStringList{u"list"_s};
        QTest::newRow("dump with extra") << QStringList{u"dump"_s, u"x"_s};
        QTest::newRow("run without arguments") << QStringList{u"run"_s};
    }

    // Usage errors give 2 from the tool itself with nothing on stdout, unlike a failed command
    // under run, which gives 1 and still prints JSON.
    void badUsage() {
        QFETCH(QStringList, args);
        const Finished f = run(m_tool, args);
        QCOMPARE(f.exitCode, 2);
        QVERIFY(f.out.isEmpty());
        QVERIFY(f.err.contains("usage: burrowly-inbox"));
    }
};

QTEST_GUILESS_MAIN(TestInboxTool)
#include "tst_inboxtool.moc"
