/*
 * Checks how a pet mood is derived from inbox items, the ids being dispatched and the daemon's
 * health, and how moods compare and serialize. The derivation rows hold shorthand, which the test
 * slot expands into full items and a health status before calling the real function. It passes the
 * real process probe too, so the pids in that data must come from real processes: one child is
 * kept alive and another already reaped before the first row runs. The comparison rows need
 * neither child.
 */
#include "ChildProcesses.h"

#include "model/PetMood.h"
#include "platform/ProcessProbe.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Each value isolates one cause: none yields no status at all, deadDaemon pairs a dead pid with a
// space still marked connected, and disconnected pairs a live pid with an unconnected space.
enum class Health { none, deadDaemon, connected, disconnected };

} // namespace

// Lets both types serve as test table columns. The macro specializes a Qt template, so it must
// stay outside the anonymous namespace.
Q_DECLARE_METATYPE(Health)
Q_DECLARE_METATYPE(PetMood)

namespace QTest {
// QCOMPARE prints mismatching moods through this. QTest frees the text with delete[], hence
// qstrdup, which also copies it before the temporary byte array is destroyed.
template <> char *toString(const PetMood &mood) {
    return qstrdup(QJsonDocument(mood.toJson()).toJson(QJsonDocument::Compact).constData());
}
} // namespace QTest

class TestPetMood : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<childprocesses::LiveChild> m_agent;
    // Pid of a child that has ended and been reaped, used as the daemon's pid in the deadDaemon
    // rows; -1 until initTestCase sets it.
    qint64 m_reapedPid = -1;

    // "new", "drafted", … as stored; a trailing "*" gives the item an unfinished agent run
    // whose process is alive.
    InboxItem item(const QString &shorthand, int index) const {
        InboxItem item;
        item.schemaVersion = 1;
        // The index is the position in the row's list, so a row can name its first item as itm_0
        // in the dispatching column.
        item.id = u"itm_"_s + QString::number(index);
        QString raw = shorthand;
        // The star has to come off before the status is parsed: "dispatched*" becomes "dispatched"
        // plus a run holding the live child's pid.
        if (raw.endsWith(u'*')) {
            raw.chop(1);
            InboxAgentRun run;
            run.startedAt = u"2025-01-31T08:18:00Z"_s;
            run.pid = static_cast<qint32>(m_agent->pid());
            item.agent = run;
        }
        item.status = fromRawValue<InboxStatus>(raw).value();
        return item;
    }

    std::optional<DaemonHealthStatus> health(Health kind) const {
        if (kind == Health::none)
            return std::nullopt;
        DaemonHealthStatus status;
        // Apart from deadDaemon, the pid is this test's own, which is certain to be running while
        // the row is evaluated.
        status.pid = kind == Health::deadDaemon ? static_cast<qint32>(m_reapedPid)
                                                : static_cast<qint32>(QCoreApplication::applicationPid());
        SpaceHealthStatus space;
        space.name = u"云雀产品组"_s;
        space.connected = kind != Health::disconnected;
        status.connectedSpaces.insert(u"spc"_s, space);
        return status;
    }

