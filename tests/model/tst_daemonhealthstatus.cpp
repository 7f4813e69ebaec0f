/*
 * Checks how the daemon's status file and the channel configuration decode, which values are
 * derived from a decoded status, and how a pid is judged alive. The decoding tables start from a
 * valid fixture, change one place in it with jsonedit and compare the decoder's verdict with the
 * row's. The derived values are tested on statuses built by hand, with isProcessRunning passed in
 * as the probe. initTestCase has to run first: it checks that the source directory is known and
 * stores the pid of a reaped child, which later rows and tests use as their dead process.
 */
#include "ChildProcesses.h"
#include "JsonEdit.h"
#include "TestSupport.h"

#include "model/ChannelConfigLite.h"
#include "model/DaemonHealthStatus.h"
#include "platform/ProcessProbe.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QString fixturePath(const QString &relative) {
    return testsupport::sourceDir() + u"/tests/fixtures/"_s + relative;
}

// A file that is missing or is not a JSON object ends up here as an empty object, not as a
// failure, so the caller has to notice it.
QJsonObject fixtureObject(const QString &relative) {
    return QJsonDocument::fromJson(testsupport::readFile(fixturePath(relative))).object();
}

// Rows name a kind of pid because the live and the reaped pid are known only at run time;
// derivedValues() turns the kind into a number.
enum class PidKind { self, reaped, zero, negative };

// One space of a table row: "name|connected|lastError", where a missing third part is
// an absent lastError and "-" an empty one.
SpaceHealthStatus space(const QString &shorthand) {
    // The connected part is required, because at(1) must exist. "A|1" gives two parts and "A|1|-"
    // three.
    const QStringList parts = shorthand.split(u'|');
    SpaceHealthStatus s;
    s.name = parts.at(0);
    s.connected = parts.at(1) == u"1";
    // With two parts the assignment is skipped and lastError stays absent. "-" assigns an empty
    // string, which is present, so a row can tell the two cases apart.
    if (parts.size() > 2)
        s.lastError = parts.at(2) == u"-" ? QString() : parts.at(2);
    return s;
}

} // namespace

// Lets a table column hold a PidKind. The macro specialises a Qt template and so has to stand
// outside the unnamed namespace.
Q_DECLARE_METATYPE(PidKind)

class TestDaemonHealthStatus : public QObject {
    Q_OBJECT

private:
    // Written once in initTestCase() and only read afterwards; -1 means no child has been reaped
    // yet.
    qint64 m_reapedPid = -1;

private Q_SLOTS:
    // Qt Test runs this before the other functions and skips them all if it fails.
    void initTestCase() {
        QVERIFY2(!testsupport::sourceDir().isEmpty(), "BURROWLY_SOURCE_DIR must point at the sources");
        m_reapedPid = childprocesses::reapedChildPid();
        // reapedChildPid() returns -1 when the child could not start. Accepting that would turn
        // the "reaped" rows into a second test of a negative pid.
        QVERIFY(m_reapedPid > 0);
    }

    void decodesEveryFieldOfTheStatusFile() {
        const auto status = DaemonHealthStatus::fromJsonBytes(
            testsupport::readFile(fixturePath(u"status/two-spaces.json"_s)));
        QVERIFY(status);

        DaemonHealthStatus expected;
        // A pid of 0 is decoded as it stands; whether it can belong to a live daemon is decided
        // only when the status is asked.
        expected.pid = 0;
        expected.startedAt = u"2025-01-31T08:00:00Z"_s;
        expected.updatedAt = u"2025-01-31T08:30:00.500Z"_s;
        SpaceHealthStatus lark;
        lark.name = u"云雀产品组"_s;
        lark.connected = false;
        lark.lastOpenAt = u"2025-01-31T08:00:01Z"_s;
        // 4294967296 is 2^32, so a counter held in 32 bits would come out as 0.
        lark.reconnectCount = 4294967296LL;
        // Present but empty, unlike lastEventAt, which is left untouched here and must decode as
        // absent.
        lark.lastError = QString();
        SpaceHealthStatus wren;
        wren.name = u"鹪鹩设计组"_s;
        wren.connected = true;
        wren.reconnectCount = 0;
        wren.lastError = u"SSE 连接超时"_s;
        expected.connectedSpaces = {{u"spc_lark"_s, lark}, {u"spc_wren"_s, wren}};
        expected.notificationsSent = 12;
        expected.lastNotificationAt = u"2025-01-31T08:29:00Z"_s;
        expected.notifierAuthStatus = u"authorized"_s;

        // The single checks come before the comparison of the whole because QVERIFY on == reports
        // only that something differs, not which field.
        QCOMPARE(status->connectedSpaces.keys(), (QStringList{u"spc_lark"_s, u"spc_wren"_s}));
        QCOMPARE(status->connectedSpaces.value(u"spc_lark"_s).reconnectCount, 4294967296LL);
        QVERIFY(!status->connectedSpaces.value(u"spc_lark"_s).lastEventAt);
        QVERIFY(*status == expected);
    }

