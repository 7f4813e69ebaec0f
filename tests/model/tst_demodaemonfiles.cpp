#include "TestSupport.h"

#include "model/ChannelConfigLite.h"
#include "model/DaemonHealthStatus.h"
#include "model/InboxItem.h"
#include "model/PetMood.h"
#include "platform/ProcessProbe.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// The stand-in daemon CLI and the model must agree on the files: everything the CLI
// writes has to decode here, or the companion would silently show nothing.
class TestDemoDaemonFiles : public QObject {
    Q_OBJECT

private:
    QString m_node;
    QString m_cli;
    // Owns the home directory of the current test. init() replaces it, which deletes the previous
    // directory with all its files.
    std::unique_ptr<QTemporaryDir> m_home;

    // This path and configPath() lie below the HOME that runCli() hands to the CLI, so both sides
    // look in the same place. They need m_home to be set.
    QString stateDir() const { return m_home->path() + u"/.local/state/burrowly-channel"_s; }
    QString configPath() const { return m_home->path() + u"/.config/burrowly-channel/config.json"_s; }

    // The exit code stays -1 unless the process ended normally, so a failed start, a crash or a
    // timeout can't pass a check for 0.
    struct Run {
        int exitCode = -1;
        QString stdoutText;
        QString stderrText;
    };

    // Blocks until the CLI has ended, so the files it writes itself can be read straight
    // afterwards. Work it leaves to a child process may still be going on.
    Run runCli(const QStringList &args) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QStringList keys = env.keys();
        for (const QString &key : keys) {
            // Settings from the developer's own shell must not reach the CLI, or the result would
            // depend on the machine. The loop walks a copy of the keys, so removing entries is
            // fine.
            if (key.startsWith(u"BURROWLY_"_s))
                env.remove(key);
        }
        env.insert(u"HOME"_s, m_home->path());
        env.insert(u"BURROWLY_DEMO_DRAFT_DELAY_MS"_s, u"300"_s);
        QProcess process;
        process.setProcessEnvironment(env);
        // With the null device as input, a read from stdin ends at once instead of waiting for a
        // terminal.
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(m_node, QStringList{m_cli} + args);
        Run run;
        // waitForFinished() also returns false when the program could not be started. In each of
        // these cases the untouched Run with exit code -1 goes back to the caller.
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
            return run;
        run.exitCode = process.exitCode();
        run.stdoutText = QString::fromUtf8(process.readAllStandardOutput());
        run.stderrText = QString::fromUtf8(process.readAllStandardError());
        return run;
    }

    // Decodes the item files in name order and counts those that fail instead of stopping. A
    // missing directory gives an empty list and a count of 0, so callers check the number of items
    // as well.
    QList<InboxItem> decodedItems(int *unreadable) {
        QList<InboxItem> items;
        *unreadable = 0;
        const QDir dir(stateDir() + u"/inbox/items"_s);
        const QStringList names = dir.entryList({u"*.json"_s}, QDir::Files, QDir::Name);
        for (const QString &name : names) {
            const auto item = InboxItem::fromJsonBytes(testsupport::readFile(dir.filePath(name)));
            if (item)
                items.append(*item);
            else
                ++*unreadable;
        }
        return items;
    }

    // Reads the file anew on each call, which lets a test poll for a change. A file that can't be
    // decoded gives an empty optional.
    std::optional<InboxItem> item(const QString &id) {
        return InboxItem::fromJsonBytes(
            testsupport::readFile(stateDir() + u"/inbox/items/"_s + id + u".json"_s));
    }

