/*
 * Tests timers on the system clock against real elapsed time, and on ManualClock, where time moves
 * when advance is called and due timers fire within that call. A ManualClock takes the place of
 * Clock::instance() while it lives, which is how the static Clock::singleShot comes to use it.
 * Each test keeps its clock local, so the next one starts from the system clock again.
 */
#include "platform/Clock.h"

#include "ManualClock.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

class TestClock : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void systemTimerFiresOnceAfterItsInterval() {
        QObject owner;
        ClockTimer *timer = Clock::instance().createTimer(&owner);
        QSignalSpy fired(timer, &ClockTimer::timeout);
        QElapsedTimer elapsed;
        // Started before the timer, so the measured time includes the whole interval.
        elapsed.start();
        timer->start(60);
        QVERIFY(timer->isActive());
        QVERIFY(fired.wait(2000));
        QVERIFY(elapsed.elapsed() >= 60);
        QVERIFY(!timer->isActive());
        // More than two further intervals of 60 ms, enough for a repeating timer to give itself
        // away.
        QTest::qWait(150);
        QCOMPARE(fired.size(), 1);
    }

    // Due timers fire in deadline order, repeating ones as often as they fall due, and the
    // clock's time is the deadline while each fires.
    void manualClockStepsTimeInOrder() {
        ManualClock clock;
        QCOMPARE(&Clock::instance(), static_cast<Clock *>(&clock));
        const QDateTime start = clock.now();
        QObject owner;
        QStringList log;
        // Made before frame, which decides who goes first when both fall due at 3000.
        ClockTimer *toast = clock.createTimer(&owner);
        ClockTimer *frame = clock.createTimer(&owner);
        frame->setSingleShot(false);
        QObject::connect(toast, &ClockTimer::timeout, &owner,
                         [&] { log << u"toast@"_s + QString::number(start.msecsTo(clock.now())); });
        QObject::connect(frame, &ClockTimer::timeout, &owner,
                         [&] { log << u"frame@"_s + QString::number(start.msecsTo(clock.now())); });
        toast->start(3000);
        frame->start(1000);

        clock.advance(2999);
        QCOMPARE(log, (QStringList{u"frame@1000"_s, u"frame@2000"_s}));
        clock.advance(1);
        // Equal deadlines fire in the order the timers were made.
        QCOMPARE(log, (QStringList{u"frame@1000"_s, u"frame@2000"_s, u"toast@3000"_s, u"frame@3000"_s}));
        QVERIFY(!toast->isActive());
        QVERIFY(frame->isActive());
        QCOMPARE(clock.activeTimerCount(), 1);

        // Restarting counts from now.
        log.clear();
        toast->start(500);
        clock.advance(400);
        // At 3400 this moves the deadline from 3500 to 3900. The next advance ends at 3800, so the
        // log stays empty.
        toast->start(500);
        clock.advance(400);
        QCOMPARE(log, QStringList{});
        frame->stop();
        clock.advance(100);
        QCOMPARE(log, QStringList{u"toast@3900"_s});
    }

    void singleShotSkipsAGoneContext() {
        ManualClock clock;
        int calls = 0;
        auto context = std::make_unique<QObject>();
        Clock::singleShot(100, context.get(), [&] { ++calls; });
        QObject kept;
        Clock::singleShot(100, &kept, [&] { calls += 10; });
        // The context goes before its deadline. The callbacks add 1 and 10, so a total of 10 shows
        // that only the kept one ran.
        context.reset();
        clock.advance(100);
        QCOMPARE(calls, 10);
        clock.advance(1000);
        QCOMPARE(calls, 10);
    }

    void manualClockUninstallsItself() {
        { ManualClock clock; }
        // The destructor must hand the instance back, or later callers would reach a destroyed
        // clock.
        QVERIFY(dynamic_cast<ManualClock *>(&Clock::instance()) == nullptr);
        const QDateTime now = QDateTime::currentDateTime();
        QVERIFY(qAbs(Clock::instance().now().msecsTo(now)) < 5000);
    }
};

QTEST_GUILESS_MAIN(TestClock)
#include "tst_clock.moc"
