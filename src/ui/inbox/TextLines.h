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

} // namespace TextLines