private Q_SLOTS:
    void initTestCase() {
        m_node = QStandardPaths::findExecutable(u"node"_s);
        // A skip in initTestCase() skips the test functions too, so none of them runs with an
        // empty m_node.
        if (m_node.isEmpty())
            QSKIP("node is not installed; the stand-in CLI cannot run");
        m_cli = testsupport::sourceDir() + u"/tools/demo-daemon/dist/src/cli.js"_s;
        QVERIFY2(QFile::exists(m_cli), qPrintable(m_cli));
    }

    void init() {
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(m_home->isValid());
    }

    void seededFilesDecode() {
        const Run seed = runCli({u"seed"_s, u"--count"_s, u"14"_s});
        QCOMPARE(seed.exitCode, 0);
        QVERIFY(!seed.stdoutText.trimmed().isEmpty());

        int unreadable = -1;
        const QList<InboxItem> items = decodedItems(&unreadable);
        QCOMPARE(unreadable, 0);
        QCOMPARE(items.size(), 14);
        QSet<InboxStatus> statuses;
        for (const InboxItem &i : items)
            statuses.insert(i.status);
        // All six statuses must occur among the 14 items, so each raw status the CLI writes is
        // decoded at least once.
        QCOMPARE(statuses.size(), 6);

        const auto drafted = item(u"demo-003"_s);
        QVERIFY(drafted && drafted->agent && drafted->agent->draft);
        QCOMPARE(drafted->status, InboxStatus::drafted);
        // Four messages from three different senders: the first two are named, the rest only
        // counted.
        QCOMPARE(drafted->senderSummary(), u"周远、林夕 等 3 人（4 条）"_s);
        QCOMPARE(drafted->previewText(), u"旧参数会保留两周。 兼容期内两种都能用。"_s);
        const auto attachmentsOnly = item(u"demo-007"_s);
        QVERIFY(attachmentsOnly);
        QCOMPARE(attachmentsOnly->previewText(), u"[附件: 合同扫描件.pdf、补充协议.jpg]"_s);

        const auto health =
            DaemonHealthStatus::fromJsonBytes(testsupport::readFile(stateDir() + u"/status.json"_s));
        QVERIFY(health);
        // The pid in the file is that of this test process, so the liveness checks below probe
        // something that is certainly running.
        QCOMPARE(qint64(health->pid), QCoreApplication::applicationPid());
        QVERIFY(health->isProcessAlive(isProcessRunning));
        QVERIFY(health->isAnySpaceConnected(isProcessRunning));
        QCOMPARE(health->primarySpaceName(), u"云雀产品组"_s);
        QCOMPARE(health->firstError(), std::optional<QString>(u"SSE 连接中断，正在重连"_s));

        const auto config = ChannelConfigLite::fromJsonBytes(testsupport::readFile(configPath()));
        QVERIFY(config && config->webAppUrl && config->spaces);
        QVERIFY(config->webAppUrl->startsWith(u"https://"_s));

        // Counted from the decoded items rather than fixed. Drafted and dispatched items are in
        // the list too, yet the expected mood is the alert with the number of open ones.
        int open = 0;
        for (const InboxItem &i : items)
            open += isOpen(i.status) ? 1 : 0;
        QCOMPARE(derivePetMood(items, {}, health, isProcessRunning), PetMood::alert(open));
    }

    // A dispatch is "working" while its child drafts, and stops being so once the draft
    // is written; the reply then decodes with its mentions.
    void dispatchThenReplyDecodes() {
        QCOMPARE(runCli({u"seed"_s}).exitCode, 0);
        const Run dispatch = runCli(
            {u"inbox"_s, u"dispatch"_s, u"demo-001"_s, u"--config"_s, configPath(), u"--note"_s, u"简短"_s});
        QCOMPARE(dispatch.exitCode, 0);

        // The CLI has already exited here, so the recorded pid has to belong to a process that
        // outlives it.
        const auto running = item(u"demo-001"_s);
        QVERIFY(running && running->agent && running->agent->pid);
        QCOMPARE(running->status, InboxStatus::dispatched);
        QCOMPARE(running->agent->note, std::optional<QString>(u"简短"_s));
        QVERIFY(running->isAgentRunAlive(isProcessRunning));
        // With one item and no health status, only this item can decide the mood.
        QCOMPARE(derivePetMood({*running}, {}, std::nullopt, isProcessRunning), PetMood::working());

        // Tries again until the draft is there or 15 seconds have passed. The first item() call
        // covers a moment at which the file can't be decoded.
        QTRY_VERIFY_WITH_TIMEOUT(item(u"demo-001"_s) && item(u"demo-001"_s)->status == InboxStatus::drafted,
                                 15000);
        const auto drafted = item(u"demo-001"_s);
        QVERIFY(drafted->agent->finishedAt && drafted->agent->summary && drafted->agent->draft);
        QVERIFY(!drafted->isAgentRunAlive(isProcessRunning));
        QCOMPARE(derivePetMood({*drafted}, {}, std::nullopt, isProcessRunning), PetMood::drafted(1));

        const Run reply = runCli({u"inbox"_s, u"reply"_s, u"demo-001"_s, u"--yes"_s, u"--text"_s,
                                  u"周五可以"_s, u"--config"_s, configPath()});
        QCOMPARE(reply.exitCode, 0);
        const auto replied = item(u"demo-001"_s);
        QVERIFY(replied && replied->reply);
        QCOMPARE(replied->status, InboxStatus::replied);
        // The reply takes the number right after the last message of the item.
        QCOMPARE(replied->reply->messageNumber, replied->lastNumber + 1);
        // The outer parentheses keep the comma inside the braces from splitting the macro's
        // arguments. The order of the ids counts.
        QCOMPARE(replied->reply->mentionedUserIds, (QStringList{u"u_linxi"_s, u"u_zhouyuan"_s}));
        QCOMPARE(derivePetMood({*replied}, {}, std::nullopt, isProcessRunning), PetMood::idle());
    }

    // Nothing is seeded, so the single item found afterwards must come from test-notify itself.
    void testNotifyAndRestartDecode() {
        QCOMPARE(runCli({u"test-notify"_s, u"--config"_s, configPath()}).exitCode, 0);
        int unreadable = -1;
        const QList<InboxItem> items = decodedItems(&unreadable);
        QCOMPARE(unreadable, 0);
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.first().status, InboxStatus::newItem);

        QCOMPARE(runCli({u"restart"_s}).exitCode, 0);
        const auto health =
            DaemonHealthStatus::fromJsonBytes(testsupport::readFile(stateDir() + u"/status.json"_s));
        QVERIFY(health);
        QVERIFY(health->isProcessAlive(isProcessRunning));
    }
};

QTEST_GUILESS_MAIN(TestDemoDaemonFiles)
#include "tst_demodaemonfiles.moc"
