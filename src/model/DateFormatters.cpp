#include "model/DateFormatters.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

const QLocale &chineseLocale() {
    static const QLocale locale(u"zh_CN"_s);
    return locale;
}

QString formatLocal(const QDateTime &moment, const QString &pattern) {
    return chineseLocale().toString(moment.toLocalTime(), pattern);
}

} // namespace

std::optional<QDateTime> DateFormatters::parseISO(const QString &text) {
    // QDateTime's ISO reader is lenient (it takes a space for "T", a missing zone, a
    // bare date, hour 24); the daemon's timestamps are strict internet date-times, so
    // the shape is checked first and Qt only does the calendar arithmetic.
    static const QRegularExpression internetDateTime(
        u"^(\\d{4}-\\d{2}-\\d{2}T(?:[01]\\d|2[0-3]):\\d{2}:\\d{2})(?:\\.(\\d{1,9}))?(Z|[+-]\\d{2}:\\d{2})$"_s);
    const QRegularExpressionMatch match = internetDateTime.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // Qt rounds digits beyond milliseconds, which can carry 23:59:59.9999 into the next
    // day; cutting them off keeps the moment inside the second that was written.
    QString normalized = match.captured(1);
    if (match.hasCaptured(2))
        normalized += u'.' + match.captured(2).left(3);
    normalized += match.captured(3);
    const QDateTime parsed = QDateTime::fromString(normalized, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

QString DateFormatters::formatCompact(const QString &text) {
    const std::optional<QDateTime> moment = parseISO(text);
    if (!moment)
        return text;
    if (moment->toLocalTime().date() == QDate::currentDate())
        return formatLocal(*moment, u"HH:mm"_s);
    return formatLocal(*moment, u"MM-dd HH:mm"_s);
}

QString DateFormatters::formatFull(const QString &text) {
    const std::optional<QDateTime> moment = parseISO(text);
    if (!moment)
        return text;
    return formatLocal(*moment, u"MM-dd HH:mm"_s);
}
