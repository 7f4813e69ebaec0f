/*
 * Tests InboxStoreBridge and Preferences against real files in a temporary home. The usual path is
 * to write item, status or config files, build a store, call refresh() and compare what it now
 * reports, counting the changed signal where notification matters. init() gives each test row its
 * own home and points the environment at it; this must come before a store is built, because the
 * store settles its paths on construction. Actions that would open something on the desktop go to
 * a recording workspace, whose list of calls is compared instead.
 */
#include "store/InboxStoreBridge.h"
#include "store/Preferences.h"

#include "RecordingWorkspace.h"
#include "StoreFixtures.h"
#include "TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;
using namespace storefixtures;

namespace {

// "name=kind[|id[|createdAt[|status]]]" where kind is item, v2, bad, text or dir.
void writeEntry(const StateTree &tree, const QString &entry) {
    // "r.json=item|r|2025-01-02T10:00:00Z|replied" splits into the file name r.json and the fields
    // item, r, the time and replied. The name and the id are independent, so a test can give them
    // different orders.
    const QString name = entry.section(u'=', 0, 0);
    const QStringList fields = entry.section(u'=', 1).split(u'|');
    const QString path = tree.itemsDir() + u'/' + name;
    const QString kind = fields.value(0);
    if (kind == u"dir") {
        QDir().mkpath(path);
        return;
    }
    if (kind == u"bad") {
        // JSON cut off after the comma: it begins like a valid item but cannot be parsed.
        testsupport::writeFile(path, "{\"schemaVersion\":1,");
        return;
    }
    if (kind == u"text") {
        testsupport::writeFile(path, "just words");
        return;
    }
    // value() gives an empty string for a field that is left out, except the status, which falls
    // back to "new".
    QJsonObject object = item(fields.value(1), fields.value(2), fields.value(3, u"new"_s));
    // Apart from this number the object is an ordinary item, so if it is skipped, the version is
    // the reason.
    if (kind == u"v2")
        object.insert(u"schemaVersion"_s, 2);
    testsupport::writeFile(path, bytes(object));
}

// Keeps the order of the list, so comparing its result checks sorting as well as membership.
QStringList idsOf(const QList<InboxItem> &items) {
    QStringList ids;
    for (const InboxItem &i : items)
        ids << i.id;
    return ids;
}

} // namespace

// QtTest uses one object for all tests, so per-test state has to be set in init() and dropped in
// cleanup(). Only m_root lasts for the whole run.
class TestInboxStore : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    StateTree m_tree;
    // Held by pointer because the guards must begin and end with each test, not with this object.
    std::unique_ptr<ScopedEnv> m_home;
    std::unique_ptr<ScopedEnv> m_xdg;
    std::unique_ptr<ScopedEnv> m_config;