    void statusDecodingRules_data() {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<bool>("valid");
        using namespace jsonedit;
        const QJsonObject base = fixtureObject(u"status/two-spaces.json"_s);
        // On an empty base the rows that expect a refusal would pass because everything is
        // missing, not because of the one fault they name.
        QVERIFY(!base.isEmpty());

        // Required fields: null counts as missing, and either one makes the whole status invalid.
        for (const QString &key :
             {u"pid"_s, u"startedAt"_s, u"updatedAt"_s, u"connectedSpaces"_s, u"notificationsSent"_s}) {
            QTest::addRow("without %s", qPrintable(key)) << remove(base, key) << false;
            QTest::addRow("null %s", qPrintable(key)) << set(base, key, QJsonValue::Null) << false;
        }
        // Optional fields: missing and null are both accepted, but a value of the wrong type is
        // not read as absent; it rejects the whole status.
        for (const QString &key : {u"lastNotificationAt"_s, u"notifierAuthStatus"_s}) {
            QTest::addRow("without %s", qPrintable(key)) << remove(base, key) << true;
            QTest::addRow("null %s", qPrintable(key)) << set(base, key, QJsonValue::Null) << true;
            QTest::addRow("numeric %s", qPrintable(key)) << set(base, key, 1) << false;
        }
        // One faulty space rejects the whole status instead of being left out of the map.
        for (const QString &key : {u"name"_s, u"connected"_s, u"reconnectCount"_s})
            QTest::addRow("space without %s", qPrintable(key))
                << remove(base, u"connectedSpaces/spc_wren/"_s + key) << false;
        for (const QString &key : {u"lastOpenAt"_s, u"lastEventAt"_s, u"lastError"_s}) {
            QTest::addRow("space without %s", qPrintable(key))
                << remove(base, u"connectedSpaces/spc_lark/"_s + key) << true;
            QTest::addRow("space with numeric %s", qPrintable(key))
                << set(base, u"connectedSpaces/spc_lark/"_s + key, 5) << false;
        }

        QTest::newRow("unchanged") << base << true;
        QTest::newRow("no spaces") << set(base, u"connectedSpaces"_s, QJsonObject{}) << true;
        QTest::newRow("spaces as array") << set(base, u"connectedSpaces"_s, QJsonArray{}) << false;
        QTest::newRow("space as string") << set(base, u"connectedSpaces/spc_wren"_s, u"up"_s) << false;
        // Null is accepted for an optional field, but not in place of a whole space.
        QTest::newRow("space as null") << set(base, u"connectedSpaces/spc_wren"_s, QJsonValue::Null) << false;
        QTest::newRow("connected as string")
            << set(base, u"connectedSpaces/spc_wren/connected"_s, u"true"_s) << false;
        // No conversion to bool takes place: neither the string "true" nor the number 1 counts as
        // connected.
        QTest::newRow("connected as number")
            << set(base, u"connectedSpaces/spc_wren/connected"_s, 1) << false;
        QTest::newRow("pid as string") << set(base, u"pid"_s, u"4242"_s) << false;
        // 2147483647 is 2^31 - 1, the largest pid that fits the field; the next row is one higher
        // and must be refused, not wrapped to a negative pid.
        QTest::newRow("pid at int32 max") << set(base, u"pid"_s, 2147483647) << true;
        QTest::newRow("pid above int32") << set(base, u"pid"_s, jsonedit::number("2147483648")) << false;
        // A fraction is refused, not cut down to pid 12.
        QTest::newRow("pid with a fraction") << set(base, u"pid"_s, 12.5) << false;
        // Decoding checks only type and range, so a negative pid gets through; the liveness check
        // has to deal with it, as the pid -1 row of derivedValues_data() shows.
        QTest::newRow("negative pid") << set(base, u"pid"_s, -4) << true;
        // 5e9 is more than 4294967295, the largest unsigned 32-bit number, yet it is whole and so
        // a valid count.
        QTest::newRow("notificationsSent beyond 32 bits") << set(base, u"notificationsSent"_s, 5e9) << true;
        QTest::newRow("notificationsSent as string") << set(base, u"notificationsSent"_s, u"12"_s) << false;
        QTest::newRow("reconnectCount with a fraction")
            << set(base, u"connectedSpaces/spc_wren/reconnectCount"_s, 0.5) << false;
    }

