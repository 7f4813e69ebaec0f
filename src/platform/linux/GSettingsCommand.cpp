/*
 * Builds argument lists for the gsettings tool, runs it, and converts between Qt strings and the
 * GVariant text it reads and prints. The builders only return arguments; nothing happens until
 * they are passed to run, whose output then goes to parseStrings or, line by line, through
 * parseEntry first. Failures are reported as an empty optional, without a reason. No state is kept
 * between calls, but run blocks the calling thread.
 */
#include "platform/linux/GSettingsCommand.h"

#include <QProcess>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace GSettingsCommand {

QString schemaAt(const QString &schema, const QString &path) {
    return path.isEmpty() ? schema : schema + u':' + path;
}

QStringList get(const QString &schemaAtPath, const QString &key) {
    return {u"get"_s, schemaAtPath, key};
}

QStringList set(const QString &schemaAtPath, const QString &key, const QString &valueText) {
    return {u"set"_s, schemaAtPath, key, valueText};
}

QStringList listRecursively(const QString &schemaAtPath) {
    return {u"list-recursively"_s, schemaAtPath};
}

QString quote(const QString &text) {
    QString quoted = u"'"_s;
    for (const QChar c : text) {
        // The backslash goes in before the character it protects: it's becomes 'it\'s'.
        if (c == u'\\' || c == u'\'')
            quoted += u'\\';
        quoted += c;
    }
    return quoted + u'\'';
}

QString quoteList(const QStringList &texts) {
    // An empty array does not show its element type, so the text has to carry the annotation for
    // an array of strings.
    if (texts.isEmpty())
        return u"@as []"_s;
    QStringList quoted;
    for (const QString &text : texts)
        quoted << quote(text);
    return u'[' + quoted.join(u", "_s) + u']';
}

namespace {

// Reads one quoted string at `at` (either quote character, GVariant escapes), moving `at`
// past it.
std::optional<QString> readString(const QString &text, qsizetype &at) {
    // Failure is an empty optional, distinct from the empty string that '' yields. On success `at`
    // stands just after the closing quote; on failure it may have moved.
    if (at >= text.size() || (text[at] != u'\'' && text[at] != u'"'))
        return std::nullopt;
    const QChar quoteChar = text[at++];
    QString value;
    while (at < text.size()) {
        const QChar c = text[at++];
        // Only the quote character that opened the string closes it; the other one is ordinary
        // text, as in "it's".
        if (c == quoteChar)
            return value;
        if (c != u'\\') {
            value += c;
            continue;
        }
        if (at >= text.size())
            return std::nullopt;
        const QChar escaped = text[at++];
        switch (escaped.unicode()) {
        case 'n':
            value += u'\n';
            break;
        case 't':
            value += u'\t';
            break;
        default:
            // Covers the escaped backslash and both quotes, which stand for themselves.
            value += escaped;
        }
    }
    return std::nullopt;
}

void skipSpaces(const QString &text, qsizetype &at) {
    while (at < text.size() && text[at].isSpace())
        ++at;
}

} // namespace

std::optional<QStringList> parseStrings(const QString &valueText) {
    QString text = valueText.trimmed();
    // Drops the three characters of the type annotation, so "@as []" continues as "[]".
    if (text.startsWith(u"@as"_s))
        text = text.mid(3).trimmed();
    qsizetype at = 0;
    if (!text.startsWith(u'[')) {
        std::optional<QString> single = readString(text, at);
        skipSpaces(text, at);
        // Anything left after the string makes the whole value invalid, rather than being silently
        // dropped.
        if (!single || at != text.size())
            return std::nullopt;
        return QStringList{*single};
    }
    ++at;
    QStringList values;
    skipSpaces(text, at);
    if (at < text.size() && text[at] == u']')
        return at + 1 == text.size() ? std::optional<QStringList>(values) : std::nullopt;
    // Each round reads one string and then needs a comma or the final bracket. For ['a', "b"], the
    // first string ends at index 4, the comma leads on to the second at 6, and the bracket at 9 is
    // the last of 10 characters, so both values are returned.
    while (at < text.size()) {
        skipSpaces(text, at);
        std::optional<QString> value = readString(text, at);
        if (!value)
            return std::nullopt;
        values << *value;
        skipSpaces(text, at);
        if (at < text.size() && text[at] == u',') {
            ++at;
            continue;
        }
        if (at < text.size() && text[at] == u']' && at + 1 == text.size())
            return values;
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<Entry> parseEntry(const QString &line) {
    const qsizetype first = line.indexOf(u' ');
    const qsizetype second = first < 0 ? -1 : line.indexOf(u' ', first + 1);
    // Rejects a line with fewer than two spaces, an empty schema or an empty key. Only the first
    // two spaces split, so the value keeps its own: "s k 'a b'" gives s, k and 'a b'.
    if (first <= 0 || second <= first + 1)
        return std::nullopt;
    return Entry{line.left(first), line.mid(first + 1, second - first - 1), line.mid(second + 1)};
}

std::optional<QByteArray> run(const QStringList &arguments, int timeoutMs) {
    const QString program = QStandardPaths::findExecutable(u"gsettings"_s);
    if (program.isEmpty())
        return std::nullopt;
    QProcess process;
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    // This also fails when the program could not be started. After a kill, the short second wait
    // lets the child end before the QProcess is destroyed.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    // A successful command that prints nothing returns an empty array inside the optional, so
    // callers must test the optional and not its content.
    return process.readAllStandardOutput();
}

} // namespace GSettingsCommand
