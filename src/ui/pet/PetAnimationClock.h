#pragma once

#include <functional>

// The pet's animation time and the two schedules that run on it: blinks and bell bursts.
// Time moves by the real time between ticks (a 33 ms timer is not 1/30 s, and timers run
// late), but by no more than two frames' worth, so a stalled main thread slows the
// animation down instead of making it jump. Blinks count frames. It is plain state: it
// survives while the pet is hidden and carries on when it is shown again.
class PetAnimationClock {
public:
    static constexpr double tickSeconds = 1.0 / 30.0;
    static constexpr double maxStepSeconds = 2 * tickSeconds;
    static constexpr double firstBlinkTime = 3.2;
    static constexpr double burstSeconds = 2.6;
    static constexpr double minBlinkInterval = 2.8;
    static constexpr double maxBlinkInterval = 5.2;

    // Seconds until the next blink, somewhere in [2.8, 5.2]; called once per blink.
    using BlinkIntervalSource = std::function<double()>;

    PetAnimationClock();
    explicit PetAnimationClock(BlinkIntervalSource nextInterval);

    // One tick after `seconds` of real time: T moves on by that (at most maxStepSeconds),
    // the blink advances by a quarter and the burst decays.
    void advance(double seconds = tickSeconds);
    // A bell burst at full length, also when one is running.
    void startBurst() { m_ringBurstRemaining = burstSeconds; }

    double time() const { return m_time; }
    double ringBurstRemaining() const { return m_ringBurstRemaining; }
    double nextBlinkTime() const { return m_nextBlinkTime; }
    double blinkProgress() const { return m_blinkProgress; }
    // Lids close over four ticks and open over four: 0.25, 0.5, 0.75, 1, 0.75, 0.5, 0.25, 0.
    double blinkAmount() const;

private:
    BlinkIntervalSource m_nextInterval;
    double m_time = 0;
    double m_ringBurstRemaining = 0;
    double m_nextBlinkTime = firstBlinkTime;
    double m_blinkProgress = 0;
};
