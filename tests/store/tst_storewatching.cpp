#include "platform/Clock.h"
#include "store/InboxStoreBridge.h"
#include "store/StoreWatcher.h"

#include "ManualClock.h"
#include "StoreFixtures.h"
#include "TestSupport.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace storefixtures;

namespace {

// The poll runs on the test's clock, which moves only when told: whatever is noticed
// before that was noticed by the directory watches. This bounds the wait for an event.
constexpr int promptlyMs = 1200;
// Long enough for an inotify event that should not come to have come.
constexpr int settleMs = 300;

int activePollTimers(const InboxStoreBridge &store) {
    int n = 0;
    for (const ClockTimer *t : store.findChildren<ClockTimer *>()) {
        if (t->isActive() && t->interval() == StoreWatcher::pollIntervalMs)
            ++n;
    }
    return n;
}

} // namespace

class TestStoreWatching : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    StateTree m_tree;
    std::unique_ptr<ScopedEnv> m_home, m_config;
    std::unique_ptr<ManualClock> m_clock;
    int m_baseline = 0;

    // One poll interval on the test's clock: the poll runs before this returns.
    void tick() { m_clock->advance(StoreWatcher::pollIntervalMs); }

private Q_SLOTS:
    void init() {
        static int n = 0;
        m_tree = StateTree{m_root.filePath(u"home%1"_s.arg(++n))};
        QVERIFY(QDir().mkpath(m_tree.home));
        m_home = std::make_unique<ScopedEnv>("HOME", m_tree.home.toUtf8());
        m_config = std::make_unique<ScopedEnv>("BURROWLY_CONFIG_PATH", std::nullopt);
        m_baseline = inotifyDescriptorCount();
        m_clock = std::make_unique<ManualClock>();
    }

    void cleanup() {
        m_clock.reset();
        m_config.reset();
        m_home.reset();
        QTest::qWait(0);
        QCOMPARE(inotifyDescriptorCount(), m_baseline);
    }

    void itemsDirectoryChangesArePrompt_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("new item written through a rename")
            << u"create"_s << QStringList{u"a"_s, u"b"_s, u"c"_s};
        QTest::newRow("item renamed") << u"rename"_s << QStringList{u"a"_s, u"c"_s};
        QTest::newRow("item deleted") << u"delete"_s << QStringList{u"a"_s};
        // The loader ignores this name, so only an event (never the poll) notifies.
        QTest::newRow("unrelated file created") << u"unrelated"_s << QStringList{u"a"_s, u"c"_s};
    }

    void itemsDirectoryChangesArePrompt() {
        QFETCH(QString, operation);
        QFETCH(QStringList, ids);
        QVERIFY(m_tree.writeItem(item(u"a"_s, u"2025-01-02T10:00:00Z"_s)));
        QVERIFY(m_tree.writeItem(item(u"c"_s, u"2025-01-01T10:00:00Z"_s)));
        InboxStoreBridge store;
        int calls = 0;
        QObject::connect(&store, &InboxStoreBridge::changed, [&] { ++calls; });
        store.startWatching();
        QCOMPARE(calls, 1);
        QCOMPARE(inotifyDescriptorCount(), m_baseline + 2);

        const QString dir = m_tree.itemsDir();
        if (operation == u"create") {
            QVERIFY(m_tree.writeItem(item(u"b"_s, u"2025-01-01T11:00:00Z"_s)));
        } else if (operation == u"rename") {
            // Same content under another name: the id inside stays "c".
            QVERIFY(QFile::rename(dir + u"/c.json"_s, dir + u"/renamed.json"_s));
        } else if (operation == u"delete") {
            QVERIFY(QFile::remove(dir + u"/c.json"_s));
        } else {
            QVERIFY(testsupport::writeFile(dir + u"/notes.txt"_s, "hello"));
        }
        QTRY_VERIFY_WITH_TIMEOUT(calls >= 2, promptlyMs);
        QStringList seen;
        for (const InboxItem &i : store.items())
            seen << i.id;
        QCOMPARE(seen, ids);
    }

    void statusRewrittenInPlaceIsLeftToThePoll_data() {
        QTest::addColumn<bool>("changed");
        QTest::newRow("new content") << true;
        QTest::newRow("same content") << false;
    }

    void statusRewrittenInPlaceIsLeftToThePoll() {
        QFETCH(bool, changed);
        QVERIFY(m_tree.makeItemsDir());
        QVERIFY(testsupport::writeFile(m_tree.statusPath(), bytes(status(0, u"2025-01-31T09:00:00Z"_s))));
        InboxStoreBridge store;
        int calls = 0;
        QObject::connect(&store, &InboxStoreBridge::changed, [&] { ++calls; });
        store.startWatching();
        QCOMPARE(calls, 1);

        const QString updatedAt = changed ? u"2025-01-31T09:00:05Z"_s : u"2025-01-31T09:00:00Z"_s;
        QVERIFY(testsupport::writeFile(m_tree.statusPath(), bytes(status(0, updatedAt))));
        QTest::qWait(settleMs);
        QCOMPARE(calls, 1);
        tick();
        QCOMPARE(calls, changed ? 2 : 1);
        QCOMPARE(store.health()->updatedAt, updatedAt);
    }

    // The poll reads only files whose stamp moved, yet a rewrite of the same size right
    // after the last read (within one tick of the file system's clock) is still seen.
    void itemRewrittenInPlaceIsLeftToThePoll_data() {
        QTest::addColumn<QString>("title");
        QTest::newRow("new content, same size") << u"发布日程"_s;
        QTest::newRow("same content") << u"发布计划"_s;
    }

    void itemRewrittenInPlaceIsLeftToThePoll() {
        QFETCH(QString, title);
        QVERIFY(m_tree.writeItem(item(u"a"_s, u"2025-01-02T10:00:00Z"_s)));
        InboxStoreBridge store;
        int calls = 0;
        QObject::connect(&store, &InboxStoreBridge::changed, [&] { ++calls; });
        store.startWatching();
        QCOMPARE(calls, 1);

        QJsonObject rewritten = item(u"a"_s, u"2025-01-02T10:00:00Z"_s);
        rewritten[u"conversationTitle"_s] = title;
        const QString path = m_tree.itemsDir() + u"/a.json"_s;
        QCOMPARE(bytes(rewritten).size(), QFileInfo(path).size());
        QVERIFY(testsupport::writeFile(path, bytes(rewritten)));
        QTest::qWait(settleMs);
        QCOMPARE(calls, 1);
        tick();
        const bool changed = title != u"发布计划"_s;
        QCOMPARE(calls, changed ? 2 : 1);
        QCOMPARE(store.items().value(0).conversationTitle, title);
    }

    void statusReplacedByRenameIsPrompt() {
        QVERIFY(m_tree.makeItemsDir());
        QVERIFY(testsupport::writeFile(m_tree.statusPath(), bytes(status(0, u"2025-01-31T09:00:00Z"_s))));
        InboxStoreBridge store;
        int calls = 0;
        QObject::connect(&store, &InboxStoreBridge::changed, [&] { ++calls; });
        store.startWatching();
        QVERIFY(testsupport::writeFileAtomically(m_tree.statusPath(),
                                                 bytes(status(0, u"2025-01-31T09:00:07Z"_s))));
        QTRY_VERIFY_WITH_TIMEOUT(calls >= 2, promptlyMs);
        QCOMPARE(store.health()->updatedAt, u"2025-01-31T09:00:07Z"_s);
    }

    // Before the daemon's first run there is nothing to watch; the poll keeps looking and
    // opens both watches at the first tick after the directories appear.
    void directoriesAppearingLater() {
        InboxStoreBridge store;
        int calls = 0;
        QObject::connect(&store, &InboxStoreBridge::changed, [&] { ++calls; });
        store.startWatching();
        QCOMPARE(inotifyDescriptorCount(), m_baseline);
        QCOMPARE(calls, 1);

        QVERIFY(m_tree.makeItemsDir());
        QTest::qWait(settleMs);
        QCOMPARE(inotifyDescriptorCount(), m_baseline);
        tick();
        QCOMPARE(inotifyDescriptorCount(), m_baseline + 2);
        QCOMPARE(calls, 1); // nothing the views show has changed yet

        QVERIFY(testsupport::writeFile(m_tree.itemsDir() + u"/notes.txt"_s, "x"));
        QTRY_COMPARE_WITH_TIMEOUT(calls, 2, promptlyMs);
    }

    // A state directory that cannot be read (but can be passed through) leaves the items
    // watch alone; it is not retried while the items watch exists.
    void stateWatchIsNotRetriedWhileItemsAreWatched() {
        if (::geteuid() == 0)
            QSKIP("permissions do not apply to root");
        QVERIFY(m_tree.makeItemsDir());
        QFile stateDir(m_tree.stateDir());
        const QFile::Permissions normal = stateDir.permissions();
        QVERIFY(stateDir.setPermissions(QFile::WriteOwner | QFile::ExeOwner));
        InboxStoreBridge store;
        int calls = 0;
        QObject::connect(&store, &InboxStoreBridge::changed, [&] { ++calls; });
        store.startWatching();
        const int watches = inotifyDescriptorCount() - m_baseline;
        QVERIFY(stateDir.setPermissions(normal));
        QCOMPARE(watches, 1);
        tick();
        QCOMPARE(inotifyDescriptorCount(), m_baseline + 1);
        // The items watch works; the status file is left to the poll.
        QVERIFY(testsupport::writeFile(m_tree.itemsDir() + u"/notes.txt"_s, "x"));
        QTRY_COMPARE_WITH_TIMEOUT(calls, 2, promptlyMs);
        QVERIFY(testsupport::writeFileAtomically(m_tree.statusPath(),
                                                 bytes(status(0, u"2025-01-31T09:00:00Z"_s))));
        QTest::qWait(settleMs);
        QCOMPARE(calls, 2);
        tick();
        QCOMPARE(calls, 3);
        QVERIFY(store.health());
    }

    void deletedItemsDirectoryIsLeftToThePoll() {
        QVERIFY(m_tree.writeItem(item(u"a"_s, u"2025-01-02T10:00:00Z"_s)));
        InboxStoreBridge store;
        int calls = 0;
        QObject::connect(&store, &InboxStoreBridge::changed, [&] { ++calls; });
        store.startWatching();
        QVERIFY(QDir(m_tree.itemsDir()).removeRecursively());
        QTRY_VERIFY_WITH_TIMEOUT(store.items().isEmpty(), promptlyMs);
        const int afterDelete = calls;

        QVERIFY(m_tree.writeItem(item(u"b"_s, u"2025-01-02T11:00:00Z"_s)));
        QTest::qWait(settleMs);
        QCOMPARE(calls, afterDelete); // the old watch is gone with its directory
        tick();
        QCOMPARE(store.items().size(), 1);
        QCOMPARE(calls, afterDelete + 1);
        QCOMPARE(inotifyDescriptorCount(), m_baseline + 2);
    }

    void startTwiceKeepsOneTimerAndTheWatches() {
        QVERIFY(m_tree.makeItemsDir());
        InboxStoreBridge store;
        int calls = 0;
        QObject::connect(&store, &InboxStoreBridge::changed, [&] { ++calls; });
        store.startWatching();
        store.startWatching();
        QCOMPARE(calls, 2);
        QCOMPARE(activePollTimers(store), 1);
        QCOMPARE(inotifyDescriptorCount(), m_baseline + 2);
        QVERIFY(testsupport::writeFile(m_tree.itemsDir() + u"/notes.txt"_s, "x"));
        QTRY_COMPARE_WITH_TIMEOUT(calls, 3, promptlyMs);
        QTest::qWait(settleMs);
        QCOMPARE(calls, 3); // one watch, one refresh
    }

    void stopIsHarmlessAndFinal() {
        QVERIFY(m_tree.makeItemsDir());
        InboxStoreBridge store;
        store.stopWatching(); // before any start
        int calls = 0;
        QObject::connect(&store, &InboxStoreBridge::changed, [&] { ++calls; });
        store.startWatching();
        QCOMPARE(inotifyDescriptorCount(), m_baseline + 2);
        store.stopWatching();
        store.stopWatching();
        QCOMPARE(inotifyDescriptorCount(), m_baseline);
        QCOMPARE(activePollTimers(store), 0);

        QVERIFY(m_tree.writeItem(item(u"late"_s, u"2025-01-02T10:00:00Z"_s)));
        QTest::qWait(settleMs);
        tick();
        QCOMPARE(calls, 1);
        QVERIFY(store.items().isEmpty());
    }

    void destructionClosesTheWatches() {
        QVERIFY(m_tree.makeItemsDir());
        {
            InboxStoreBridge store;
            store.startWatching();
            QCOMPARE(inotifyDescriptorCount(), m_baseline + 2);
        }
        QCOMPARE(inotifyDescriptorCount(), m_baseline);
        // Events for a store that is gone reach nobody.
        QVERIFY(testsupport::writeFile(m_tree.itemsDir() + u"/notes.txt"_s, "x"));
        QTest::qWait(settleMs);
    }

    // An observer that stops watching from inside an event-driven refresh must not pull
    // the watch out from under its own handler.
    void stopFromInsideAnEvent() {
        QVERIFY(m_tree.makeItemsDir());
        InboxStoreBridge store;
        int calls = 0;
        QObject::connect(&store, &InboxStoreBridge::changed, [&] {
            if (++calls == 2)
                store.stopWatching();
        });
        store.startWatching();
        QVERIFY(testsupport::writeFile(m_tree.itemsDir() + u"/notes.txt"_s, "x"));
        QTRY_COMPARE_WITH_TIMEOUT(calls, 2, promptlyMs);
        QTRY_COMPARE(inotifyDescriptorCount(), m_baseline);
        QVERIFY(testsupport::writeFile(m_tree.itemsDir() + u"/more.txt"_s, "x"));
        QTest::qWait(settleMs);
        QCOMPARE(calls, 2);
    }
};

QTEST_GUILESS_MAIN(TestStoreWatching)
#include "tst_storewatching.moc"
