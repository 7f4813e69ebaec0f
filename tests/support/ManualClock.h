#pragma once

#include "platform/Clock.h"

#include <QList>
#include <QPointer>

// A clock that moves only when the test says so. Installed as the process clock for its
// lifetime; advance() fires every due timer in deadline order, repeating ones as often as
// they fall due.
class ManualClock final : public Clock {
public:
    explicit ManualClock(const QDateTime &start = QDateTime(QDate(2026, 5, 1), QTime(9, 0)));
    ~ManualClock() override;

    QDateTime now() const override { return m_now; }
    ClockTimer *createTimer(QObject *parent) override;

    void advance(int ms);
    // Timers made by this clock that are running now.
    int activeTimerCount() const;

private:
    friend class ManualTimer;
    QDateTime m_now;
    qint64 m_elapsedMs = 0;
    QList<QPointer<ClockTimer>> m_timers;
};
