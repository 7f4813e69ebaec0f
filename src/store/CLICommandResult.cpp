#include "store/CLICommandResult.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

bool isLineBreak(QChar c) {
    switch (c.unicode()) {
    case 0x000A: // line feed
    case 0x000B: // vertical tab
    case 0x000C: // form feed
    case 0x000D: // carriage return
    case 0x0085: // next line
    case 0x2028: // line separator
    case 0x2029: // paragraph separator
        return true;
    default:
        return false;
    }
}

} // namespace

QString CLICommandResult::message() const {
    // A failing program that wrote to stderr explains itself there, even if all it wrote
    // was blank: then the exit status is more honest than some unrelated stdout line.
    const QString &source = ok ? stdout : (stderr.isEmpty() ? stdout : stderr);

    QString last;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= source.size(); ++i) {
        if (i < source.size() && !isLineBreak(source.at(i)))
            continue;
        const QString line = source.mid(start, i - start).trimmed();
        if (!line.isEmpty())
            last = line;
        start = i + 1;
    }
    if (!last.isEmpty())
        return last;
    if (ok)
        return u"完成"_s;
    return u"命令执行失败（退出码 "_s + QString::number(exitCode) + u"）"_s;
}
