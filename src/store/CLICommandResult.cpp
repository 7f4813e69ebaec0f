#include "store/CLICommandResult.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

// Written as one expression on the code unit: the scan below runs over every character of
// a flooded line, and this keeps it cheap even in an unoptimised build.
constexpr bool isLineBreak(char16_t c) {
    return (c >= 0x000A && c <= 0x000D)   // line feed, vertical tab, form feed, carriage return
           || c == 0x0085                 // next line
           || c == 0x2028 || c == 0x2029; // line and paragraph separators
}

// A line longer than anyone reads is cut, whole characters kept, and ends in "…": labels
// lay out all the text they are given, and a program may print megabytes on one line.
QString shown(QStringView line) {
    if (line.size() <= CLICommandResult::maxMessageLength)
        return line.toString();
    qsizetype cut = CLICommandResult::maxMessageLength - 1;
    if (line.at(cut - 1).isHighSurrogate())
        --cut;
    return line.first(cut).toString() + u'…';
}

} // namespace

QString CLICommandResult::message() const {
    // A failing program that wrote to stderr explains itself there, even if all it wrote
    // was blank: then the exit status is more honest than some unrelated stdout line.
    const QStringView source = ok ? stdout : (stderr.isEmpty() ? stdout : stderr);

    // From the end backwards, so a flood of output costs no more than its last line.
    const char16_t *const begin = source.utf16();
    const char16_t *end = begin + source.size();
    while (end > begin) {
        const char16_t *start = end;
        while (start > begin && !isLineBreak(start[-1]))
            --start;
        const QStringView line = QStringView(start, end).trimmed();
        if (!line.isEmpty())
            return shown(line);
        if (start == begin)
            break;
        end = start - 1;
    }
    if (ok)
        return u"完成"_s;
    return u"命令执行失败（退出码 "_s + QString::number(exitCode) + u"）"_s;
}

CLICommandResult::AgentSetup CLICommandResult::agentSetup() const {
    if (ok)
        return AgentSetup::none;
    switch (exitCode) {
    case agentLoginRequiredExitCode:
        return AgentSetup::login;
    case agentNotInstalledExitCode:
        return AgentSetup::install;
    default:
        return AgentSetup::none;
    }
}