    void statusDecodingRules() {
        QFETCH(QJsonObject, json);
        QFETCH(bool, valid);
        QCOMPARE(DaemonHealthStatus::fromJson(json).has_value(), valid);
        // The same object goes through text once more, so both entry points must reach the same
        // verdict.
        QCOMPARE(DaemonHealthStatus::fromJsonBytes(QJsonDocument(json).toJson()).has_value(), valid);
    }

    void statusFileWithoutCounterIsUnreadable() {
        const QByteArray bytes =
            testsupport::readFile(fixturePath(u"status/missing-notifications-sent.json"_s));
        // If the fixture could not be read, the next check would say nothing about the missing
        // counter.
        QVERIFY(!bytes.isEmpty());
        QVERIFY(!DaemonHealthStatus::fromJsonBytes(bytes));
        // Text that breaks off in the middle, and below it complete JSON whose root is an array,
        // are refused as well.
        QVERIFY(!DaemonHealthStatus::fromJsonBytes("{\"pid\": 1"));
        QVERIFY(!DaemonHealthStatus::fromJsonBytes("[]"));
    }

    // The same spaces written in another key order are the same status; a change in
    // any field, nested ones included, is a change.
    void statusEquality_data() {
        QTest::addColumn<QByteArray>("other");
        QTest::addColumn<bool>("equal");
        // The head stops after a comma, so each row appends connectedSpaces and closes both
        // objects with "}}".
        const QByteArray head = R"({"pid": 7, "startedAt": "s", "updatedAt": "u", "notificationsSent": 1, )";
        const QByteArray a = R"("a": {"name": "A", "connected": true, "reconnectCount": 0})";
        const QByteArray b =
            R"("b": {"name": "B", "connected": false, "reconnectCount": 2, "lastError": "x"})";
        QTest::newRow("same") << QByteArray(head + "\"connectedSpaces\": {" + a + ", " + b + "}}") << true;
        QTest::newRow("keys written in another order")
            << QByteArray(head + "\"connectedSpaces\": {" + b + ", " + a + "}}") << true;
        QTest::newRow("one space fewer") << QByteArray(head + "\"connectedSpaces\": {" + a + "}}") << false;
        // replace() edits in place, so each row changes its own copy and leaves b as it is for the
        // others.
        QTest::newRow("nested lastError differs")
            << QByteArray(head + "\"connectedSpaces\": {" + a + ", " +
                          QByteArray(b).replace("\"x\"", "\"y\"") + "}}")
            << false;
        // The record itself is unchanged and only its key moves from "b" to "c", so the keys take
        // part in the comparison too.
        QTest::newRow("same space under another key")
            << QByteArray(head + "\"connectedSpaces\": {" + a + ", " +
                          QByteArray(b).replace("\"b\":", "\"c\":") + "}}")
            << false;
        // The pattern includes both quotes, so it matches the value "u" and not the start of
        // "updatedAt". A new timestamp alone makes a different status.
        QTest::newRow("updatedAt rewritten") << QByteArray(QByteArray(head).replace("\"u\"", "\"u2\"") +
                                                           "\"connectedSpaces\": {" + a + ", " + b + "}}")
                                             << false;
    }

