/*
 * Draws a single line of text, shortened to the width at hand. paintEvent() replaces QLabel's own
 * drawing and asks displayedText() for the string each time, so a new width, font or text needs no
 * cached state to be refreshed.
 */
#include "ui/theme/TruncatingLabel.h"

#include <QFontMetricsF>
#include <QPainter>

TruncatingLabel::TruncatingLabel(const QString &text, QWidget *parent)
    : QLabel(text, parent)
    , m_textColor(BurrowlyTheme::Token::foreground) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void TruncatingLabel::setTextColor(const ThemeColor &color) {
    if (m_textColor == color)
        return;
    m_textColor = color;
    update();
}

void TruncatingLabel::setKeptSuffixLength(qsizetype length) {
    m_keptSuffixLength = length;
    update();
}

QString TruncatingLabel::displayedText() const {
    const QFontMetricsF metrics(font());
    const qreal width = contentsRect().width();
    const QString whole = text();
    // The stored length is unchecked, so it is clamped here: negative counts as 0, and too long as
    // the whole text.
    const qsizetype kept = qBound(qsizetype(0), m_keptSuffixLength, whole.size());
    if (kept == 0 || metrics.horizontalAdvance(whole) <= width)
        return metrics.elidedText(whole, Qt::ElideRight, width);
    const QString suffix = whole.right(kept);
    // The suffix is measured first and the head gets the rest: at width 100, a suffix of 30 leaves
    // 70 for the head with its ellipsis.
    const qreal room = width - metrics.horizontalAdvance(suffix);
    const QString head = whole.left(whole.size() - kept);
    // Shorter than the ellipsis, the head could not even say it was cut.
    if (room < metrics.horizontalAdvance(QStringLiteral("…")))
        return metrics.elidedText(whole, Qt::ElideRight, width);
    return metrics.elidedText(head, Qt::ElideRight, room) + suffix;
}

QSize TruncatingLabel::minimumSizeHint() const {
    // Room for the ellipsis alone: the label may be squeezed down to that.
    const QFontMetricsF metrics(font());
    const QMargins m = contentsMargins();
    // Rounded up, since a fraction of a pixel too little would not hold the ellipsis.
    return QSize(qCeil(metrics.horizontalAdvance(QStringLiteral("…"))) + m.left() + m.right(),
                 QLabel::sizeHint().height());
}

void TruncatingLabel::paintEvent(QPaintEvent *) {
    if (text().isEmpty())
        return;
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(m_textColor.resolve());
    painter.drawText(contentsRect(), int(alignment()) | Qt::TextSingleLine, displayedText());
}