private Q_SLOTS:
    void initTestCase() {
        m_agent = std::make_unique<childprocesses::LiveChild>();
        QVERIFY(m_agent->pid() > 0);
        m_reapedPid = childprocesses::reapedChildPid();
        QVERIFY(m_reapedPid > 0);
    }

    void cleanupTestCase() { m_agent.reset(); }

    // Together the rows fix the precedence: working, then alert, then drafted, then offline, then
    // idle.
    void derive_data() {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QStringList>("dispatching");
        QTest::addColumn<Health>("health");
        QTest::addColumn<PetMood>("expected");
        const QStringList none;

        // No item has the id itm_x, so a dispatch counts even before its item is in the list.
        QTest::newRow("dispatch in flight, no items")
            << none << QStringList{u"itm_x"_s} << Health::none << PetMood::working();
        QTest::newRow("dispatch in flight beats a dead daemon")
            << QStringList{u"new"_s} << QStringList{u"itm_0"_s} << Health::deadDaemon << PetMood::working();
        QTest::newRow("live agent beats a new item")
            << QStringList{u"dispatched*"_s, u"new"_s} << none << Health::connected << PetMood::working();
        // A live run means work only on a dispatched item; on a drafted one it leaves the draft
        // count at 1.
        QTest::newRow("live process of a drafted item is not work")
            << QStringList{u"drafted*"_s} << none << Health::connected << PetMood::drafted(1);
        QTest::newRow("new, drafted, drafted counts open items")
            << QStringList{u"new"_s, u"drafted"_s, u"drafted"_s} << none << Health::connected
            << PetMood::alert(3);
        QTest::newRow("failed alone alerts")
            << QStringList{u"failed"_s, u"replied"_s} << none << Health::connected << PetMood::alert(1);
        // Four of the six are open: new, dispatched, drafted and failed. Replied and dismissed are
        // closed and add nothing.
        QTest::newRow("alert counts every open status")
            << QStringList{u"new"_s, u"dispatched"_s, u"drafted"_s, u"failed"_s, u"replied"_s, u"dismissed"_s}
            << none << Health::connected << PetMood::alert(4);
        QTest::newRow("drafted, replied, dismissed")
            << QStringList{u"drafted"_s, u"replied"_s, u"dismissed"_s} << none << Health::connected
            << PetMood::drafted(1);
        // Unlike the alert count, this one skips the open dispatched item, giving 2 and not 3.
        QTest::newRow("drafts count only drafted") << QStringList{u"drafted"_s, u"dispatched"_s, u"drafted"_s}
                                                   << none << Health::connected << PetMood::drafted(2);
        QTest::newRow("items outrank a dead daemon")
            << QStringList{u"drafted"_s} << none << Health::deadDaemon << PetMood::drafted(1);
        QTest::newRow("new item outranks a dead daemon")
            << QStringList{u"new"_s} << none << Health::deadDaemon << PetMood::alert(1);
        // Without a live run or a dispatch in flight, a dispatched item neither works nor alerts,
        // so health decides.
        QTest::newRow("stalled dispatch, connected")
            << QStringList{u"dispatched"_s} << none << Health::connected << PetMood::idle();
        QTest::newRow("stalled dispatch, dead daemon")
            << QStringList{u"dispatched"_s} << none << Health::deadDaemon << PetMood::offline();
        QTest::newRow("closed items never count")
            << QStringList{u"replied"_s, u"dismissed"_s} << none << Health::deadDaemon << PetMood::offline();
        QTest::newRow("no items, dead daemon") << none << none << Health::deadDaemon << PetMood::offline();
        QTest::newRow("no items, no space connected")
            << none << none << Health::disconnected << PetMood::offline();
        QTest::newRow("no items, connected") << none << none << Health::connected << PetMood::idle();
        // A missing status is not read as offline, unlike a dead pid or an unconnected space.
        QTest::newRow("no items, no status file") << none << none << Health::none << PetMood::idle();
    }

    void derive() {
        QFETCH(QStringList, items);
        QFETCH(QStringList, dispatching);
        QFETCH(Health, health);
        QFETCH(PetMood, expected);
        QList<InboxItem> list;
        for (int i = 0; i < items.size(); ++i)
            list.append(item(items.at(i), i));
        const QSet<QString> ids(dispatching.cbegin(), dispatching.cend());
        // The fetched local hides the method of the same name, so this-> is required.
        QCOMPARE(derivePetMood(list, ids, this->health(health), isProcessRunning), expected);
    }

    void equalityAndJson_data() {
        QTest::addColumn<PetMood>("a");
        QTest::addColumn<PetMood>("b");
        QTest::addColumn<bool>("equal");
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("same alert") << PetMood::alert(3) << PetMood::alert(3) << true
                                    << QByteArray(R"({"case":"alert","count":3})");
        QTest::newRow("alert counts differ")
            << PetMood::alert(3) << PetMood::alert(2) << false << QByteArray(R"({"case":"alert","count":3})");
        QTest::newRow("same count, other case") << PetMood::drafted(1) << PetMood::alert(1) << false
                                                << QByteArray(R"({"case":"drafted","count":1})");
        QTest::newRow("idle") << PetMood::idle() << PetMood::idle() << true
                              << QByteArray(R"({"case":"idle"})");
        QTest::newRow("working") << PetMood::working() << PetMood::offline() << false
                                 << QByteArray(R"({"case":"working"})");
        // The 9 must be ignored by both the comparison and the JSON, since offline carries no
        // count.
        QTest::newRow("stray count on an uncounted case")
            << PetMood{PetMood::Case::offline, 9} << PetMood::offline() << true
            << QByteArray(R"({"case":"offline"})");
    }

    void equalityAndJson() {
        QFETCH(PetMood, a);
        QFETCH(PetMood, b);
        QFETCH(bool, equal);
        QFETCH(QByteArray, json);
        // Compared both ways round, so an asymmetric operator would fail.
        QCOMPARE(a == b, equal);
        QCOMPARE(b == a, equal);
        // Only a is serialized. QJsonObject keeps its keys sorted and the compact form adds no
        // spaces, so comparing bytes is stable.
        QCOMPARE(QJsonDocument(a.toJson()).toJson(QJsonDocument::Compact), json);
    }
};

QTEST_GUILESS_MAIN(TestPetMood)
#include "tst_petmood.moc"
