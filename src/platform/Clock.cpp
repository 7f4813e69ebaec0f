/*
 * Supplies the system-time clock and its timers, and holds the pointer through which another clock
 * can replace it. Callers go through Clock::instance(), which is looked up anew on each call, so
 * timers already made stay with the clock that made them.
 */
#include "platform/Clock.h"

#include <QPointer>
#include <QTimer>

namespace {

class SystemTimer final : public ClockTimer {
public:
    explicit SystemTimer(QObject *parent)
        : ClockTimer(parent) {
        // Precise: a coarse timer may fire up to 5 % early, and these delays are promises.
        m_timer.setTimerType(Qt::PreciseTimer);
        // A single-shot timer is stopped before the signal goes out, so a handler sees it inactive
        // and may start it again without that start being cancelled.
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (isSingleShot())
                m_timer.stop();
            Q_EMIT timeout();
        });
    }

    void start(int intervalMs) override { m_timer.start(intervalMs); }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }
    int interval() const override { return m_timer.interval(); }

private:
    QTimer m_timer;
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    ClockTimer *createTimer(QObject *parent) override { return new SystemTimer(parent); }
};

SystemClock systemClock;
Clock *installed = nullptr;

} // namespace

Clock &Clock::instance() {
    return installed ? *installed : systemClock;
}

void Clock::setInstance(Clock *clock) {
    // Only the pointer is stored; ownership stays with the caller.
    installed = clock;
}

void Clock::singleShot(int ms, QObject *context, std::function<void()> work) {
    // As a child of context the timer dies with it, so pending work is dropped.
    ClockTimer *timer = instance().createTimer(context);
    QObject::connect(timer, &ClockTimer::timeout, context, [timer, work = std::move(work)] {
        // Deletion waits for the event loop, because the timer is still emitting its signal here.
        timer->deleteLater();
        work();
    });
    timer->start(ms);
}
