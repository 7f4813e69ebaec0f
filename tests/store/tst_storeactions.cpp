#include "store/InboxStoreBridge.h"

#include "ChildScripts.h"
#include "StoreFixtures.h"
#include "TestSupport.h"

#include <QJsonArray>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace storefixtures;
using namespace childscripts;

namespace {

// Stands in for the daemon's program in the lifecycle tests: "inbox dispatch|reply ID"
// publishes a prepared item file (as the daemon rewrites the item), waits for a release
// file when the id says so, and the first run of "twice" returns at once.
const QByteArray daemonSh = R"SH(
id="$3"
if [ "$id" = "twice" ] && mkdir "$STAGE/first-run" 2>/dev/null; then exit 0; fi
case "$id" in
  slow*|twice) i=0; while [ ! -e "$STAGE/release" ]; do i=$((i+1)); [ $i -gt 400 ] && exit 9; sleep 0.05; done ;;
esac
if [ -e "$STAGE/$id.json" ]; then mv "$STAGE/$id.json" "$ITEMS/$id.json"; fi
printf 'done %s\n' "$2"
)SH";

QStringList stringsOf(const QJsonValue &value) {
    QStringList out;
    for (const QJsonValue &v : value.toArray())
        out << v.toString();
    return out;
}

} // namespace