private Q_SLOTS:
    // Called before every data row. The home is named after function and row, so loader's "newest
    // first" gets "loader-newest_first" and no row sees another's files. A tag may contain
    // slashes, as the one about /dev/zero does; mkpath() then simply creates the nested
    // directories.
    void init() {
        QVERIFY(m_root.isValid());
        const QString home =
            m_root.filePath(QString::fromLatin1(QTest::currentTestFunction()) + u"-"_s +
                            QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_'));
        QVERIFY(QDir().mkpath(home));
        m_tree = StateTree{home};
        m_home = std::make_unique<ScopedEnv>("HOME", home.toUtf8());
        m_xdg = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", (home + u"/xdg"_s).toUtf8());
        // Takes the variable out of the environment, so a config path set on the machine cannot
        // lead the store away from the temporary home.
        m_config = std::make_unique<ScopedEnv>("BURROWLY_CONFIG_PATH", std::nullopt);
    }

    // The guards go here and not through reassignment in init(): make_unique would build the new
    // guard before the old one is destroyed, and the two would overlap on the same variable.
    void cleanup() {
        m_config.reset();
        m_xdg.reset();
        m_home.reset();
    }

    void constructionResolvesPathsAndReadsNothing() {
        // There is an item to find, so the empty list below shows that the constructor left the
        // disk alone. An empty directory would prove nothing.
        QVERIFY(m_tree.writeItem(item(u"a"_s, u"2025-01-31T08:00:00Z"_s)));
        const QDateTime before = QDateTime::currentDateTime();
        InboxStoreBridge store;
        QCOMPARE(store.homeDir(), m_tree.home);
        QCOMPARE(store.stateDir(), m_tree.stateDir());
        QCOMPARE(store.inboxItemsDir(), m_tree.itemsDir());
        QCOMPARE(store.statusPath(), m_tree.statusPath());
        QCOMPARE(store.logDir(), m_tree.logDir());
        QCOMPARE(store.configPath(), m_tree.configPath());
        QVERIFY(store.items().isEmpty());
        QVERIFY(!store.health());
        QVERIFY(store.lastUpdatedAt() >= before);
        QCOMPARE(store.preferencesFilePath(), m_tree.home + u"/xdg/burrowly-channel/companion.conf"_s);
    }

    void loader_data() {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("newest first")
            << QStringList{u"a.json=item|a|2025-01-01T10:00:00Z"_s, u"b.json=item|b|2025-03-01T10:00:00Z"_s,
                           u"c.json=item|c|2025-02-01T10:00:00Z"_s}
            << QStringList{u"b"_s, u"c"_s, u"a"_s};
        // Ids break the tie in descending order, and a longer id comes before its own prefix: abd,
        // abc, ab. The file names run in another order, so sorting by name would fail.
        QTest::newRow("same createdAt: greater id first")
            << QStringList{u"1.json=item|abc|2025-01-01T10:00:00Z"_s,
                           u"2.json=item|abd|2025-01-01T10:00:00Z"_s,
                           u"3.json=item|ab|2025-01-01T10:00:00Z"_s}
            << QStringList{u"abd"_s, u"abc"_s, u"ab"_s};
        // Only names ending in exactly ".json" count. The match is case-sensitive, which rules out
        // a.JSON, and a.json.tmp does not end in it.
        QTest::newRow("other names ignored") << QStringList{u"a.json.tmp=item|tmp|2025-01-01T10:00:00Z"_s,
                                                            u"a.JSON=item|upper|2025-01-01T10:00:00Z"_s,
                                                            u"readme.txt=item|txt|2025-01-01T10:00:00Z"_s,
                                                            u"ok.json=item|ok|2025-01-01T10:00:00Z"_s}
                                             << QStringList{u"ok"_s};
        // The version 2 item carries the latest date and would head the list if it were accepted.
        // folder.json has a matching name but is a directory.
        QTest::newRow("unreadable files skipped, others load")
            << QStringList{u"broken.json=bad"_s, u"words.json=text"_s,
                           u"v2.json=v2|future|2025-05-01T10:00:00Z"_s, u"folder.json=dir"_s,
                           u"good.json=item|good|2025-01-01T10:00:00Z"_s}
            << QStringList{u"good"_s};
        // QDir listings leave out dot files unless asked for them, so a loader has to include them
        // on purpose.
        QTest::newRow("hidden file still counts")
            << QStringList{u".x.json=item|hidden|2025-01-01T10:00:00Z"_s} << QStringList{u"hidden"_s};
        QTest::newRow("closed items are listed too")
            << QStringList{u"r.json=item|r|2025-01-02T10:00:00Z|replied"_s,
                           u"d.json=item|d|2025-01-01T10:00:00Z|dismissed"_s}
            << QStringList{u"r"_s, u"d"_s};
        // In UTF-16 the emoji starts with the unit D83D, which is less than FF5E, so plain QString
        // comparison would put it second. By code point 1F600 is greater than FF5E and comes
        // first.
        QTest::newRow("code point order beats UTF-16 order")
            << QStringList{u"p.json=item|\uFF5E|2025-01-01T10:00:00Z"_s,
                           u"q.json=item|\U0001F600|2025-01-01T10:00:00Z"_s}
            << QStringList{u"\U0001F600"_s, u"\uFF5E"_s};
        QTest::newRow("empty directory") << QStringList{} << QStringList{};
    }

    void loader() {
        QFETCH(QStringList, entries);
        QFETCH(QStringList, expected);
        // Made explicitly because the "empty directory" row writes no entry; without this line it
        // would test a missing directory instead.
        QVERIFY(m_tree.makeItemsDir());
        for (const QString &entry : entries)
            writeEntry(m_tree, entry);
        InboxStoreBridge store;
        store.refresh();
        QCOMPARE(idsOf(store.items()), expected);
    }

    void missingOrUnlistableItemsDirectory_data() {
        QTest::addColumn<QString>("shape");
        QTest::newRow("missing") << u"missing"_s;
        QTest::newRow("a file, not a directory") << u"file"_s;
    }

    void missingOrUnlistableItemsDirectory() {
        QFETCH(QString, shape);
        // Puts a plain file where the directory belongs, so listing fails although the path
        // exists. Status and config must still load in both rows.
        if (shape == u"file")
            QVERIFY(testsupport::writeFile(m_tree.itemsDir(), "x"));
        QVERIFY(testsupport::writeFile(m_tree.statusPath(), bytes(status(0, u"2025-01-31T09:00:00Z"_s))));
        QVERIFY(testsupport::writeFile(m_tree.configPath(), "{\"webAppUrl\":\"https://w.example\"}"));
        InboxStoreBridge store;
        const QDateTime constructed = store.lastUpdatedAt();
        // The strict comparison of timestamps below needs the clock to move on by at least a
        // millisecond.
        QTest::qWait(5);
        int calls = 0;
        QObject::connect(&store, &InboxStoreBridge::changed, [&] { ++calls; });
        store.refresh();
        QVERIFY(store.items().isEmpty());
        QVERIFY(store.health());
        QCOMPARE(store.webAppUrl(), u"https://w.example"_s);
        QVERIFY(store.lastUpdatedAt() > constructed);
        // Health and config both went from absent to present, yet one refresh sends one signal.
        QCOMPARE(calls, 1);
    }

    void changeRule_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("notifies");

        QTest::newRow("nothing") << u"none"_s << false;
        QTest::newRow("item added") << u"add-item"_s << true;
        QTest::newRow("item rewritten with a new status") << u"item-status"_s << true;
        QTest::newRow("item file removed") << u"remove-item"_s << true;
        // Writes the same JSON object in compact form. What is compared is the parsed content and
        // not the bytes, so there is nothing to report.
        QTest::newRow("item rewritten byte-for-byte differently, same content")
            << u"item-reformat"_s << false;
        QTest::newRow("status rewritten with a new updatedAt") << u"status-updated"_s << true;
        QTest::newRow("status removed") << u"status-removed"_s << true;
        QTest::newRow("status briefly unreadable") << u"status-garbage"_s << true;
        // Neither blocks the refresh nor costs more memory than the cap.
        QTest::newRow("status replaced by a FIFO") << u"status-fifo"_s << true;
        // A valid status followed by as many spaces as the size cap. Trailing spaces are legal
        // JSON, so only the size can make this file unreadable.
        QTest::newRow("status grown past 16 MiB") << u"status-oversize"_s << true;
        // Reading /dev/zero never reaches an end, so this row would hang or use up memory if the
        // loader had no limit.
        QTest::newRow("config replaced by a link to /dev/zero") << u"config-zero"_s << true;
        // The list of spaces differs but the address does not; for the config, the address alone
        // decides whether to notify.
        QTest::newRow("spaces added, same webAppUrl") << u"config-spaces"_s << false;
        QTest::newRow("webAppUrl changed") << u"config-url"_s << true;
        QTest::newRow("webAppUrl emptied") << u"config-url-empty"_s << true;
        // The new file has no webAppUrl, and its space has no name. Either way the address known
        // before is gone, and that counts as a change.
        QTest::newRow("config unreadable while it named an address") << u"config-garbage"_s << true;
    }

    void changeRule() {
        QFETCH(QString, change);
        QFETCH(bool, notifies);
        QVERIFY(m_tree.writeItem(item(u"one"_s, u"2025-01-01T10:00:00Z"_s)));
        QVERIFY(testsupport::writeFile(m_tree.statusPath(), bytes(status(0, u"2025-01-31T09:00:00Z"_s))));
        QVERIFY(testsupport::writeFile(m_tree.configPath(),
                                       "{\"webAppUrl\":\"https://w.example\",\"spaces\":[]}"));

        InboxStoreBridge store;
        // Loads the baseline. The counter is connected only afterwards, so this notification is
        // not counted and calls starts from zero for the change under test.
        store.refresh();
        QCOMPARE(store.items().size(), 1);
        int calls = 0;
        QObject::connect(&store, &InboxStoreBridge::changed, [&] { ++calls; });

        // "none" matches no branch and leaves the files as they are.
        if (change == u"add-item")
            QVERIFY(m_tree.writeItem(item(u"two"_s, u"2025-01-02T10:00:00Z"_s)));
        else if (change == u"item-status")
            QVERIFY(m_tree.writeItem(item(u"one"_s, u"2025-01-01T10:00:00Z"_s, u"drafted"_s)));
        else if (change == u"remove-item")
            QVERIFY(QFile::remove(m_tree.itemsDir() + u"/one.json"_s));
        else if (change == u"item-reformat")
            QVERIFY(testsupport::writeFile(
                m_tree.itemsDir() + u"/one.json"_s,
                QJsonDocument(item(u"one"_s, u"2025-01-01T10:00:00Z"_s)).toJson(QJsonDocument::Compact)));
        else if (change == u"status-updated")
            QVERIFY(testsupport::writeFile(m_tree.statusPath(), bytes(status(0, u"2025-01-31T09:00:05Z"_s))));
        else if (change == u"status-removed")
            QVERIFY(QFile::remove(m_tree.statusPath()));
        else if (change == u"status-garbage")
            QVERIFY(testsupport::writeFile(m_tree.statusPath(), "{\"pid\":"));
        else if (change == u"status-fifo")
            QVERIFY(QFile::remove(m_tree.statusPath()) &&
                    ::mkfifo(QFile::encodeName(m_tree.statusPath()).constData(), 0600) == 0);
        else if (change == u"status-oversize")
            QVERIFY(testsupport::writeFile(m_tree.statusPath(),
                                           bytes(status(0, u"2025-01-31T09:00:00Z"_s)) +
                                               QByteArray(InboxItemLoader::maxFileBytes, ' ')));
        else if (change == u"config-zero")
            QVERIFY(QFile::remove(m_tree.configPath()) && QFile::link(u"/dev/zero"_s, m_tree.configPath()));
        else if (change == u"config-spaces")
            QVERIFY(testsupport::writeFile(m_tree.configPath(),
                                           "{\"webAppUrl\":\"https://w.example\",\"spaces\":"
                                           "[{\"id\":\"s1\",\"name\":\"产品组\"}]}"));
        else if (change == u"config-url")
            QVERIFY(testsupport::writeFile(m_tree.configPath(), "{\"webAppUrl\":\"https://other.example\"}"));
        else if (change == u"config-url-empty")
            QVERIFY(testsupport::writeFile(m_tree.configPath(), "{\"webAppUrl\":\"\"}"));
        else if (change == u"config-garbage")
            QVERIFY(testsupport::writeFile(m_tree.configPath(), "{\"spaces\":[{\"id\":\"s1\"}]}"));

        const QDateTime before = store.lastUpdatedAt();
        QTest::qWait(5);
        store.refresh(InboxStoreBridge::Notify::onlyIfChanged);
        QCOMPARE(calls, notifies ? 1 : 0);
        // Of the status rows only the rewritten one leaves a readable file. In the others health
        // must become empty; keeping the previous value would hide that the status is gone.
        if (change.startsWith(u"status-"))
            QCOMPARE(store.health().has_value(), change == u"status-updated");
        if (change == u"config-zero")
            QVERIFY(!store.config());
        // The time moves even when nothing was reported: it records the last refresh, not the last
        // change.
        QVERIFY(store.lastUpdatedAt() > before);

        // Without the flag every refresh notifies, changed or not.
        store.refresh();
        QCOMPARE(calls, notifies ? 2 : 1);
    }

    void absentConfigAndAbsentAddressAreTheSame() {
        // The file is readable but names no address. Deleting it later makes config() empty while
        // the address stays absent, and since the address is what counts, no signal is due.
        QVERIFY(testsupport::writeFile(m_tree.configPath(), "{\"webAppUrl\":null}"));
        InboxStoreBridge store;
        store.refresh();
        QVERIFY(store.config());
        int calls = 0;
        QObject::connect(&store, &InboxStoreBridge::changed, [&] { ++calls; });
        QVERIFY(QFile::remove(m_tree.configPath()));
        store.refresh(InboxStoreBridge::Notify::onlyIfChanged);
        QVERIFY(!store.config());
        QCOMPARE(calls, 0);
    }

    void itemWithId_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("expected"); // "<none>" for absent
        // Listed order: abc123 (newest), abc, xyz
        QTest::newRow("prefix") << u"abc1"_s << u"abc123"_s;
        // The list is walked from the newest item and the first id that starts with the query
        // wins. "abc" therefore finds abc123, although an item with exactly that id comes later.
        QTest::newRow("earlier prefix match beats later exact match") << u"abc"_s << u"abc123"_s;
        QTest::newRow("exact") << u"xyz"_s << u"xyz"_s;
        // Every id starts with the empty string, so the first listed item matches.
        QTest::newRow("empty text gives the first item") << u""_s << u"abc123"_s;
        QTest::newRow("no match") << u"abd"_s << u"<none>"_s;
        QTest::newRow("longer than any id") << u"xyz0"_s << u"<none>"_s;
        QTest::newRow("case matters") << u"ABC"_s << u"<none>"_s;
    }

    void itemWithId() {
        QFETCH(QString, query);
        QFETCH(QString, expected);
        QVERIFY(m_tree.writeItem(item(u"abc123"_s, u"2025-03-01T10:00:00Z"_s)));
        QVERIFY(m_tree.writeItem(item(u"abc"_s, u"2025-02-01T10:00:00Z"_s)));
        QVERIFY(m_tree.writeItem(item(u"xyz"_s, u"2025-01-01T10:00:00Z"_s)));
        InboxStoreBridge store;
        store.refresh();
        const std::optional<InboxItem> found = store.itemWithId(query);
        QCOMPARE(found ? found->id : u"<none>"_s, expected);
    }

    void openItemsAndMood() {
        QVERIFY(m_tree.writeItem(item(u"n"_s, u"2025-01-04T10:00:00Z"_s, u"new"_s)));
        QVERIFY(m_tree.writeItem(item(u"d"_s, u"2025-01-03T10:00:00Z"_s, u"drafted"_s)));
        QVERIFY(m_tree.writeItem(item(u"r"_s, u"2025-01-02T10:00:00Z"_s, u"replied"_s)));
        QVERIFY(m_tree.writeItem(item(u"x"_s, u"2025-01-01T10:00:00Z"_s, u"dismissed"_s)));
        InboxStoreBridge store;
        store.refresh();
        QCOMPARE(idsOf(store.openItems()), (QStringList{u"n"_s, u"d"_s}));
        // One new item is enough for alert, and its count covers all open items: n and d make 2.
        // Once n is removed only the draft is left and the mood becomes drafted(1).
        QCOMPARE(store.petMood(), PetMood::alert(2));

        QVERIFY(QFile::remove(m_tree.itemsDir() + u"/n.json"_s));
        store.refresh();
        QCOMPARE(store.petMood(), PetMood::drafted(1));
    }

    // Liveness is probed at refresh and kept: a run whose process ends still counts until
    // the next refresh, and the views' display status and the mood follow the same answer.
    void livenessIsProbedOncePerRefresh() {
        // A real process supplies the pid for both the agent run and the daemon status, so ending
        // it later takes both down at once.
        QProcess child;
        child.start(u"sleep"_s, {u"30"_s});
        QVERIFY(child.waitForStarted());
        QJsonObject running = item(u"run"_s, u"2025-01-04T10:00:00Z"_s, u"dispatched"_s);
        running.insert(u"agent"_s, QJsonObject{{u"startedAt"_s, u"2025-01-04T10:00:01Z"_s},
                                               {u"pid"_s, qint64(child.processId())}});
        QVERIFY(m_tree.writeItem(running));
        QVERIFY(m_tree.writeItem(item(u"new"_s, u"2025-01-03T10:00:00Z"_s, u"new"_s)));
        QVERIFY(testsupport::writeFile(m_tree.statusPath(),
                                       bytes(status(child.processId(), u"2025-01-04T10:00:00Z"_s,
                                                    {{u"s1"_s, space(u"产品组"_s, true)}}))));

        InboxStoreBridge store;
        store.refresh();
        // Copies, so they stay usable after the second refresh() has replaced the store's list.
        // The later checks ask about this same old copy.
        const InboxItem run = *store.itemWithId(u"run"_s);
        const InboxItem fresh = *store.itemWithId(u"new"_s);
        QVERIFY(store.isAgentRunAlive(run));
        QVERIFY(store.isDispatching(run));
        QCOMPARE(store.displayStatus(run), InboxStatus::dispatched);
        QCOMPARE(store.displayStatus(fresh), InboxStatus::newItem);
        QVERIFY(store.isDaemonProcessAlive());
        QVERIFY(store.isAnySpaceConnected());
        QCOMPARE(store.petMood(), PetMood::working());

        child.kill();
        // Waiting also reaps the child. A killed process that has not been reaped still holds its
        // pid and could pass for alive in a probe.
        QVERIFY(child.waitForFinished());
        QVERIFY(store.isAgentRunAlive(run));
        QCOMPARE(store.petMood(), PetMood::working());

        store.refresh();
        QVERIFY(!store.isAgentRunAlive(run));
        QVERIFY(!store.isDispatching(run));
        QCOMPARE(store.displayStatus(run), InboxStatus::dispatched); // its stored status
        QVERIFY(!store.isDaemonProcessAlive());
        // The status file still lists the space as connected, but that says nothing once the
        // process that wrote it is gone.
        QVERIFY(!store.isAnySpaceConnected());
        QCOMPARE(store.petMood(), PetMood::alert(2)); // both items are still open
    }

    // The one rule for a window's stored place, as the inbox window and the pet read it.
    // Values go through the file as text, as a hand edit would leave them.
    void storedPosition_data() {
        QTest::addColumn<QVariant>("x");
        QTest::addColumn<QVariant>("y");
        QTest::addColumn<std::optional<QPointF>>("expected");
        const auto at = [](double x, double y) { return std::optional<QPointF>(QPointF(x, y)); };
        const std::optional<QPointF> none;
        QTest::newRow("numbers") << QVariant(120.5) << QVariant(-30.0) << at(120.5, -30);
        // Numbers stored as text are accepted, with spaces around them too: " 7.25 " reads as
        // 7.25.
        QTest::newRow("numbers as text") << QVariant(u"12"_s) << QVariant(u" 7.25 "_s) << at(12, 7.25);
        // The limit itself is still allowed, in both directions; the last row shows that one unit
        // more is refused.
        QTest::newRow("the farthest allowed")
            << QVariant(Preferences::maxCoordinate) << QVariant(-Preferences::maxCoordinate)
            << at(Preferences::maxCoordinate, -Preferences::maxCoordinate);
        // A position needs both coordinates. If one is missing or unusable, the other is ignored
        // as well.
        QTest::newRow("x alone") << QVariant(40.0) << QVariant() << none;
        QTest::newRow("y alone") << QVariant() << QVariant(40.0) << none;
        QTest::newRow("neither") << QVariant() << QVariant() << none;
        QTest::newRow("text") << QVariant(u"left"_s) << QVariant(40.0) << none;
        QTest::newRow("empty text") << QVariant(40.0) << QVariant(u""_s) << none;
        // Qt parses "nan" and "inf" as numbers, so a successful conversion does not yet mean a
        // usable coordinate.
        QTest::newRow("NaN") << QVariant(u"nan"_s) << QVariant(40.0) << none;
        QTest::newRow("infinity") << QVariant(40.0) << QVariant(u"inf"_s) << none;
        QTest::newRow("minus infinity") << QVariant(u"-inf"_s) << QVariant(40.0) << none;
        QTest::newRow("past any desktop") << QVariant(1e300) << QVariant(40.0) << none;
        QTest::newRow("just past the farthest")
            << QVariant(40.0) << QVariant(Preferences::maxCoordinate + 1) << none;
    }

    void storedPosition() {
        QFETCH(QVariant, x);
        QFETCH(QVariant, y);
        QFETCH(std::optional<QPointF>, expected);
        QTemporaryDir dir;
        const QString file = dir.filePath(u"prefs.conf"_s);
        {
            // QSettings writes its values out when destroyed, so the block must close before
            // Preferences opens the file.
            QSettings settings(file, QSettings::IniFormat);
            // An invalid QVariant means that the key is not written at all, which differs from the
            // "empty text" row, where it exists with an empty value.
            if (x.isValid())
                settings.setValue(u"w.x"_s, x.toString());
            if (y.isValid())
                settings.setValue(u"w.y"_s, y.toString());
        }
        const Preferences prefs(file);
        QCOMPARE(prefs.position(u"w.x"_s, u"w.y"_s), expected);
    }

    // Preferences in a file of the caller's choosing, read afresh each time.
    void preferencesInAGivenFile() {
        QTemporaryDir dir;
        const QString file = dir.filePath(u"prefs.conf"_s);
        InboxStoreBridge store(nullptr, file);
        // A second store on the same file; it sees the first one's setting below without a
        // refresh().
        InboxStoreBridge other(nullptr, file);
        QCOMPARE(store.preferencesFilePath(), file);
        int calls = 0;
        QObject::connect(&store, &InboxStoreBridge::changed, [&] { ++calls; });
        store.setShowDesktopPet(true);
        QCOMPARE(calls, 1);
        QVERIFY(other.showDesktopPet());
        QVERIFY(QFile::exists(file));
    }

    // Receivers connected or gone during a notification: a receiver connected while the
    // store notifies hears the next change, not the running one; a receiver that is
    // destroyed hears nothing more.
    void observers() {
        InboxStoreBridge store;
        QStringList calls;
        auto first = std::make_unique<QObject>();
        // The QObject is the connection's context, so resetting it later removes this receiver and
        // the lambda is not called again.
        QObject::connect(&store, &InboxStoreBridge::changed, first.get(), [&] { calls << u"a"_s; });
        QObject late;
        bool lateConnected = false;
        QObject::connect(&store, &InboxStoreBridge::changed, &store, [&] {
            calls << u"b"_s;
            // Connects the late receiver once only. Without the flag each notification would add
            // another copy and "late" would appear several times.
            if (!lateConnected) {
                lateConnected = true;
                QObject::connect(&store, &InboxStoreBridge::changed, &late, [&] { calls << u"late"_s; });
            }
        });
        store.refresh();
        QCOMPARE(calls, (QStringList{u"a"_s, u"b"_s}));

        calls.clear();
        first.reset();
        store.refresh();
        QCOMPARE(calls, (QStringList{u"b"_s, u"late"_s}));

        calls.clear();
        // Nothing on disk has changed since the last refresh, so both remaining receivers stay
        // silent.
        store.refresh(InboxStoreBridge::Notify::onlyIfChanged);
        QVERIFY(calls.isEmpty());
    }

    // A write that fails halfway (the disk is full) leaves the file as it was; the value
    // holds for this session and is saved with the next write that succeeds.
    void preferencesSurviveAFullDisk() {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"companion.conf"_s);
        {
            QSettings seed(path, QSettings::IniFormat);
            seed.setValue(InboxStoreBridge::showDesktopPetDefaultsKey, true);
            // Pushes the file well past the 1 KiB limit set below. A file with just the two flags
            // might fit, and the write would then succeed.
            seed.setValue(u"burrowly.padding"_s, QString(4096, u'p'));
        }
        const QByteArray before = testsupport::readFile(path);
        Preferences prefs(path);
        {
            // At most 1 KiB per file, and a short write instead of the signal.
            const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
            rlimit old{};
            QCOMPARE(::getrlimit(RLIMIT_FSIZE, &old), 0);
            // Copies the old limits and lowers only the soft one. The hard limit stays, so the
            // process may raise the soft limit again without privileges.
            rlimit small = old;
            small.rlim_cur = 1024;
            QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
            prefs.setValue(InboxStoreBridge::showDesktopPetDefaultsKey, false);
            ::setrlimit(RLIMIT_FSIZE, &old);
            ::signal(SIGXFSZ, oldHandler);
        }
        // Compared after the limit has been lifted, since it applies to the whole process and
        // could cut short the test's own output. The file must still hold the old bytes.
        QCOMPARE(testsupport::readFile(path), before);
        QCOMPARE(prefs.boolValue(InboxStoreBridge::showDesktopPetDefaultsKey), false);

        // Writes a different key, yet the false from the failed attempt has to reach the file
        // along with it, and the padding must survive.
        prefs.setValue(u"burrowly.petOriginX"_s, 12);
        const QSettings saved(path, QSettings::IniFormat);
        QCOMPARE(saved.value(InboxStoreBridge::showDesktopPetDefaultsKey).toBool(), false);
        QCOMPARE(saved.value(u"burrowly.petOriginX"_s).toInt(), 12);
        QCOMPARE(saved.value(u"burrowly.padding"_s).toString(), QString(4096, u'p'));
        // Nothing left behind beside the file.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"companion.conf"_s});
    }

    // Readers re-read the file only when its size or its modification time moved: each
    // write dates the file after the one it replaces, even one dated in the future, so a
    // same-size value written within one tick of the clock is still seen.
    void preferencesEachWriteIsDatedAfterThePrevious() {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"companion.conf"_s);
        Preferences prefs(path);
        prefs.setValue(u"burrowly.petOriginX"_s, 100);
        // An hour in the future, so stamping the next write with the current time would make the
        // file look older than before.
        const QDateTime ahead = QDateTime::currentDateTimeUtc().addSecs(3600);
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(ahead, QFileDevice::FileModificationTime));
        }
        // Reads once with the new date in place, so the reader has now seen the future time and
        // the next write must be dated later still.
        QCOMPARE(prefs.value(u"burrowly.petOriginX"_s).toInt(), 100);
        const qint64 size = QFileInfo(path).size();

        // 100 and 101 have the same number of digits, so the size cannot give the change away and
        // only the modification time is left to show it.
        prefs.setValue(u"burrowly.petOriginX"_s, 101);
        QCOMPARE(QFileInfo(path).size(), size);
        QVERIFY(QFileInfo(path).lastModified().toUTC() > ahead);
        QCOMPARE(prefs.value(u"burrowly.petOriginX"_s).toInt(), 101);
    }

    void preferences() {
        InboxStoreBridge store;
        int calls = 0;
        QObject::connect(&store, &InboxStoreBridge::changed, [&] { ++calls; });
        QCOMPARE(store.showDesktopPet(), false);
        QCOMPARE(store.showDockIcon(), false);

        store.setShowDockIcon(true);
        QCOMPARE(calls, 1);
        QCOMPARE(store.showDockIcon(), true);
        QCOMPARE(store.showDesktopPet(), false);
        // Setting the value it already has notifies again: the setters do not compare. Likewise
        // the false set next equals the default but is still sent and stored.
        store.setShowDockIcon(true);
        QCOMPARE(calls, 2);
        store.setShowDesktopPet(false);
        QCOMPARE(calls, 3);

        const QString file = m_tree.home + u"/xdg/burrowly-channel/companion.conf"_s;
        QVERIFY(QFile::exists(file));
        // Reads the file with plain QSettings, apart from the store, so key names and format are
        // checked and not just a round trip through the same code.
        const QSettings written(file, QSettings::IniFormat);
        QCOMPARE(written.value(u"burrowly.showDockIcon"_s).toBool(), true);
        QCOMPARE(written.value(u"burrowly.showDesktopPet"_s).toBool(), false);

        // Another instance (a control request's target, say) reads what this one wrote.
        InboxStoreBridge other;
        QCOMPARE(other.showDockIcon(), true);
        other.setShowDockIcon(false);
        // The first store picks up the other's write without a refresh(), so preferences are not
        // tied to the refresh cycle.
        QCOMPARE(store.showDockIcon(), false);
    }

    void preferencesDefaultToDotConfig() {
        // Lifts the XDG_CONFIG_HOME value from init() for this test, which leaves .config under
        // the home as the place to use.
        ScopedEnv noXdg("XDG_CONFIG_HOME", std::nullopt);
        InboxStoreBridge store;
        QCOMPARE(store.preferencesFilePath(), m_tree.home + u"/.config/burrowly-channel/companion.conf"_s);
        store.setShowDesktopPet(true);
        QVERIFY(QFile::exists(m_tree.home + u"/.config/burrowly-channel/companion.conf"_s));
    }

    void webAppUrl_data() {
        QTest::addColumn<QByteArray>("config"); // empty: no file
        QTest::addColumn<QString>("expected");
        const QString fallback = InboxStoreBridge::defaultWebAppUrl;
        QTest::newRow("no file") << QByteArray() << fallback;
        QTest::newRow("named") << QByteArray("{\"webAppUrl\":\"https://team.example/app\"}")
                               << u"https://team.example/app"_s;
        QTest::newRow("empty") << QByteArray("{\"webAppUrl\":\"\"}") << fallback;
        QTest::newRow("null") << QByteArray("{\"webAppUrl\":null}") << fallback;
        // The address is fine but the space has no id. One bad space makes the whole config
        // unreadable, so the default is used and not the address.
        QTest::newRow("unreadable because of a bad space")
            << QByteArray("{\"webAppUrl\":\"https://team.example\",\"spaces\":[{\"name\":\"x\"}]}")
            << fallback;
    }

    void webAppUrl() {
        QFETCH(QByteArray, config);
        QFETCH(QString, expected);
        // Empty bytes stand for a config file that does not exist, so nothing is written.
        if (!config.isEmpty())
            QVERIFY(testsupport::writeFile(m_tree.configPath(), config));
        InboxStoreBridge store;
        store.refresh();
        QCOMPARE(store.webAppUrl(), expected);
        QVERIFY(InboxStoreBridge::defaultWebAppUrl.startsWith(u"https://"_s));
    }

    void configPathFromEnvironment() {
        const QString custom = m_tree.home + u"/elsewhere/c.json"_s;
        // Set before the store is built, because the path is fixed on construction.
        ScopedEnv config("BURROWLY_CONFIG_PATH", custom.toUtf8());
        QVERIFY(testsupport::writeFile(custom, "{\"webAppUrl\":\"https://custom.example\"}"));
        InboxStoreBridge store;
        QCOMPARE(store.configPath(), custom);
        store.refresh();
        QCOMPARE(store.webAppUrl(), u"https://custom.example"_s);
    }

    void openUrl_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("https") << u"https://chat.example/c/1"_s
                               << QStringList{u"url https://chat.example/c/1 activate"_s};
        // The scheme is matched without regard to case, and the recorded address has it in lower
        // case.
        QTest::newRow("http, upper-case scheme")
            << u"HTTP://chat.example/x"_s << QStringList{u"url http://chat.example/x activate"_s};
        // Only http and https links reach the workspace. Other schemes, and text without one, are
        // dropped silently, so the expected list is empty.
        QTest::newRow("file link") << u"file:///etc/passwd"_s << QStringList{};
        QTest::newRow("javascript") << u"javascript:alert(1)"_s << QStringList{};
        QTest::newRow("empty") << u""_s << QStringList{};
        QTest::newRow("no scheme") << u"chat.example/c/1"_s << QStringList{};
    }

    void openUrl() {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        RecordingWorkspace workspace;
        InboxStoreBridge store(&workspace);
        store.openUrl(text);
        QCOMPARE(workspace.calls, expected);
    }

    void openLogFile_data() {
        QTest::addColumn<QString>("given");    // "" none, else relative to home
        QTest::addColumn<QStringList>("make"); // files ("f:") or directories ("d:") relative to home
        QTest::addColumn<QString>("expected"); // "" nothing, else "file X" / "dir X", X relative to home
        const QString logs = u".local/state/burrowly-channel/logs"_s;
        QTest::newRow("daemon log") << u""_s << QStringList{u"f:"_s + logs + u"/daemon.log"_s}
                                    << u"file "_s + logs + u"/daemon.log"_s;
        QTest::newRow("no daemon log: the directory")
            << u""_s << QStringList{u"d:"_s + logs} << u"dir "_s + logs;
        QTest::newRow("given file") << u"runs/agent.log"_s
                                    << QStringList{u"f:runs/agent.log"_s, u"d:"_s + logs}
                                    << u"file runs/agent.log"_s;
        // A missing file leads to the log directory, not to an error. If that directory is absent
        // too, as in the last row, nothing is opened.
        QTest::newRow("given file missing: the log directory")
            << u"runs/gone.log"_s << QStringList{u"d:"_s + logs} << u"dir "_s + logs;
        QTest::newRow("nothing there") << u""_s << QStringList{} << u""_s;
        QTest::newRow("given file missing, no log directory") << u"runs/gone.log"_s << QStringList{} << u""_s;
    }

    void openLogFile() {
        QFETCH(QString, given);
        QFETCH(QStringList, make);
        QFETCH(QString, expected);
        const QString home = m_tree.home + u'/';
        // "f:" creates a file and any other prefix a directory; mid(2) cuts off the two prefix
        // characters.
        for (const QString &m : make) {
            if (m.startsWith(u"f:"))
                QVERIFY(testsupport::writeFile(home + m.mid(2), "log\n"));
            else
                QVERIFY(QDir().mkpath(home + m.mid(2)));
        }
        RecordingWorkspace workspace;
        InboxStoreBridge store(&workspace);
        store.openLogFile(given.isEmpty() ? std::nullopt : std::optional<QString>(home + given));
        QStringList wanted;
        // Puts the home into the expectation: "file runs/agent.log" becomes "file", a space, and
        // the full path under the home.
        if (!expected.isEmpty())
            wanted << expected.section(u' ', 0, 0) + u' ' + home + expected.section(u' ', 1);
        QCOMPARE(workspace.calls, wanted);
    }

    void settingsAndPresenter() {
        RecordingWorkspace workspace;
        InboxStoreBridge store(&workspace);
        store.openNotificationSettings();
        QCOMPARE(workspace.calls, QStringList{u"notification-settings"_s});
        store.openDraftSettings(); // nothing installed yet: nothing happens
        int presented = 0;
        // Only calls made after this count. The earlier one is not stored and replayed, so two
        // further calls give exactly 2.
        store.setDraftSettingsPresenter([&] { ++presented; });
        store.openDraftSettings();
        store.openDraftSettings();
        QCOMPARE(presented, 2);

        // Built without a workspace. There is nothing to compare here; the three calls just have
        // to return without crashing.
        InboxStoreBridge withoutWorkspace;
        withoutWorkspace.openUrl(u"https://chat.example"_s);
        withoutWorkspace.openNotificationSettings();
        withoutWorkspace.openLogFile();
    }
};

// These tests need an event loop for their waits but no window, so a QCoreApplication is enough
// and no display is required.
QTEST_GUILESS_MAIN(TestInboxStore)
#include "tst_inboxstore.moc"
