#pragma once

#include <QDateTime>
#include <QObject>

#include <functional>

class ClockTimer;

// Where timed behaviour gets its time: toasts, bubbles, animations and rings take their
// timers from the clock, so a test can step time instead of sleeping. The process uses the
// system clock unless a test installs its own.
class Clock {
public:
    virtual ~Clock() = default;

    virtual QDateTime now() const = 0;
    // A stopped timer counting this clock's time, owned by parent.
    virtual ClockTimer *createTimer(QObject *parent) = 0;

    static Clock &instance();
    // Tests install a clock of their own; nullptr restores the system clock. The clock
    // must outlive every timer made from it.
    static void setInstance(Clock *clock);

    // Runs work once after ms on context's thread, unless context is gone by then.
    static void singleShot(int ms, QObject *context, std::function<void()> work);
};

// A timer made by a Clock. Single-shot by default.
class ClockTimer : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // (Re)starts the count from now; a running timer starts over.
    virtual void start(int intervalMs) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    virtual int interval() const = 0;

    bool isSingleShot() const { return m_singleShot; }
    void setSingleShot(bool singleShot) { m_singleShot = singleShot; }

Q_SIGNALS:
    void timeout();

private:
    bool m_singleShot = true;
};
