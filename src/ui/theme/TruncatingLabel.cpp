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

QString TruncatingLabel::displayedText() const {
    const QFontMetricsF metrics(font());
    return metrics.elidedText(text(), Qt::ElideRight, contentsRect().width());
}

QSize TruncatingLabel::minimumSizeHint() const {
    // Room for the ellipsis alone: the label may be squeezed down to that.
    const QFontMetricsF metrics(font());
    const QMargins m = contentsMargins();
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