    void statusEquality() {
        QFETCH(QByteArray, other);
        QFETCH(bool, equal);
        const QByteArray reference =
            R"({"pid": 7, "startedAt": "s", "updatedAt": "u", "notificationsSent": 1, "connectedSpaces": {)"
            R"("a": {"name": "A", "connected": true, "reconnectCount": 0}, )"
            R"("b": {"name": "B", "connected": false, "reconnectCount": 2, "lastError": "x"}}})";
        const auto left = DaemonHealthStatus::fromJsonBytes(reference);
        const auto right = DaemonHealthStatus::fromJsonBytes(other);
        // Both must decode before they are dereferenced, and a row with a slip in its JSON fails
        // here, not as an inequality.
        QVERIFY(left && right);
        QCOMPARE(*left == *right, equal);
    }

    // Which space is "first" must not depend on how the daemon happened to write the file.
    void firstSpaceIsStableForOneRecord() {
        const QByteArray head = R"({"pid": 7, "startedAt": "s", "updatedAt": "u", "notificationsSent": 1, )";
        const QByteArray z =
            R"("zeta": {"name": "Z", "connected": true, "reconnectCount": 0, "lastError": "z-err"})";
        const QByteArray a =
            R"("alpha": {"name": "A", "connected": true, "reconnectCount": 0, "lastError": "a-err"})";
        const auto za =
            DaemonHealthStatus::fromJsonBytes(head + "\"connectedSpaces\": {" + z + ", " + a + "}}");
        const auto az =
            DaemonHealthStatus::fromJsonBytes(head + "\"connectedSpaces\": {" + a + ", " + z + "}}");
        QVERIFY(za && az);
        QCOMPARE(za->primarySpaceName(), az->primarySpaceName());
        QCOMPARE(za->firstError(), az->firstError());
        // Comparing za with az shows only that they agree; this ties the name to the map's first
        // key. "alpha" sorts before "zeta", so the name is "A" even where the file lists zeta
        // first.
        QCOMPARE(za->primarySpaceName(), za->connectedSpaces.first().name);
    }

    void derivedValues_data() {
        QTest::addColumn<PidKind>("pid");
        QTest::addColumn<QStringList>("spaces");
        QTest::addColumn<bool>("alive");
        QTest::addColumn<bool>("anyConnected");
        QTest::addColumn<QString>("primaryName");
        QTest::addColumn<std::optional<QString>>("firstError");
        const std::optional<QString> none;
        // With no space to take a name from, the primary name falls back to "Burrowly".
        QTest::newRow("live, no spaces")
            << PidKind::self << QStringList{} << true << false << u"Burrowly"_s << none;
        // Each value looks for something else: the name comes from the first space although it is
        // disconnected, the connection from the second, and the error also from the second because
        // the first one's is empty.
        QTest::newRow("live, one of two connected")
            << PidKind::self << QStringList{u"云雀|0|-"_s, u"鹪鹩|1|SSE 连接超时"_s} << true << true
            << u"云雀"_s << std::optional<QString>(u"SSE 连接超时"_s);
        QTest::newRow("live, none connected")
            << PidKind::self << QStringList{u"云雀|0"_s, u"鹪鹩|0"_s} << true << false << u"云雀"_s << none;
        QTest::newRow("first non-empty error wins")
            << PidKind::self << QStringList{u"A|1|first"_s, u"B|1|second"_s} << true << true << u"A"_s
            << std::optional<QString>(u"first"_s);
        QTest::newRow("only empty errors")
            << PidKind::self << QStringList{u"A|1|-"_s, u"B|1|-"_s} << true << true << u"A"_s << none;
        // The file still says connected, but those flags are stale once the daemon has died, so no
        // space counts as connected.
        QTest::newRow("dead daemon, all connected")
            << PidKind::reaped << QStringList{u"A|1"_s, u"B|1"_s} << false << false << u"A"_s << none;
        QTest::newRow("pid 0, all connected")
            << PidKind::zero << QStringList{u"A|1"_s} << false << false << u"A"_s << none;
        // kill(-1, 0) would succeed for root and must not be asked.
        QTest::newRow("pid -1, all connected") << PidKind::negative << QStringList{u"A|1|down"_s} << false
                                               << false << u"A"_s << std::optional<QString>(u"down"_s);
    }

