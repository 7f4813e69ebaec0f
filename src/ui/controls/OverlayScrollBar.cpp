/*
 * Paints a thumb on top of a scroll area and turns mouse input on it into changes of the area's
 * hidden vertical bar. That bar alone holds range and position: the thumb is computed from it
 * whenever needed, the mouse handlers write to it, and its signals bring the repaint. The only
 * state kept here is where the thumb was grabbed, held from press to release.
 */
#include "ui/controls/OverlayScrollBar.h"

#include "ui/theme/BurrowlyTheme.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

OverlayScrollBar::OverlayScrollBar(QAbstractScrollArea *area)
    : QWidget(area)
    , m_area(area)
    , m_bar(area->verticalScrollBar()) {
    setObjectName(QStringLiteral("overlayScrollBar"));
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Keeps mouse events on the strip from passing on to the scroll area, its parent.
    setAttribute(Qt::WA_NoMousePropagation);
    connect(m_bar, &QScrollBar::rangeChanged, this, [this] { rangeChanged(); });
    connect(m_bar, &QScrollBar::valueChanged, this, [this] { update(); });
    area->installEventFilter(this);
    reposition();
    // Sets the first visibility; the signal reports only later changes of the range.
    rangeChanged();
}

bool OverlayScrollBar::eventFilter(QObject *watched, QEvent *event) {
    // Compared as the parent object: a scroll area that is being destroyed still sends
    // events (a focus-out while it lets go of the focus), and by then it is no longer a
    // QAbstractScrollArea that the guarded pointer could be read as.
    if (watched == parent() && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        reposition();
    return QWidget::eventFilter(watched, event);
}

void OverlayScrollBar::reposition() {
    if (!m_area)
        return;
    setGeometry(m_area->width() - barWidth, 0, barWidth, m_area->height());
    // Siblings such as the viewport must not cover the strip.
    raise();
}

void OverlayScrollBar::rangeChanged() {
    setVisible(m_bar->maximum() > m_bar->minimum());
    reposition();
    update();
}

QRectF OverlayScrollBar::thumbRect() const {
    const int range = m_bar->maximum() - m_bar->minimum();
    if (range <= 0)
        return {};
    // Two pixels stay free at each end, hence the 2 added to the offset below.
    const qreal track = height() - 4;
    const qreal page = m_bar->pageStep();
    // The thumb takes the page's share of the whole content (range + page). With height 204, range
    // 300 and page 100, the track is 200 and the thumb 50 long; at value 150 its offset is 150 *
    // 150 / 300 = 75, so its top lies at 77.
    const qreal length = qBound(qreal(minimumThumbLength), track * page / (range + page), track);
    const qreal offset = (track - length) * (m_bar->value() - m_bar->minimum()) / range;
    return QRectF((barWidth - thumbWidth) / 2.0, 2 + offset, thumbWidth, length);
}

void OverlayScrollBar::paintEvent(QPaintEvent *) {
    const QRectF thumb = thumbRect();
    if (thumb.isEmpty())
        return;
    QPainterPath capsule;
    capsule.addRoundedRect(thumb, thumbWidth / 2.0, thumbWidth / 2.0);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QColor fill = BurrowlyTheme::mutedForeground();
    // Tests whether an offset is held, not its value: a grab at the thumb's very top edge, offset
    // 0, is a drag too.
    fill.setAlphaF(m_dragOffset ? 0.7f : 0.45f);
    painter.fillPath(capsule, fill);
}

void OverlayScrollBar::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton)
        return;
    const QRectF thumb = thumbRect();
    const qreal y = event->position().y();
    // Only the height of the press matters, so the margins beside the thumb grab it as well. A
    // press above or below it scrolls by one page instead.
    if (thumb.contains(QPointF(thumb.center().x(), y))) {
        m_dragOffset = y - thumb.top();
    } else {
        m_bar->triggerAction(y < thumb.top() ? QAbstractSlider::SliderPageStepSub
                                             : QAbstractSlider::SliderPageStepAdd);
    }
    update();
}

void OverlayScrollBar::mouseMoveEvent(QMouseEvent *event) {
    if (!m_dragOffset)
        return;
    const QRectF thumb = thumbRect();
    const qreal travel = height() - 4 - thumb.height();
    // No room to move, and a divisor of zero below.
    if (travel <= 0)
        return;
    // The inverse of thumbRect(). In its example, a thumb grabbed 10 below its top and dragged to
    // y = 87 gives 87 - 10 - 2 = 75, and 75 / 150 * 300 sets the value 150.
    const qreal top = qBound(0.0, event->position().y() - *m_dragOffset - 2, travel);
    const int range = m_bar->maximum() - m_bar->minimum();
    m_bar->setValue(m_bar->minimum() + qRound(top / travel * range));
}

void OverlayScrollBar::mouseReleaseEvent(QMouseEvent *) {
    m_dragOffset.reset();
    update();
}

void OverlayScrollBar::wheelEvent(QWheelEvent *event) {
    // The strip lies over the content; the wheel scrolls the content as if it were not there.
    if (m_area)
        QApplication::sendEvent(m_area->viewport(), event);
}