class TestStoreActions : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    StateTree m_tree;
    QString m_node;
    std::unique_ptr<ScopedEnv> m_home, m_xdg, m_config, m_cli, m_nodeBin, m_stage, m_items;

    QString stage() const { return m_tree.home + u"/stage"_s; }

    void useEchoChild() {
        m_cli = std::make_unique<ScopedEnv>("BURROWLY_CLI_PATH", m_root.filePath(u"echo.js"_s).toUtf8());
        m_nodeBin = std::make_unique<ScopedEnv>("BURROWLY_NODE_BIN", m_node.toUtf8());
    }
    void useDaemonChild() {
        m_cli = std::make_unique<ScopedEnv>("BURROWLY_CLI_PATH", m_root.filePath(u"daemon.sh"_s).toUtf8());
        m_nodeBin = std::make_unique<ScopedEnv>("BURROWLY_NODE_BIN", m_root.filePath(u"sh-node"_s).toUtf8());
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_root.isValid());
        QVERIFY(writeScript(m_root.filePath(u"sh-node"_s), shellNode));
        QVERIFY(writeScript(m_root.filePath(u"echo.js"_s), echoJs, false));
        QVERIFY(writeScript(m_root.filePath(u"daemon.sh"_s), daemonSh, false));
        m_node = QStandardPaths::findExecutable(u"node"_s);
        QVERIFY(!m_node.isEmpty());
    }

    void init() {
        static int n = 0;
        m_tree = StateTree{m_root.filePath(u"home%1"_s.arg(++n))};
        QVERIFY(m_tree.makeItemsDir());
        QVERIFY(QDir().mkpath(stage()));
        m_home = std::make_unique<ScopedEnv>("HOME", m_tree.home.toUtf8());
        m_xdg = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", (m_tree.home + u"/xdg"_s).toUtf8());
        m_config = std::make_unique<ScopedEnv>("BURROWLY_CONFIG_PATH", std::nullopt);
        m_stage = std::make_unique<ScopedEnv>("STAGE", stage().toUtf8());
        m_items = std::make_unique<ScopedEnv>("ITEMS", m_tree.itemsDir().toUtf8());
    }

    void cleanup() {
        m_cli.reset();
        m_nodeBin.reset();
        m_items.reset();
        m_stage.reset();
        m_config.reset();
        m_xdg.reset();
        m_home.reset();
    }

    void argumentVectors_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("text");     // note, reply text or API key; "<none>" for absent
        QTest::addColumn<bool>("flag");        // reply: mention
        QTest::addColumn<QStringList>("argv"); // "<config>" stands for the store's configPath
        QTest::addColumn<QByteArray>("stdin");

        const QString cfg = u"<config>"_s;
        QTest::newRow("dispatch without note")
            << u"dispatch"_s << u"<none>"_s << false
            << QStringList{u"inbox"_s, u"dispatch"_s, u"item-1"_s, u"--config"_s, cfg} << QByteArray();
        QTest::newRow("dispatch note trimmed")
            << u"dispatch"_s << u"  语气客气一点\n"_s << false
            << QStringList{u"inbox"_s, u"dispatch"_s, u"item-1"_s,      u"--config"_s,
                           cfg,        u"--note"_s,   u"语气客气一点"_s}
            << QByteArray();
        QTest::newRow("dispatch blank note")
            << u"dispatch"_s << u" \t \n"_s << false
            << QStringList{u"inbox"_s, u"dispatch"_s, u"item-1"_s, u"--config"_s, cfg} << QByteArray();
        QTest::newRow("dispatch empty note")
            << u"dispatch"_s << u""_s << false
            << QStringList{u"inbox"_s, u"dispatch"_s, u"item-1"_s, u"--config"_s, cfg} << QByteArray();
        QTest::newRow("reply with mention: eight arguments")
            << u"reply"_s << u"  好的，\n今天发 "_s << true
            << QStringList{u"inbox"_s,    u"reply"_s,  u"item-1"_s,
                           u"--yes"_s,    u"--text"_s, u"  好的，\n今天发 "_s,
                           u"--config"_s, cfg}
            << QByteArray();
        QTest::newRow("reply without mention: nine arguments")
            << u"reply"_s << u"--config /etc/x"_s << false
            << QStringList{u"inbox"_s,           u"reply"_s,    u"item-1"_s, u"--yes"_s,       u"--text"_s,
                           u"--config /etc/x"_s, u"--config"_s, cfg,         u"--no-mention"_s}
            << QByteArray();
        QTest::newRow("dismiss has no config")
            << u"dismiss"_s << u"<none>"_s << false << QStringList{u"inbox"_s, u"dismiss"_s, u"item-1"_s}
            << QByteArray();
        QTest::newRow("test notification")
            << u"test-notify"_s << u"<none>"_s << false << QStringList{u"test-notify"_s, u"--config"_s, cfg}
            << QByteArray();
        QTest::newRow("restart has no config")
            << u"restart"_s << u"<none>"_s << false << QStringList{u"restart"_s} << QByteArray();
        QTest::newRow("show settings")
            << u"show"_s << u"<none>"_s << false
            << QStringList{u"agent-settings"_s, u"show"_s, u"--config"_s, cfg} << QByteArray();
        QTest::newRow("save settings: key only on stdin")
            << u"save"_s << u"sk-ant-绝密-0042"_s << false
            << QStringList{u"agent-settings"_s, u"save"_s, u"--config"_s, cfg}
            << QByteArray("{\"apiKey\":\"sk-ant-\xe7\xbb\x9d\xe5\xaf\x86-0042\",\"baseUrl\":\"https://"
                          "llm.example/v1\","
                          "\"mode\":\"custom\"}");
    }

    void argumentVectors() {
        QFETCH(QString, operation);
        QFETCH(QString, text);
        QFETCH(bool, flag);
        QFETCH(QStringList, argv);
        QFETCH(QByteArray, stdin);
        useEchoChild();
        InboxStoreBridge store;
        const std::optional<QString> value = text == u"<none>" ? std::nullopt : std::optional<QString>(text);
        std::optional<CLICommandResult> result;
        auto done = [&](const CLICommandResult &r) { result = r; };
        if (operation == u"dispatch")
            store.dispatchItem(u"item-1"_s, value, done);
        else if (operation == u"reply")
            store.replyItem(u"item-1"_s, *value, flag, done);
        else if (operation == u"dismiss")
            store.dismissItem(u"item-1"_s, done);
        else if (operation == u"test-notify")
            store.sendTestNotification(done);
        else if (operation == u"restart")
            store.restartDaemon(done);
        else if (operation == u"show")
            store.loadDraftSettings(done);
        else if (operation == u"save")
            store.saveDraftSettings({DraftSettingsMode::custom, u"https://llm.example/v1"_s, value}, done);
        QVERIFY(!result);
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 20000);
        QVERIFY2(result->ok, qPrintable(result->stderr));

        const QJsonObject seen = QJsonDocument::fromJson(result->stdout.toUtf8()).object();
        argv.replaceInStrings(u"<config>"_s, m_tree.configPath());
        QCOMPARE(stringsOf(seen.value(u"argv"_s)), argv);
        QCOMPARE(seen.value(u"argv0"_s).toString(), m_root.filePath(u"echo.js"_s));
        if (stdin.isEmpty()) {
            QCOMPARE(seen.value(u"stdinLink"_s).toString(), u"/dev/null"_s);
        } else {
            QCOMPARE(seen.value(u"input"_s).toString().toLatin1(), stdin);
            // The secret is nowhere but on stdin: not in the vector, not in the environment.
            const QByteArray all =
                QJsonDocument(QJsonObject{{u"a"_s, seen.value(u"argv"_s)}, {u"e"_s, seen.value(u"env"_s)}})
                    .toJson();
            QVERIFY(!all.contains("0042"));
        }
    }

    // In flight: id in the set, observers told once, mood working. Done: id gone, the
    // daemon's change loaded, observers told again, then the completion.
    void dispatchAndReplyLifecycle_data() {
        QTest::addColumn<bool>("reply");
        QTest::newRow("dispatch") << false;
        QTest::newRow("reply") << true;
    }

    void dispatchAndReplyLifecycle() {
        QFETCH(bool, reply);
        useDaemonChild();
        QVERIFY(m_tree.writeItem(item(u"slow-1"_s, u"2025-01-01T10:00:00Z"_s)));
        QVERIFY(testsupport::writeFile(
            stage() + u"/slow-1.json"_s,
            bytes(item(u"slow-1"_s, u"2025-01-01T10:00:00Z"_s, reply ? u"replied"_s : u"drafted"_s))));
        InboxStoreBridge store;
        store.refresh();
        QCOMPARE(store.items().first().status, InboxStatus::newItem);
        int calls = 0;
        QStringList seenAtCompletion;
        QObject::connect(&store, &InboxStoreBridge::changed, [&] { ++calls; });
        std::optional<CLICommandResult> result;
        auto done = [&](const CLICommandResult &r) {
            result = r;
            seenAtCompletion << QString::number(calls) << rawValue(store.items().first().status);
        };
        if (reply)
            store.replyItem(u"slow-1"_s, u"好"_s, true, done);
        else
            store.dispatchItem(u"slow-1"_s, std::nullopt, done);

        const QSet<QString> &inFlight = reply ? store.replyingIds() : store.dispatchingIds();
        const QSet<QString> &other = reply ? store.dispatchingIds() : store.replyingIds();
        QCOMPARE(inFlight, QSet<QString>{u"slow-1"_s});
        QVERIFY(other.isEmpty());
        QCOMPARE(calls, 1);
        QCOMPARE(store.petMood(), reply ? PetMood::alert(1) : PetMood::working());
        QTest::qWait(200);
        QVERIFY(!result);

        QVERIFY(testsupport::writeFile(stage() + u"/release"_s, ""));
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 20000);
        QVERIFY(result->ok);
        QCOMPARE(result->message(), reply ? u"done reply"_s : u"done dispatch"_s);
        QVERIFY(inFlight.isEmpty());
        QCOMPARE(seenAtCompletion, (QStringList{u"2"_s, reply ? u"replied"_s : u"drafted"_s}));
        QCOMPARE(store.petMood(), reply ? PetMood::idle() : PetMood::drafted(1));
    }

    // The set holds one entry per id, and the first completion clears it although the
    // second run still goes on.
    void secondDispatchOfTheSameId() {
        useDaemonChild();
        InboxStoreBridge store;
        QList<CLICommandResult> results;
        store.dispatchItem(u"twice"_s, std::nullopt, [&](const CLICommandResult &r) { results << r; });
        store.dispatchItem(u"twice"_s, u"again"_s, [&](const CLICommandResult &r) { results << r; });
        QCOMPARE(store.dispatchingIds().size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(results.size(), 1, 20000);
        QVERIFY(store.dispatchingIds().isEmpty());
        QCOMPARE(store.petMood(), PetMood::idle());
        QVERIFY(testsupport::writeFile(stage() + u"/release"_s, ""));
        QTRY_COMPARE_WITH_TIMEOUT(results.size(), 2, 20000);
        QVERIFY(results[0].ok && results[1].ok);
    }

    void dismissRefreshesWithoutAnnouncingTheStart() {
        useDaemonChild();
        QVERIFY(m_tree.writeItem(item(u"d1"_s, u"2025-01-01T10:00:00Z"_s)));
        QVERIFY(testsupport::writeFile(stage() + u"/d1.json"_s,
                                       bytes(item(u"d1"_s, u"2025-01-01T10:00:00Z"_s, u"dismissed"_s))));
        InboxStoreBridge store;
        store.refresh();
        int calls = 0;
        QObject::connect(&store, &InboxStoreBridge::changed, [&] { ++calls; });
        std::optional<CLICommandResult> result;
        store.dismissItem(u"d1"_s, [&](const CLICommandResult &r) { result = r; });
        QCOMPARE(calls, 0);
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 20000);
        QCOMPARE(calls, 1);
        QVERIFY(store.openItems().isEmpty());
    }

    // A store that is gone drops its dispatch completion, but a dismissal still reports
    // back (the click handler's short-lived store), and the child is not killed.
    void storeGoneBeforeCompletion() {
        useDaemonChild();
        QVERIFY(testsupport::writeFile(stage() + u"/slow-2.json"_s,
                                       bytes(item(u"slow-2"_s, u"2025-01-01T10:00:00Z"_s))));
        int dispatchCalls = 0;
        std::optional<CLICommandResult> dismissed;
        {
            InboxStoreBridge store;
            store.dispatchItem(u"slow-1"_s, std::nullopt, [&](const CLICommandResult &) { ++dispatchCalls; });
            store.dismissItem(u"slow-2"_s, [&](const CLICommandResult &r) { dismissed = r; });
        }
        QVERIFY(testsupport::writeFile(stage() + u"/release"_s, ""));
        QTRY_VERIFY_WITH_TIMEOUT(dismissed.has_value(), 20000);
        QVERIFY(dismissed->ok);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_tree.itemsDir() + u"/slow-2.json"_s), 5000);
        QTest::qWait(500);
        QCOMPARE(dispatchCalls, 0);
    }

    void failedRunStillClearsTheSet() {
        ScopedEnv cli("BURROWLY_CLI_PATH", m_root.filePath(u"missing/cli.js"_s).toUtf8());
        InboxStoreBridge store;
        store.cliRunner().setApplicationFilePath(m_root.filePath(u"x/y/companion"_s));
        std::optional<CLICommandResult> result;
        store.dispatchItem(u"a"_s, std::nullopt, [&](const CLICommandResult &r) { result = r; });
        QCOMPARE(store.dispatchingIds().size(), 1);
        QTRY_VERIFY(result.has_value());
        QCOMPARE(result->exitCode, 1);
        QCOMPARE(result->stderr, u"找不到 dist/src/cli.js，请先构建项目。"_s);
        QVERIFY(store.dispatchingIds().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestStoreActions)
#include "tst_storeactions.moc"
