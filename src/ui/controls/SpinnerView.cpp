/*
 * Draws a ring of ticks whose fading pattern moves on by one tick per timer step. Show and hide
 * events start and stop the timer, and each timeout advances the phase from which painting derives
 * the opacities. Hiding leaves the phase alone, so the ring resumes where it stopped.
 */
#include "ui/controls/SpinnerView.h"

#include "platform/Clock.h"
#include "ui/theme/BurrowlyTheme.h"

#include <QPainter>
#include <QtMath>

SpinnerView::SpinnerView(QWidget *parent)
    : QWidget(parent)
    , m_timer(Clock::instance().createTimer(this)) {
    setFixedSize(side, side);
    setAccessibleName(QStringLiteral("正在拟稿"));
    m_timer->setSingleShot(false);
    connect(m_timer, &ClockTimer::timeout, this, [this] {
        m_phase = (m_phase + 1) % tickCount;
        update();
    });
}

bool SpinnerView::isSpinning() const {
    return m_timer->isActive();
}

void SpinnerView::showEvent(QShowEvent *event) {
    m_timer->start(stepMs);
    QWidget::showEvent(event);
}

void SpinnerView::hideEvent(QHideEvent *event) {
    m_timer->stop();
    QWidget::hideEvent(event);
}

void SpinnerView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.translate(width() / 2.0, height() / 2.0);
    // The pixel left free holds the round caps, which reach 0.9 beyond the line's end.
    const qreal outer = side / 2.0 - 1;
    const qreal inner = outer * 0.45;
    QColor color = BurrowlyTheme::mutedForeground();
    for (int i = 0; i < tickCount; ++i) {
        // The tick at the current phase is the darkest; the others fade behind it.
        const int age = (m_phase - i + tickCount) % tickCount;
        // Opacity runs from 1.0 at age 0 to 0.2 at age 7. At phase 2, tick 2 has age 0, tick 1 age
        // 1 and tick 3, next in turn, age 7.
        color.setAlphaF(float(1.0 - 0.8 * age / (tickCount - 1)));
        painter.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap));
        // The quarter turn taken off puts tick 0 at the top; as y grows downwards, the ticks run
        // clockwise.
        const qreal angle = 2 * M_PI * i / tickCount - M_PI / 2;
        painter.drawLine(QPointF(qCos(angle) * inner, qSin(angle) * inner),
                         QPointF(qCos(angle) * outer, qSin(angle) * outer));
    }
}