    void derivedValues() {
        QFETCH(PidKind, pid);
        QFETCH(QStringList, spaces);
        QFETCH(bool, alive);
        QFETCH(bool, anyConnected);
        QFETCH(QString, primaryName);
        QFETCH(std::optional<QString>, firstError);

        DaemonHealthStatus status;
        switch (pid) {
        case PidKind::self:
            status.pid = static_cast<qint32>(QCoreApplication::applicationPid());
            break;
        case PidKind::reaped:
            status.pid = static_cast<qint32>(m_reapedPid);
            break;
        case PidKind::zero:
            status.pid = 0;
            break;
        case PidKind::negative:
            status.pid = -1;
            break;
        }
        // Keys s0, s1, … keep the table's order as the map's order.
        for (int i = 0; i < spaces.size(); ++i)
            status.connectedSpaces.insert(u"s"_s + QString::number(i), space(spaces.at(i)));

        // The status calls the probe it is given, so the real one is used here and these rows
        // cover both together.
        QCOMPARE(status.isProcessAlive(isProcessRunning), alive);
        QCOMPARE(status.isAnySpaceConnected(isProcessRunning), anyConnected);
        QCOMPARE(status.primarySpaceName(), primaryName);
        QCOMPARE(status.firstError(), firstError);
    }

    // The probe itself, without the callers' own pid checks in front of it: kill() with
    // 0 or a negative pid addresses process groups, which root may signal.
    void processProbe_data() {
        QTest::addColumn<qint64>("pid");
        QTest::addColumn<bool>("running");
        QTest::newRow("this process") << QCoreApplication::applicationPid() << true;
        QTest::newRow("reaped child") << m_reapedPid << false;
        // A cell must have exactly the type of its column, hence the casts; a plain 0 would be an
        // int.
        QTest::newRow("zero") << qint64(0) << false;
        QTest::newRow("minus one") << qint64(-1) << false;
        // kill() with a negative pid addresses the process group of that number, which exists when
        // the test leads its own group.
        QTest::newRow("negated own pid") << -QCoreApplication::applicationPid() << false;
        // For own pid 1234 this is 4294968530, whose low 32 bits are 1234 again. The probe has to
        // check the range before narrowing to pid_t, or it would find this very process.
        QTest::newRow("beyond pid_t, own pid in the low bits")
            << ((qint64(1) << 32) + QCoreApplication::applicationPid()) << false;
    }

    void processProbe() {
        QFETCH(qint64, pid);
        QFETCH(bool, running);
        QCOMPARE(isProcessRunning(pid), running);
    }

    // A daemon running under another user answers kill(pid, 0) with EPERM: alive.
    void daemonOfAnotherUserIsAlive() {
        DaemonHealthStatus other;
        // Pid 1 always exists and normally belongs to root, so an unprivileged child may not
        // signal it.
        other.pid = 1;
        other.connectedSpaces.insert(u"s"_s, space(u"A|1"_s));
        DaemonHealthStatus gone = other;
        gone.pid = static_cast<qint32>(m_reapedPid);
        // The verdicts return as bits of the exit code: 1 for the foreign process, 2 for the
        // reaped one. Expecting exactly 1 catches both mistakes: 0 means EPERM was taken for dead,
        // 3 that any failure of kill() was taken for alive.
        const std::optional<int> code = childprocesses::exitCodeAsUnprivileged([&other, &gone] {
            return (other.isProcessAlive(isProcessRunning) ? 1 : 0) |
                   (gone.isProcessAlive(isProcessRunning) ? 2 : 0);
        });
        if (!code)
            QSKIP("cannot drop to an unprivileged user here, so no EPERM can be produced");
        QCOMPARE(*code, 1);
    }

