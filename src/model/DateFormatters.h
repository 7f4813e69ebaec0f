#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// Timestamps of the daemon's records and their short Chinese-locale display forms.
// Display uses the "zh_CN" locale and the system's current time zone (TZ).
class DateFormatters {
public:
    DateFormatters() = delete;

    // Internet date-time, with or without fractional seconds, and a zone designator
    // ("Z" or ±HH:MM): 2025-01-31T08:15:30.123Z, 2025-01-31T08:15:30+08:00.
    // Anything else — a space instead of "T", a missing zone, a word — is absent.
    static std::optional<QDateTime> parseISO(const QString &text);
    // "HH:mm" for a moment of today (local), "MM-dd HH:mm" otherwise; unparseable text
    // comes back unchanged.
    static QString formatCompact(const QString &text);
    // Always "MM-dd HH:mm"; unparseable text comes back unchanged.
    static QString formatFull(const QString &text);
};
