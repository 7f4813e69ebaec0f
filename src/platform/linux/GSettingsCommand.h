#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// The gsettings tool's command lines and the GVariant text its values are written in. Every
// value goes to the tool as one argument of its own, never through a shell, and strings are
// quoted here so that a quote or a backslash in one cannot end it early.
namespace GSettingsCommand {

// "SCHEMA" or, for a relocatable schema, "SCHEMA:/path/".
QString schemaAt(const QString &schema, const QString &path = QString());

QStringList get(const QString &schemaAtPath, const QString &key);
QStringList set(const QString &schemaAtPath, const QString &key, const QString &valueText);
// One line per key: "SCHEMA KEY VALUE".
QStringList listRecursively(const QString &schemaAtPath);

// A string as GVariant text: single quotes, with backslash and quote escaped.
QString quote(const QString &text);
// A string array as GVariant text.
QString quoteList(const QStringList &texts);

// A string ('a') or an array of strings (['a', "b"], @as []) read from GVariant text; none
// for anything else.
std::optional<QStringList> parseStrings(const QString &valueText);

// One "SCHEMA KEY VALUE" line of listRecursively.
struct Entry {
    QString schema;
    QString key;
    QString valueText;
};
std::optional<Entry> parseEntry(const QString &line);

// Runs the tool and returns its standard output; none when it is missing, fails or takes
// longer than the timeout.
std::optional<QByteArray> run(const QStringList &arguments, int timeoutMs = 5000);

} // namespace GSettingsCommand
