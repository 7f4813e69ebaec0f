/*
 * Checks how the date formatters parse ISO timestamps and turn them into short local text. Each
 * data function fills a table of inputs and expected results, and the slot of the same name runs
 * once per row. The process time zone is shared state: it is set to UTC+8 before the first table
 * is built, and the one test that changes it puts it back. Rows about today, yesterday and
 * tomorrow are computed from the current date, so they hold on whatever day the test runs.
 */
#include "TestSupport.h"

#include "model/DateFormatters.h"

#include <QDate>
#include <QTest>
#include <QTimeZone>

#include <ctime>

using namespace Qt::StringLiterals;

namespace {

// Fixed zones without a tz database: UTC+8 and UTC-5, no daylight saving.
constexpr char shanghaiLike[] = "CST-8";
// POSIX counts the offset as the time to add to reach UTC, so the sign is the reverse of the usual
// notation: "CST-8" is eight hours ahead of UTC and "EST5" five hours behind.
constexpr char newYorkLike[] = "EST5";

// Changes the zone for the whole process, so a caller that needs another zone for a moment must
// set the old one again.
void useZone(const char *tz) {
    // The variable has to be set before tzset(), which reads TZ and updates the C library's zone
    // data.
    qputenv("TZ", tz);
    ::tzset();
}

// The local wall-clock time on a day relative to today, written as the daemon writes
// it: UTC with a "Z".
QString utcStampOfLocal(int daysFromToday, QTime time) {
    // The date and time are taken in the zone set by useZone(). With UTC+8, 08:05 today becomes
    // 00:05Z today, while 02:30 becomes 18:30Z of the day before.
    const QDateTime local(QDate::currentDate().addDays(daysFromToday), time);
    return local.toUTC().toString(Qt::ISODate);
}

QString monthDay(int daysFromToday) {
    return QDate::currentDate().addDays(daysFromToday).toString(u"MM-dd"_s);
}

} // namespace

