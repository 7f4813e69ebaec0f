/*
 * Each tick moves the clamped time first, then checks the blink schedule against it and drains the
 * burst by the same step, so late ticks stretch both.
 */
#include "ui/pet/PetAnimationClock.h"

#include <QRandomGenerator>

#include <algorithm>

PetAnimationClock::PetAnimationClock()
    : PetAnimationClock([] {
        return minBlinkInterval +
               (maxBlinkInterval - minBlinkInterval) * QRandomGenerator::global()->generateDouble();
    }) {}

PetAnimationClock::PetAnimationClock(BlinkIntervalSource nextInterval)
    : m_nextInterval(std::move(nextInterval)) {}

void PetAnimationClock::advance(double seconds) {
    const double step = std::clamp(seconds, 0.0, maxStepSeconds);
    m_time += step;
    if (m_time >= m_nextBlinkTime) {
        m_blinkProgress += 0.25;
        // The eighth quarter reaches 2 and ends the blink; the next wait counts from this tick,
        // not from the blink's start.
        if (m_blinkProgress >= 2) {
            m_blinkProgress = 0;
            m_nextBlinkTime = m_time + m_nextInterval();
        }
    }
    if (m_ringBurstRemaining > 0)
        m_ringBurstRemaining = std::max(m_ringBurstRemaining - step, 0.0);
}

double PetAnimationClock::blinkAmount() const {
    return m_blinkProgress <= 1 ? m_blinkProgress : std::max(2 - m_blinkProgress, 0.0);
}
