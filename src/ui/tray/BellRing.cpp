/*
 * Runs a repeating timer that counts steps and emits a damped sine swing for each.
 */
#include "ui/tray/BellRing.h"

#include "platform/Clock.h"

#include <cmath>
#include <numbers>

BellRing::BellRing(QObject *parent)
    : QObject(parent)
    , m_timer(Clock::instance().createTimer(this)) {
    m_timer->setSingleShot(false);
    connect(m_timer, &ClockTimer::timeout, this, &BellRing::tick);
}

qreal BellRing::swingAt(int step) {
    const qreal t = qreal(step) / tickCount;
    if (t >= 1)
        return 0;
    // One oscillation takes 9 ticks; step 1 gives sin 40° × 0.42 × 35/36, about 0.26.
    return std::sin(8 * std::numbers::pi * t) * 0.42 * (1 - t);
}

void BellRing::start() {
    m_step = 0;
    m_ringing = true;
    m_timer->start(tickMs);
}

void BellRing::tick() {
    ++m_step;
    if (m_step >= tickCount) {
        m_timer->stop();
        // Cleared before the final signal, so its receivers already see isRinging() as false.
        m_ringing = false;
    }
    Q_EMIT swung(swingAt(m_step));
}
