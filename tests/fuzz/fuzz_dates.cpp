// The timestamp reader and the two display forms. Two kinds of input, told apart by the
// first byte: free text, and a moment built from the bytes and written the way the daemon
// writes timestamps.
#include "FuzzCheck.h"

#include "model/DateFormatters.h"

#include <QDate>
#include <QRegularExpression>
#include <QTimeZone>

#include <cstdlib>
#include <ctime>

using namespace Qt::StringLiterals;

namespace {

// A zone with daylight saving time, so local display crosses its gaps and overlaps.
void useZoneWithDaylightSaving() {
    static const bool done = [] {
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
        return true;
    }();
    Q_UNUSED(done);
}

void checkDisplayForms(const QString &text) {
    static const QRegularExpression full(u"^\\d{2}-\\d{2} \\d{2}:\\d{2}$"_s);
    static const QRegularExpression compact(u"^(\\d{2}-\\d{2} )?\\d{2}:\\d{2}$"_s);
    const std::optional<QDateTime> moment = DateFormatters::parseISO(text);
    const QString fullForm = DateFormatters::formatFull(text);
    const QString compactForm = DateFormatters::formatCompact(text);
    if (!moment) {
        FUZZ_CHECK(fullForm == text && compactForm == text, text);
        return;
    }
    FUZZ_CHECK(moment->isValid(), text);
    FUZZ_CHECK(full.match(fullForm).hasMatch(), text + u" -> "_s + fullForm);
    FUZZ_CHECK(compact.match(compactForm).hasMatch(), text + u" -> "_s + compactForm);
    FUZZ_CHECK(fullForm.endsWith(compactForm.right(5)), text);

    // Written back as an internet date-time (UTC, milliseconds), it reads as the same moment.
    // Qt prints only years 0001 to 9999 that way: a zone can move the first and the last
    // day of that range across it.
    const QDateTime utc = moment->toUTC();
    if (utc.date().year() < 1 || utc.date().year() > 9999)
        return;
    const QString written = utc.toString(Qt::ISODateWithMs);
    const std::optional<QDateTime> reread = DateFormatters::parseISO(written);
    FUZZ_CHECK(reread.has_value(), text + u" -> "_s + written);
    FUZZ_CHECK(*reread == *moment, text + u" -> "_s + written);
}

// Bytes to a moment: year, month, day, hour, minute, second, fraction digits and zone,
// each from its own byte, reaching a little past every valid range on purpose.
void checkBuiltMoment(const QByteArray &bytes) {
    if (bytes.size() < 12)
        return;
    const auto byte = [&bytes](int i) { return int(uchar(bytes.at(i))); };
    const int year = 1 + (byte(0) << 8 | byte(1)) % 9999;
    const int month = 1 + byte(2) % 13;
    const int day = 1 + byte(3) % 32;
    const int hour = byte(4) % 25;
    const int minute = byte(5) % 61;
    const int second = byte(6) % 61;
    const int digits = byte(7) % 10; // 0 means no fraction
    const qint64 fraction = (qint64(byte(8)) << 16 | byte(9) << 8 | byte(10)) % 1000000000;
    const int zoneMinutes = (byte(11) % 113 - 56) * 15; // -14:00 .. +14:00 in quarter hours

    QString text = u"%1-%2-%3T%4:%5:%6"_s.arg(year, 4, 10, QChar(u'0'))
                       .arg(month, 2, 10, QChar(u'0'))
                       .arg(day, 2, 10, QChar(u'0'))
                       .arg(hour, 2, 10, QChar(u'0'))
                       .arg(minute, 2, 10, QChar(u'0'))
                       .arg(second, 2, 10, QChar(u'0'));
    QString fractionDigits = QString::number(fraction).rightJustified(9, u'0');
    if (digits > 0)
        text += u'.' + fractionDigits.left(digits);
    if (zoneMinutes == 0 && byte(11) % 2 == 0) {
        text += u'Z';
    } else {
        const int offset = qAbs(zoneMinutes);
        text += (zoneMinutes < 0 ? u'-' : u'+') + u"%1:%2"_s.arg(offset / 60, 2, 10, QChar(u'0'))
                                                      .arg(offset % 60, 2, 10, QChar(u'0'));
    }

    const QDate date(year, month, day);
    // ".5" is 500 ms, ".0005" is 0 ms.
    const int millisecond = (fractionDigits.left(digits) + u"000"_s).left(3).toInt();
    const QTime time(hour, minute, second, millisecond);
    const bool valid = date.isValid() && time.isValid();
    const std::optional<QDateTime> parsed = DateFormatters::parseISO(text);
    FUZZ_CHECK(parsed.has_value() == valid, text);
    if (!valid)
        return;
    // Digits beyond milliseconds are cut off, never rounded into the next millisecond.
    const QDateTime expected(date, time, QTimeZone(zoneMinutes * 60));
    FUZZ_CHECK(*parsed == expected, text + u" != "_s + expected.toString(Qt::ISODateWithMs));
    checkDisplayForms(text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    useZoneWithDaylightSaving();
    if (size == 0)
        return 0;
    const QByteArray rest = fuzzBytes(data + 1, size - 1);
    if (data[0] % 2 == 0)
        checkDisplayForms(QString::fromUtf8(rest));
    else
        checkBuiltMoment(rest);
    return 0;
}
