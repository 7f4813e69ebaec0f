// The store against the stand-in daemon program run with Node: the argument vectors and
// the settings JSON as a real peer reads them, and its file changes seen through the
// watches.
#include "store/DraftSettingsSnapshot.h"
#include "store/InboxStoreBridge.h"

#include "TestSupport.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestStandInDaemon : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    std::unique_ptr<ScopedEnv> m_homeEnv, m_xdg, m_config, m_cli, m_node, m_delay;

    CLICommandResult wait(const std::function<void(InboxStoreBridge::Completion)> &start) {
        std::optional<CLICommandResult> result;
        start([&](const CLICommandResult &r) { result = r; });
        if (!QTest::qWaitFor([&] { return result.has_value(); }, 30000))
            return {};
        return *result;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_home.isValid());
        const QString cli = testsupport::sourceDir() + u"/tools/demo-daemon/dist/src/cli.js"_s;
        QVERIFY(QFileInfo::exists(cli));
        m_homeEnv = std::make_unique<ScopedEnv>("HOME", m_home.path().toUtf8());
        m_xdg = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", m_home.filePath(u"xdg"_s).toUtf8());
        m_config = std::make_unique<ScopedEnv>("BURROWLY_CONFIG_PATH", std::nullopt);
        m_cli = std::make_unique<ScopedEnv>("BURROWLY_CLI_PATH", cli.toUtf8());
        m_node = std::make_unique<ScopedEnv>("BURROWLY_NODE_BIN", std::nullopt);
        m_delay = std::make_unique<ScopedEnv>("BURROWLY_DEMO_DRAFT_DELAY_MS", "800");
        const QString node = QStandardPaths::findExecutable(u"node"_s);
        QVERIFY(!node.isEmpty());
        QProcess seed;
        seed.setStandardInputFile(QProcess::nullDevice());
        seed.start(node, {cli, u"seed"_s});
        QVERIFY(seed.waitForFinished(30000));
        QCOMPARE(seed.exitCode(), 0);
    }

    void cleanupTestCase() {
        m_delay.reset();
        m_node.reset();
        m_cli.reset();
        m_config.reset();
        m_xdg.reset();
        m_homeEnv.reset();
    }

    void dispatchThenTheDraftArrives() {
        InboxStoreBridge store;
        store.startWatching();
        QCOMPARE(store.itemWithId(u"demo-001"_s)->status, InboxStatus::newItem);
        const CLICommandResult r =
            wait([&](auto done) { store.dispatchItem(u"demo-001"_s, u"  简短一点 \n"_s, done); });
        QVERIFY2(r.ok, qPrintable(r.message()));
        QVERIFY(r.message().startsWith(u"已派给 Agent 拟稿"_s));
        std::optional<InboxItem> item = store.itemWithId(u"demo-001"_s);
        QCOMPARE(item->status, InboxStatus::dispatched);
        QCOMPARE(item->agent->note.value_or(QString()), u"简短一点"_s);
        QVERIFY(store.isAgentRunAlive(*item));
        QCOMPARE(store.petMood(), PetMood::working());

        QTRY_COMPARE_WITH_TIMEOUT(store.itemWithId(u"demo-001"_s)->status, InboxStatus::drafted, 15000);
        QVERIFY(store.itemWithId(u"demo-001"_s)->agent->draft.has_value());
    }

    void replyAndDismiss() {
        InboxStoreBridge store;
        store.refresh();
        const CLICommandResult replied =
            wait([&](auto done) { store.replyItem(u"demo-003"_s, u"收到，周三前切换。"_s, false, done); });
        QVERIFY2(replied.ok, qPrintable(replied.message()));
        const std::optional<InboxItem> item = store.itemWithId(u"demo-003"_s);
        QCOMPARE(item->status, InboxStatus::replied);
        QCOMPARE(item->reply->text, u"收到，周三前切换。"_s);
        QVERIFY(item->reply->mentionedUserIds.isEmpty());

        const CLICommandResult dismissed = wait([&](auto done) { store.dismissItem(u"demo-007"_s, done); });
        QVERIFY2(dismissed.ok, qPrintable(dismissed.message()));
        QCOMPARE(store.itemWithId(u"demo-007"_s)->status, InboxStatus::dismissed);

        const CLICommandResult again = wait([&](auto done) { store.dismissItem(u"no-such-item"_s, done); });
        QCOMPARE(again.ok, false);
        QVERIFY(again.exitCode != 0);
        QVERIFY(!again.message().isEmpty());
    }

    void agentSettingsRoundTrip() {
        InboxStoreBridge store;
        const CLICommandResult saved = wait([&](auto done) {
            store.saveDraftSettings(
                {DraftSettingsMode::custom, u"https://llm.example/v1"_s, u"sk-test-0042"_s}, done);
        });
        QVERIFY2(saved.ok, qPrintable(saved.message()));
        QVERIFY(!saved.stdout.contains(u"sk-test-0042"_s));

        const CLICommandResult shown = wait([&](auto done) { store.loadDraftSettings(done); });
        QVERIFY2(shown.ok, qPrintable(shown.message()));
        const std::optional<DraftSettingsSnapshot> snapshot = DraftSettingsSnapshot::fromOutput(shown.stdout);
        QVERIFY(snapshot);
        QCOMPARE(snapshot->mode, DraftSettingsMode::custom);
        QCOMPARE(snapshot->baseUrl.value_or(QString()), u"https://llm.example/v1"_s);
        QCOMPARE(snapshot->hasApiKey, true);
        QVERIFY(!shown.stdout.contains(u"sk-test-0042"_s));

        const CLICommandResult refused = wait([&](auto done) {
            store.saveDraftSettings({DraftSettingsMode::existing, {}, {}}, done);
        });
        QCOMPARE(refused.ok, false);
        QCOMPARE(refused.message(), u"“沿用旧配置”只能读取，不能保存"_s);
    }

    void dispatchNeedingALogin() {
        ScopedEnv exit("BURROWLY_DEMO_DISPATCH_EXIT", "78");
        InboxStoreBridge store;
        store.refresh();
        const CLICommandResult r =
            wait([&](auto done) { store.dispatchItem(u"demo-006"_s, std::nullopt, done); });
        QCOMPARE(r.ok, false);
        QCOMPARE(r.exitCode, 78);
        QCOMPARE(r.message(), u"claude /login"_s);
        QVERIFY(store.dispatchingIds().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestStandInDaemon)
#include "tst_standindaemon.moc"
