/*
 * Uses QTextLayout to break and measure text without painting it, so that callers can size a
 * widget and draw its lines themselves.
 */
#include "ui/controls/TextLines.h"

#include <QFontMetricsF>
#include <QTextLayout>

namespace TextLines {

QStringList wrap(const QString &text, const QFont &font, qreal width, int maxLines) {
    QString flowing = text;
    // QTextLayout breaks at a line separator, not at "\n". The swap is one character for one, so
    // positions stay the same.
    flowing.replace(u'\n', QChar::LineSeparator);
    const QFontMetricsF metrics(font);
    QTextLayout layout(flowing, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // A width of zero or less, as margins can leave it, is laid out as one pixel.
        line.setLineWidth(qMax(1.0, width));
        // With maxLines 3, two lines are kept as laid out and the third receives all the remaining
        // text, which elidedText() shortens only if it is too wide.
        if (maxLines > 0 && lines.size() == maxLines - 1) {
            QString rest = flowing.mid(line.textStart());
            rest.replace(QChar::LineSeparator, u' ');
            lines.append(metrics.elidedText(rest.trimmed(), Qt::ElideRight, width));
            break;
        }
        QString part = flowing.mid(line.textStart(), line.textLength());
        // The layout counts the break and trailing spaces as part of the line.
        while (part.endsWith(QChar::LineSeparator) || part.endsWith(u' '))
            part.chop(1);
        lines.append(part);
    }
    layout.endLayout();
    if (lines.isEmpty())
        lines.append(QString());
    return lines;
}

LineBox lineBox(const QString &text, const QFont &font) {
    const QFontMetricsF metrics(font);
    LineBox box{metrics.ascent(), metrics.descent()};
    if (text.isEmpty())
        return box;
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) {
        // Asking for as many columns as there are characters keeps the text on one line without
        // knowing a width.
        line.setNumColumns(int(text.size()));
        box.ascent = qMax(box.ascent, line.ascent());
        box.descent = qMax(box.descent, line.descent());
    }
    layout.endLayout();
    return box;
}

} // namespace TextLines