    void configFixtures_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<std::optional<QString>>("webAppUrl");
        // -1 stands for a list that is absent, which 0, a list that is present but empty, could
        // not express.
        QTest::addColumn<int>("spaceCount");
        QTest::newRow("full") << u"config/full.json"_s << true
                              << std::optional<QString>(u"https://burrowly.example/app"_s) << 2;
        QTest::newRow("null address, no spaces")
            << u"config/null-url-no-spaces.json"_s << true << std::optional<QString>() << -1;
        QTest::newRow("space without name")
            << u"config/space-without-name.json"_s << false << std::optional<QString>() << -1;
    }

    void configFixtures() {
        QFETCH(QString, file);
        QFETCH(bool, valid);
        QFETCH(std::optional<QString>, webAppUrl);
        QFETCH(int, spaceCount);
        const QByteArray bytes = testsupport::readFile(fixturePath(file));
        QVERIFY(!bytes.isEmpty());
        const auto config = ChannelConfigLite::fromJsonBytes(bytes);
        QCOMPARE(config.has_value(), valid);
        // For an invalid file the remaining columns are only placeholders, and there is no config
        // to read them against.
        if (!config)
            return;
        QCOMPARE(config->webAppUrl, webAppUrl);
        QCOMPARE(config->spaces ? int(config->spaces->size()) : -1, spaceCount);
    }

    void configFullFileDecodesSpaces() {
        const auto config =
            ChannelConfigLite::fromJsonBytes(testsupport::readFile(fixturePath(u"config/full.json"_s)));
        QVERIFY(config && config->spaces);
        // Lists compare element by element, so the spaces must also keep the order of the file.
        const QList<ChannelSpaceLite> expected{{u"spc_lark"_s, u"云雀产品组"_s},
                                               {u"spc_wren"_s, u"鹪鹩设计组"_s}};
        QVERIFY(*config->spaces == expected);
    }

    // Every top-level field may be missing, as the empty object shows, but a space that is listed
    // needs both id and name as strings.
    void configDecodingRules_data() {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<bool>("valid");
        using namespace jsonedit;
        const QJsonObject base = fixtureObject(u"config/full.json"_s);
        QTest::newRow("empty object") << QJsonObject{} << true;
        // An empty address is a string like any other; only another type, as in the next row, is
        // refused.
        QTest::newRow("empty address kept") << set(base, u"webAppUrl"_s, u""_s) << true;
        QTest::newRow("address as number") << set(base, u"webAppUrl"_s, 80) << false;
        QTest::newRow("spaces null") << set(base, u"spaces"_s, QJsonValue::Null) << true;
        QTest::newRow("spaces empty") << set(base, u"spaces"_s, QJsonArray{}) << true;
        QTest::newRow("spaces as object") << set(base, u"spaces"_s, QJsonObject{}) << false;
        QTest::newRow("space as string") << set(base, u"spaces/0"_s, u"spc_lark"_s) << false;
        QTest::newRow("space id as number") << set(base, u"spaces/1/id"_s, 2) << false;
        QTest::newRow("space without id") << remove(base, u"spaces/0/id"_s) << false;
        QTest::newRow("space name null") << set(base, u"spaces/0/name"_s, QJsonValue::Null) << false;
    }

    void configDecodingRules() {
        QFETCH(QJsonObject, json);
        QFETCH(bool, valid);
        QCOMPARE(ChannelConfigLite::fromJson(json).has_value(), valid);
    }
};

// A QCoreApplication is enough for the child processes and the decoders, so the test needs no
// display.
QTEST_GUILESS_MAIN(TestDaemonHealthStatus)
#include "tst_daemonhealthstatus.moc"
