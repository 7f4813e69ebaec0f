#include "ui/theme/BadgePillView.h"

#include "ui/theme/TruncatingLabel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

BadgePillView::BadgePillView(const QString &text, const ThemeColor &bg, const ThemeColor &fg, QWidget *parent)
    : QWidget(parent)
    , m_label(new TruncatingLabel(text, this))
    , m_bgColor(bg) {
    m_label->setFont(BurrowlyTheme::font(fontSize, QFont::Medium));
    m_label->setTextColor(fg);
    // The text never gives way to its neighbours: the pill is exactly as wide as it.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    layoutLabel();
}

void BadgePillView::configure(const QString &text, const ThemeColor &bg, const ThemeColor &fg) {
    m_label->setText(text);
    m_label->setTextColor(fg);
    m_bgColor = bg;
    updateGeometry();
    layoutLabel();
    update();
}

QString BadgePillView::text() const {
    return m_label->text();
}

ThemeColor BadgePillView::fgColor() const {
    return m_label->textColor();
}

QSize BadgePillView::sizeHint() const {
    const QFontMetricsF metrics(m_label->font());
    const qreal textWidth = m_label->text().isEmpty() ? 0.0 : metrics.horizontalAdvance(m_label->text());
    return QSize(qCeil(textWidth + 2 * horizontalInset), qCeil(metrics.height() + 2 * verticalInset));
}

void BadgePillView::resizeEvent(QResizeEvent *) {
    layoutLabel();
}

void BadgePillView::layoutLabel() {
    // Widget geometry is whole pixels, so the label takes the pixel row above and below
    // its half-pixel inset and centres the line: the text lands where the exact inset
    // puts it.
    const int v = qFloor(verticalInset);
    const int h = qRound(horizontalInset);
    m_label->setGeometry(rect().adjusted(h, v, -h, -v));
}

void BadgePillView::paintEvent(QPaintEvent *) {
    const QRectF bounds(rect());
    QPainterPath capsule;
    capsule.addRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillPath(capsule, m_bgColor.resolve());
}
