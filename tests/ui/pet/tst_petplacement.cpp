/*
 * Checks the arithmetic that places a 94 by 94 pet, its popover and its bubble inside a screen
 * area. Each test function runs once per row of its matching _data function, and QTEST compares
 * the result with the row's "expected" column. Everything is plain rectangles and points, so no
 * window or screen is needed.
 */
#include "ui/pet/PetPlacement.h"

#include <QTest>

#include <limits>

class TestPetPlacement : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The origin leaves 28 between the pet and the right and bottom edges: 1280 - 94 - 28 = 1158
    // and 800 - 94 - 28 = 678. The second row proves that the area's own offset counts: 1280 +
    // 1920 - 122 = 3078.
    void defaultOrigin_data() {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QPoint>("expected");
        QTest::newRow("1280 x 800") << QRect(0, 0, 1280, 800) << QPoint(1158, 678);
        QTest::newRow("second screen under a top panel") << QRect(1280, 24, 1920, 1056) << QPoint(3078, 958);
    }
    void defaultOrigin() {
        QFETCH(QRect, area);
        QTEST(PetPlacement::defaultOrigin(area), "expected");
    }

    // With a margin of 8, x stays within 8 to 1280 - 94 - 8 = 1178 and y within 8 to 698.
    void clamp_data() {
        QTest::addColumn<QPointF>("origin");
        QTest::addColumn<QPoint>("expected");
        QTest::newRow("inside stays") << QPointF(300, 200) << QPoint(300, 200);
        QTest::newRow("over the left and bottom edges") << QPointF(-50, 900) << QPoint(8, 698);
        QTest::newRow("over the right and top edges") << QPointF(1300, -3) << QPoint(1178, 8);
        QTest::newRow("exactly at the margins") << QPointF(8, 698) << QPoint(8, 698);
        QTest::newRow("one short of the margins") << QPointF(7, 699) << QPoint(8, 698);
        QTest::newRow("fractions round") << QPointF(100.4, 200.6) << QPoint(100, 201);
        // Converting such values to int before clamping would be undefined, so the limits must be
        // applied while they are still doubles.
        QTest::newRow("far beyond any pixel count")
            << QPointF(1e300, -std::numeric_limits<double>::infinity()) << QPoint(1178, 8);
    }
    void clamp() {
        QFETCH(QPointF, origin);
        QTEST(PetPlacement::clampedOrigin(origin, QRect(0, 0, 1280, 800)), "expected");
    }

    // The popover goes above from 220 of free height, measured from the area's top: 244 - 24 = 220
    // still fits, 243 does not.
    void popoverEdge_data() {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<int>("petTop");
        QTest::addColumn<Qt::Edge>("expected");
        QTest::newRow("220 below the top: above") << QRect(0, 0, 1280, 800) << 220 << Qt::TopEdge;
        QTest::newRow("219 below the top: below") << QRect(0, 0, 1280, 800) << 219 << Qt::BottomEdge;
        QTest::newRow("under a 24 panel, 220 in") << QRect(0, 24, 1280, 776) << 244 << Qt::TopEdge;
        QTest::newRow("under a 24 panel, 219 in") << QRect(0, 24, 1280, 776) << 243 << Qt::BottomEdge;
        QTest::newRow("default place") << QRect(0, 0, 1280, 800) << 678 << Qt::TopEdge;
    }
    void popoverEdge() {
        QFETCH(QRect, area);
        QFETCH(int, petTop);
        QTEST(PetPlacement::preferredPopoverEdge(QRect(500, petTop, 94, 94), area), "expected");
    }

    // The 236 by 64 bubble is centred on the pet, 500 + 47 - 118 = 429, with a gap of 6, 400 - 64
    // - 6 = 330. It keeps 12 from the edges: a pet at 82 gives exactly 12, while 81 would give 11,
    // so the bubble moves below to 81 + 94 + 6 = 181.
    void bubble_data() {
        QTest::addColumn<QPoint>("pet");
        QTest::addColumn<QPoint>("expected");
        QTest::newRow("centred 6 above") << QPoint(500, 400) << QPoint(429, 330);
        QTest::newRow("just room above") << QPoint(500, 82) << QPoint(429, 12);
        QTest::newRow("one short: below") << QPoint(500, 81) << QPoint(429, 181);
        QTest::newRow("top edge: below") << QPoint(500, 8) << QPoint(429, 108);
        QTest::newRow("left edge: shifted right") << QPoint(8, 400) << QPoint(12, 330);
        // Centring would give 1178 + 47 - 118 = 1107, so x is held at 1280 - 236 - 12 = 1032.
        QTest::newRow("right edge: shifted left") << QPoint(1178, 400) << QPoint(1032, 330);
        QTest::newRow("top-left corner") << QPoint(8, 8) << QPoint(12, 108);
    }
    void bubble() {
        QFETCH(QPoint, pet);
        QTEST(PetPlacement::bubbleOrigin(QRect(pet, QSize(94, 94)), QSize(236, 64), QRect(0, 0, 1280, 800)),
              "expected");
    }
};

QTEST_GUILESS_MAIN(TestPetPlacement)
#include "tst_petplacement.moc"