class TestDateFormatters : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before the data functions, so the stamps that format_data() derives from local times
    // are already built in UTC+8.
    void initTestCase() { useZone(shanghaiLike); }

    void parseISO_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qint64>("msecsSinceEpoch");
        const qint64 moment = 1738311330000LL; // 2025-01-31T08:15:30Z
        QTest::newRow("fractional seconds") << u"2025-01-31T08:15:30.123Z"_s << true << moment + 123;
        QTest::newRow("plain seconds") << u"2025-01-31T08:15:30Z"_s << true << moment;
        QTest::newRow("positive offset") << u"2025-01-31T16:15:30+08:00"_s << true << moment;
        QTest::newRow("negative offset") << u"2025-01-31T03:15:30-05:00"_s << true << moment;
        QTest::newRow("one fraction digit") << u"2025-01-31T08:15:30.5Z"_s << true << moment + 500;
        // The extra digits are cut, not rounded: .123987 gives 123 ms, where rounding would give
        // 124.
        QTest::newRow("microseconds cut to milliseconds")
            << u"2025-01-31T08:15:30.123987Z"_s << true << moment + 123;
        // Rounding .9999 up would move the moment to midnight of 1 February; cutting keeps it at
        // 23:59:59.999.
        QTest::newRow("last moment of a day stays on it")
            << u"2025-01-31T23:59:59.9999Z"_s << true << 1738367999999LL;
        // From here on the text must be refused. The 0 in the last column only fills the row,
        // since parseISO() compares the moment only when something was parsed.
        QTest::newRow("space instead of T") << u"2025-01-31 08:15:30Z"_s << false << 0LL;
        QTest::newRow("word") << u"yesterday"_s << false << 0LL;
        QTest::newRow("empty") << QString() << false << 0LL;
        QTest::newRow("date only") << u"2025-01-31"_s << false << 0LL;
        QTest::newRow("no zone") << u"2025-01-31T08:15:30"_s << false << 0LL;
        QTest::newRow("no seconds") << u"2025-01-31T08:15Z"_s << false << 0LL;
        QTest::newRow("dot without digits") << u"2025-01-31T08:15:30.Z"_s << false << 0LL;
        QTest::newRow("leading space") << u" 2025-01-31T08:15:30Z"_s << false << 0LL;
        QTest::newRow("trailing text") << u"2025-01-31T08:15:30Z extra"_s << false << 0LL;
        QTest::newRow("day out of month") << u"2025-02-30T08:15:30Z"_s << false << 0LL;
        // Read leniently this would be midnight of 1 February, but an hour above 23 has to be
        // refused.
        QTest::newRow("hour 24") << u"2025-01-31T24:00:00Z"_s << false << 0LL;
        QTest::newRow("offset beyond a day") << u"2025-01-31T08:15:30+25:00"_s << false << 0LL;
    }

    void parseISO() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(qint64, msecsSinceEpoch);
        const std::optional<QDateTime> parsed = DateFormatters::parseISO(text);
        QCOMPARE(parsed.has_value(), valid);
        if (parsed)
            QCOMPARE(parsed->toMSecsSinceEpoch(), msecsSinceEpoch);
    }

    void format_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("compact");
        QTest::addColumn<QString>("full");
        QTest::newRow("another day, shown in local time")
            << u"2025-01-31T08:15:30.123Z"_s << u"01-31 16:15"_s << u"01-31 16:15"_s;
        // 20:30 at -05:00 is 01:30Z on 1 February, which is 09:30 in UTC+8, so both the day and
        // the month change.
        QTest::newRow("offset moves the local day")
            << u"2025-01-31T20:30:00-05:00"_s << u"02-01 09:30"_s << u"02-01 09:30"_s;
        QTest::newRow("no year for another year")
            << u"2019-12-31T23:30:00-08:00"_s << u"01-01 15:30"_s << u"01-01 15:30"_s;
        // Text that does not parse comes back exactly as it was given, in both forms.
        QTest::newRow("space instead of T unchanged")
            << u"2025-01-31 08:15:30Z"_s << u"2025-01-31 08:15:30Z"_s << u"2025-01-31 08:15:30Z"_s;
        QTest::newRow("word unchanged") << u"yesterday"_s << u"yesterday"_s << u"yesterday"_s;
        QTest::newRow("empty unchanged") << QString() << QString() << QString();

        const QTime morning(8, 5, 0);
        // Only the compact form drops the date, and only for a moment on the current local day;
        // the full form keeps it.
        QTest::newRow("today") << utcStampOfLocal(0, morning) << u"08:05"_s << monthDay(0) + u" 08:05"_s;
        // 02:30 here is still yesterday in UTC: the local day decides.
        QTest::newRow("today here, yesterday in UTC")
            << utcStampOfLocal(0, QTime(2, 30)) << u"02:30"_s << monthDay(0) + u" 02:30"_s;
        QTest::newRow("last minute of yesterday")
            << utcStampOfLocal(-1, QTime(23, 59)) << monthDay(-1) + u" 23:59"_s << monthDay(-1) + u" 23:59"_s;
        QTest::newRow("first minute of tomorrow")
            << utcStampOfLocal(1, QTime(0, 1)) << monthDay(1) + u" 00:01"_s << monthDay(1) + u" 00:01"_s;
        // Month and day match today, so a check that ignored the year would wrongly shorten the
        // compact form to "08:05".
        const QDate yearAgo = QDate::currentDate().addYears(-1);
        const QString yearAgoStamp = QDateTime(yearAgo, morning).toUTC().toString(Qt::ISODate);
        QTest::newRow("same day a year ago") << yearAgoStamp << yearAgo.toString(u"MM-dd"_s) + u" 08:05"_s
                                             << yearAgo.toString(u"MM-dd"_s) + u" 08:05"_s;
    }

    void format() {
        QFETCH(QString, text);
        QFETCH(QString, compact);
        QFETCH(QString, full);
        QCOMPARE(DateFormatters::formatCompact(text), compact);
        QCOMPARE(DateFormatters::formatFull(text), full);
    }

    // The zone is read when formatting, not fixed when the program started.
    void followsTheCurrentTimeZone_data() {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("full");
        QTest::newRow("UTC+8") << QByteArray(shanghaiLike) << u"02-01 02:00"_s;
        QTest::newRow("UTC-5") << QByteArray(newYorkLike) << u"01-31 13:00"_s;
        QTest::newRow("UTC") << QByteArray("UTC0") << u"01-31 18:00"_s;
    }

    void followsTheCurrentTimeZone() {
        QFETCH(QByteArray, zone);
        QFETCH(QString, full);
        useZone(zone.constData());
        const QString formatted = DateFormatters::formatFull(u"2025-01-31T18:00:00Z"_s);
        // Restored before the comparison, because a failing QCOMPARE returns at once and would
        // leave the wrong zone to whatever runs next.
        useZone(shanghaiLike);
        QCOMPARE(formatted, full);
    }
};

QTEST_GUILESS_MAIN(TestDateFormatters)
#include "tst_dateformatters.moc"
