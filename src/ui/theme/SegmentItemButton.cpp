#include "ui/theme/SegmentItemButton.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {

// Room on either side of the title when the control is laid out at its natural width.
constexpr qreal kTitleMargin = 12.0;

} // namespace

SegmentItemButton::SegmentItemButton(const QString &rawTitle, int tag, QWidget *parent)
    : QAbstractButton(parent)
    , m_rawTitle(rawTitle)
    , m_tag(tag) {
    // A Tab stop whose checked state tells assistive technology which segment is chosen;
    // only one of a control's segments is checked at a time.
    setFocusPolicy(Qt::TabFocus);
    setCheckable(true);
    setAutoExclusive(true);
    setText(rawTitle);
    updateAppearance();
}

void SegmentItemButton::setSelectedSegment(bool selected) {
    m_isSelectedSegment = selected;
    if (isChecked() != selected)
        setChecked(selected);
}

void SegmentItemButton::setRawTitle(const QString &title) {
    m_rawTitle = title;
    setText(title);
}

QFont SegmentItemButton::titleFont() const {
    return BurrowlyTheme::font(fontSize, m_isSelectedSegment ? QFont::Medium : QFont::Normal);
}

ThemeColor SegmentItemButton::titleColor() const {
    return m_isSelectedSegment ? BurrowlyTheme::Token::foreground : BurrowlyTheme::Token::mutedForeground;
}

void SegmentItemButton::updateAppearance() {
    setFont(titleFont());
    updateGeometry();
    update();
}

QSize SegmentItemButton::sizeHint() const {
    const QFontMetricsF metrics(titleFont());
    return QSize(qCeil(metrics.horizontalAdvance(m_rawTitle) + 2 * kTitleMargin), qCeil(metrics.height()));
}

QSize SegmentItemButton::minimumSizeHint() const {
    return QSize(0, sizeHint().height());
}

void SegmentItemButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF bounds(rect());
    if (m_isSelectedSegment) {
        const QRectF shape = bounds.adjusted(0.5, 0.5, -0.5, -0.5);
        if (shape.width() > 0 && shape.height() > 0) {
            QPainterPath capsule;
            capsule.addRoundedRect(shape, shape.height() / 2, shape.height() / 2);
            painter.fillPath(capsule, BurrowlyTheme::card());
            painter.strokePath(capsule, QPen(BurrowlyTheme::border(), selectedStrokeWidth));
        }
    }
    // Only the keyboard brings the focus here, and it must be seen where it is.
    if (hasFocus()) {
        const QRectF ring = bounds.adjusted(1, 1, -1, -1);
        if (ring.width() > 0 && ring.height() > 0) {
            QPainterPath capsule;
            capsule.addRoundedRect(ring, ring.height() / 2, ring.height() / 2);
            painter.strokePath(capsule, QPen(BurrowlyTheme::primary(), 2));
        }
    }
    const QFont font = titleFont();
    const QFontMetricsF metrics(font);
    const qreal width = metrics.horizontalAdvance(m_rawTitle);
    const QPointF origin(bounds.center().x() - width / 2, bounds.center().y() - metrics.height() / 2 - 0.5);
    painter.setFont(font);
    painter.setPen(titleColor().resolve());
    painter.drawText(QPointF(origin.x(), origin.y() + metrics.ascent()), m_rawTitle);
}
