/*
 * Checks the pet's animation in two parts: the clock that advances time, blinks and the ring
 * burst, and the function that turns a moment, a mood and the hover, burst and blink values into a
 * drawing state. The clock is stepped by hand through advance(), so no test waits for real time.
 * Where a test depends on exact blink times, it hands the clock a function that supplies the
 * intervals. The pose tests use no clock and pass fixed values straight in.
 */
#include "ui/pet/PetAnimationClock.h"
#include "ui/pet/PetPose.h"

#include <QTest>

#include <cmath>
#include <deque>

using namespace Qt::StringLiterals;

// Makes these types known to Qt's meta-type system, through which QTest stores the columns of a
// data row and QFETCH reads them back.
Q_DECLARE_METATYPE(MouseEyeExpression)
Q_DECLARE_METATYPE(PetMood)
Q_DECLARE_METATYPE(std::optional<double>)

namespace {
// The expected values are written to six decimals, so they can be off by up to 0.0000005. This
// leaves room for that, which QCOMPARE's much tighter match on doubles would not.
constexpr double tolerance = 1e-5;

bool near(double a, double b) {
    return std::abs(a - b) < tolerance;
}
} // namespace

class TestPetPose : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The clock moves by the real time between ticks, but a stall of the main thread
    // moves it by two frames at most (and a clock that went back, not at all); the burst
    // decays by the same step.
    void stepsByRealTime() {
        PetAnimationClock clock([] { return 3.0; });
        clock.startBurst();
        clock.advance(0.033);
        QVERIFY(std::abs(clock.time() - 0.033) < 1e-12);
        QVERIFY(std::abs(clock.ringBurstRemaining() - (2.6 - 0.033)) < 1e-12);
        // The stall adds maxStepSeconds instead of 5 seconds, and the step of -1 that follows adds
        // nothing, so the same expected time is checked twice.
        clock.advance(5.0);
        QVERIFY(std::abs(clock.time() - (0.033 + PetAnimationClock::maxStepSeconds)) < 1e-12);
        clock.advance(-1.0);
        QVERIFY(std::abs(clock.time() - (0.033 + PetAnimationClock::maxStepSeconds)) < 1e-12);
    }

    // Expected values were worked out by hand from the pose table at the given T; each row
    // is one case of the table, with and without the hover lift.
    void poseTable_data() {
        // Hovering lowers bodyBob by 1.8 in every mood, for example 1.258253 - 1.8 = -0.541747 at
        // T 0.5. Six decimals matter here, since a changed constant in the pose shows up as a
        // mismatch in these columns.
        QTest::addColumn<double>("T");
        QTest::addColumn<PetMood>("mood");
        QTest::addColumn<bool>("hovered");
        QTest::addColumn<double>("burst");
        QTest::addColumn<MouseEyeExpression>("eyes");
        QTest::addColumn<bool>("bell");
        QTest::addColumn<bool>("waves");
        QTest::addColumn<double>("bellAngle");
        QTest::addColumn<double>("waveAlpha");
        QTest::addColumn<double>("bodyBob");
        QTest::addColumn<double>("earWiggle");
        QTest::addColumn<bool>("note");
        QTest::addColumn<std::optional<double>>("thinking");
        QTest::addColumn<std::optional<double>>("sleep");

        using E = MouseEyeExpression;
        const std::optional<double> none;
        // Burst strength k is the remaining time over 2.2, capped at 1: 2.6 / 2.2 is above 1 and
        // counts as full, while 1.1 / 2.2 in the next row gives 0.5. The ear value is the same in
        // both rows, so it depends on neither k nor the hover.
        QTest::newRow("burst at full strength overrides alert")
            << 0.5 << PetMood::alert(3) << false << 2.6 << E::normal << true << true << -0.679996 << 0.845644
            << -2.346072 << 0.118723 << false << none << none;
        QTest::newRow("fading burst (k 0.5) ignores drafted; hover lifts, keeps the burst's ears")
            << 0.5 << PetMood::drafted(2) << true << 1.1 << E::normal << true << true << -0.499998 << 0.697822
            << -4.146072 << 0.118723 << false << none << none;
        QTest::newRow("alert") << 0.5 << PetMood::alert(1) << false << 0.0 << E::normal << true << true
                               << -0.26783 << 0.750066 << 1.258253 << 0.0 << false << none << none;
        QTest::newRow("alert hovered")
            << 0.5 << PetMood::alert(1) << true << 0.0 << E::normal << true << true << -0.26783 << 0.750066
            << -0.541747 << -0.134249 << false << none << none;
        QTest::newRow("drafted hovered: happy with the note, no bell")
            << 0.5 << PetMood::drafted(4) << true << 0.0 << E::happy << false << false << -0.35 << 0.0
            << -0.541747 << -0.134249 << true << none << none;
        QTest::newRow("idle") << 0.5 << PetMood::idle() << false << 0.0 << E::normal << false << false
                              << -0.252122 << 0.0 << 1.258253 << 0.0 << false << none << none;
        QTest::newRow("idle hovered: smiles and shows the bell")
            << 0.5 << PetMood::idle() << true << 0.0 << E::happy << true << false << -0.252122 << 0.0
            << -0.541747 << -0.134249 << false << none << none;
        QTest::newRow("working") << 0.5 << PetMood::working() << false << 0.0 << E::thinking << false << false
                                 << -0.35 << 0.0 << 1.258253 << 0.0 << false << std::optional(0.375) << none;
        // Both working rows fit a phase of 0.75 per second: 0.5 s gives 0.375, and 2.0 s gives
        // 1.5, of which only the fraction 0.5 is kept.
        QTest::newRow("working phase wraps")
            << 2.0 << PetMood::working() << false << 0.0 << E::thinking << false << false << -0.35 << 0.0
            << -1.344822 << 0.0 << false << std::optional(0.5) << none;
        QTest::newRow("offline sleeps, slower bob")
            << 3.0 << PetMood::offline() << false << 0.0 << E::sleepy << false << false << -0.35 << 0.0
            << -0.697261 << 0.0 << false << none << std::optional(0.05);
        QTest::newRow("offline hovered")
            << 3.0 << PetMood::offline() << true << 0.0 << E::sleepy << false << false << -0.35 << 0.0
            << -2.497261 << -0.138324 << false << none << std::optional(0.05);
    }

    void poseTable() {
        QFETCH(double, T);
        QFETCH(PetMood, mood);
        QFETCH(bool, hovered);
        QFETCH(double, burst);
        // The last argument is the blink amount. It is the same for all rows because the check
        // further down expects it to pass through unchanged, whatever the mood.
        const MouseDrawState s = petPose(T, mood, hovered, burst, 0.5);

        QTEST(s.eyeExpression, "eyes");
        QTEST(s.showBell, "bell");
        QTEST(s.showSoundWaves, "waves");
        QFETCH(double, bellAngle);
        QFETCH(double, waveAlpha);
        QFETCH(double, bodyBob);
        QFETCH(double, earWiggle);
        QVERIFY2(near(s.bellAngle, bellAngle), qPrintable(QString::number(s.bellAngle)));
        QVERIFY2(near(s.waveAlpha, waveAlpha), qPrintable(QString::number(s.waveAlpha)));
        QVERIFY2(near(s.bodyBob, bodyBob), qPrintable(QString::number(s.bodyBob)));
        QVERIFY2(near(s.earWiggle, earWiggle), qPrintable(QString::number(s.earWiggle)));
        QTEST(s.showDraftNote, "note");
        QFETCH(std::optional<double>, thinking);
        QFETCH(std::optional<double>, sleep);
        // Presence is compared first. QCOMPARE leaves the function on a mismatch, so the
        // dereference below is reached only when both optionals hold a value.
        QCOMPARE(s.thinkingPhase.has_value(), thinking.has_value());
        if (thinking)
            QVERIFY(near(*s.thinkingPhase, *thinking));
        QCOMPARE(s.sleepPhase.has_value(), sleep.has_value());
        if (sleep)
            QVERIFY(near(*s.sleepPhase, *sleep));
        // The blink applies in every case and the pet always casts its shadow.
        QCOMPARE(s.blinkAmount, 0.5);
        QVERIFY(s.dropShadow);
    }

    // The first blink starts once T reaches 3.2, takes eight ticks, closes the lids on
    // three of them, and the next one is scheduled from where the blink ended.
    void blinkSchedule() {
        // The clock takes an interval only when a blink ends, so the first blink time does not
        // come from this list. Two blinks use up both entries; a third would call front() on an
        // empty deque, so the test must stop after the second.
        std::deque<double> intervals{2.8, 5.2};
        PetAnimationClock clock([&intervals] {
            const double next = intervals.front();
            intervals.pop_front();
            return next;
        });
        QList<double> amounts;
        double firstBlinkT = -1;
        // The limit of 20 seconds ends the loop if no blink ever comes, and the checks after it
        // then fail instead of the test hanging.
        while (clock.time() < 20) {
            clock.advance();
            if (clock.blinkAmount() > 0 && firstBlinkT < 0)
                firstBlinkT = clock.time();
            // The tick that sets firstBlinkT is also sampled here, so the list begins with 0.25
            // and not with the second step.
            if (firstBlinkT >= 0 && amounts.size() < 8)
                amounts << clock.blinkAmount();
            // Leaving before another advance() keeps clock.time() at the tick where the blink
            // ended, which the check of nextBlinkTime() below relies on.
            if (amounts.size() == 8)
                break;
        }
        QVERIFY(firstBlinkT >= 3.2 && firstBlinkT < 3.2 + PetAnimationClock::tickSeconds);
        QCOMPARE(amounts, (QList<double>{0.25, 0.5, 0.75, 1, 0.75, 0.5, 0.25, 0}));
        QCOMPARE(std::count_if(amounts.begin(), amounts.end(), [](double a) { return a > 0.65; }), 3);
        QVERIFY(near(clock.nextBlinkTime(), clock.time() + 2.8));

        // Nothing until the next blink time, then the second blink uses the second interval.
        const double secondAt = clock.nextBlinkTime();
        // Stops one tick short of the blink. The 1e-9 keeps rounding in the summed ticks from
        // letting the loop run into the tick that starts it.
        while (clock.time() + PetAnimationClock::tickSeconds < secondAt - 1e-9) {
            clock.advance();
            QCOMPARE(clock.blinkAmount(), 0.0);
        }
        // This loop ends on the blink's first tick, so seven more complete the eight and bring the
        // progress back to zero.
        while (clock.blinkProgress() == 0)
            clock.advance();
        for (int i = 0; i < 7; ++i)
            clock.advance();
        QCOMPARE(clock.blinkProgress(), 0.0);
        QVERIFY(near(clock.nextBlinkTime(), clock.time() + 5.2));
        QVERIFY(intervals.empty());
    }

    // Without an injected source the intervals stay inside [2.8, 5.2].
    void defaultBlinkIntervalsStayInRange() {
        PetAnimationClock clock;
        double previousNext = clock.nextBlinkTime();
        int blinks = 0;
        while (blinks < 50) {
            clock.advance();
            // The value changes only when a blink ends and the next is scheduled. On that same
            // tick, the difference from clock.time() is exactly the interval drawn. The value read
            // before the loop is only a baseline and is not checked.
            if (clock.nextBlinkTime() != previousNext) {
                const double interval = clock.nextBlinkTime() - clock.time();
                QVERIFY2(interval >= 2.8 && interval <= 5.2, qPrintable(QString::number(interval)));
                previousNext = clock.nextBlinkTime();
                ++blinks;
            }
        }
    }

    // A burst lasts 2.6 s of ticks, holds full strength for its first 0.4 s, and a new one
    // restarts it at full length.
    void burstDecaysPerTick() {
        PetAnimationClock clock([] { return 3.0; });
        clock.startBurst();
        int ticks = 0;
        int fullStrengthTicks = 0;
        while (clock.ringBurstRemaining() > 0) {
            clock.advance();
            ++ticks;
            // The same ratio as the pose's burst strength. It stays at 1 or more while at least
            // 2.2 s remain, so for the first 0.4 s: 12 of the 78 ticks, at about a thirtieth of a
            // second each.
            if (clock.ringBurstRemaining() / 2.2 >= 1)
                ++fullStrengthTicks;
            QVERIFY(clock.ringBurstRemaining() >= 0);
        }
        QCOMPARE(ticks, 78);
        QCOMPARE(fullStrengthTicks, 12);

        // Further ticks must leave the remaining time at exactly zero and not push it below.
        for (int i = 0; i < 30; ++i)
            clock.advance();
        QCOMPARE(clock.ringBurstRemaining(), 0.0);
        clock.startBurst();
        clock.advance();
        // Starting again while a burst runs sets the time back to 2.6 and does not add to what was
        // left.
        clock.startBurst();
        QCOMPARE(clock.ringBurstRemaining(), 2.6);
    }
};

QTEST_GUILESS_MAIN(TestPetPose)
#include "tst_petpose.moc"
