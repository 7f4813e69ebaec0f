#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace TextLines {

// The lines text wraps into at width (at word boundaries, or anywhere in a word too long
// for a line), at most maxLines of them when maxLines > 0; the last line allowed takes
// the rest of the text and ends in "…" when it does not fit. Line breaks in the text
// start new lines. Never empty: empty text is one empty line.
QStringList wrap(const QString &text, const QFont &font, qreal width, int maxLines);

// How far one line of text reaches above and below its baseline when drawn in font,
// the fonts that stand in for characters it lacks included: a Chinese fallback is taller
// than most Latin fonts, so a line box sized from the font alone cuts off descenders.
struct LineBox {
    qreal ascent = 0;
    qreal descent = 0;
    qreal height() const { return ascent + descent; }
};
LineBox lineBox(const QString &text, const QFont &font);

} // namespace TextLines
