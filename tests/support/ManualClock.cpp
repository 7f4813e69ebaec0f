/*
 * Keeps simulated time for tests: it moves only inside advance(), which steps from deadline to
 * deadline and fires timers on the way. Each timer takes its deadline from the clock's elapsed
 * milliseconds, and the clock holds its timers through guarded pointers, so a timer deleted by its
 * owner drops out.
 */
#include "ManualClock.h"

#include <limits>

class ManualTimer final : public ClockTimer {
public:
    ManualTimer(ManualClock *clock, QObject *parent)
        : ClockTimer(parent)
        , m_clock(clock) {}

    void start(int intervalMs) override {
        m_interval = intervalMs;
        m_deadline = m_clock->m_elapsedMs + intervalMs;
        m_active = true;
    }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }
    int interval() const override { return m_interval; }

    qint64 deadline() const { return m_deadline; }
    // State changes before the signal goes out, so a handler that calls start() or stop() has the
    // last word. A repeating timer of interval 0 still moves on by 1 ms; otherwise advance() would
    // never end.
    void fire() {
        if (isSingleShot())
            m_active = false;
        else
            m_deadline += qMax(1, m_interval);
        Q_EMIT timeout();
    }

private:
    ManualClock *m_clock;
    int m_interval = 0;
    qint64 m_deadline = 0;
    bool m_active = false;
};

ManualClock::ManualClock(const QDateTime &start)
    : m_now(start) {
    Clock::setInstance(this);
}

ManualClock::~ManualClock() {
    Clock::setInstance(nullptr);
}

ClockTimer *ManualClock::createTimer(QObject *parent) {
    auto *timer = new ManualTimer(this, parent);
    m_timers.append(timer);
    return timer;
}

void ManualClock::advance(int ms) {
    const qint64 target = m_elapsedMs + ms;
    // Rescans after each firing, since a handler may start, stop or delete timers. With a 400 ms
    // repeating timer, advance(1000) from zero fires at 400 and 800 and leaves 1200 pending.
    for (;;) {
        ManualTimer *next = nullptr;
        qint64 nextDeadline = std::numeric_limits<qint64>::max();
        m_timers.removeAll(nullptr);
        for (const QPointer<ClockTimer> &timer : std::as_const(m_timers)) {
            auto *manual = static_cast<ManualTimer *>(timer.data());
            if (manual->isActive() && manual->deadline() <= target && manual->deadline() < nextDeadline) {
                next = manual;
                nextDeadline = manual->deadline();
            }
        }
        if (!next)
            break;
        m_now = m_now.addMSecs(nextDeadline - m_elapsedMs);
        m_elapsedMs = nextDeadline;
        next->fire();
    }
    m_now = m_now.addMSecs(target - m_elapsedMs);
    m_elapsedMs = target;
}

int ManualClock::activeTimerCount() const {
    int count = 0;
    for (const QPointer<ClockTimer> &timer : m_timers)
        if (timer && timer->isActive())
            ++count;
    return count;
}
