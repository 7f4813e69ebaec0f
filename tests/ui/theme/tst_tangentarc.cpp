/*
 * Checks two path helpers, one rounding a corner with a tangent arc and one drawing an arc between
 * two angles, against geometry worked out by hand. Each test takes rows from its _data function,
 * lets the helper extend a QPainterPath, flattens it with toSubpathPolygons() and examines the
 * vertices. Points on curves are compared by distance with a tolerance, since the path holds
 * Bézier curves and flattening adds its own small error. Coordinates are the painter's, with y
 * growing downwards.
 */
#include "ui/theme/TangentArc.h"

#include <QTest>

#include <cmath>

namespace {

qreal dist(QPointF a, QPointF b) {
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

} // namespace

class TestTangentArc : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void tangentArc_data() {
        QTest::addColumn<QPointF>("start");
        QTest::addColumn<QPointF>("corner");
        QTest::addColumn<QPointF>("to");
        QTest::addColumn<qreal>("radius");
        QTest::addColumn<QPointF>("firstTangent");
        QTest::addColumn<QPointF>("end");
        QTest::addColumn<QPointF>("centre");
        // Right angles, as at the folder's corners; the tangent points are one radius from the corner.
        QTest::newRow("top left, clockwise")
            << QPointF(5, 23.5) << QPointF(5, 18.5) << QPointF(10, 18.5) << 5.0 << QPointF(5, 23.5)
            << QPointF(10, 18.5) << QPointF(10, 23.5);
        QTest::newRow("top right") << QPointF(54, 24.2) << QPointF(59, 24.2) << QPointF(59, 29.2) << 5.0
                                   << QPointF(54, 24.2) << QPointF(59, 29.2) << QPointF(54, 29.2);
        // The arc ends at (5, 0), five along the second leg, not at (20, 0): the third point only
        // gives that leg its direction. A straight run from (0, 20) to (0, 5) comes first.
        QTest::newRow("line stops short of the corner")
            << QPointF(0, 20) << QPointF(0, 0) << QPointF(20, 0) << 5.0 << QPointF(0, 5) << QPointF(5, 0)
            << QPointF(5, 5);
        QTest::newRow("counter-clockwise turn") << QPointF(0, 0) << QPointF(10, 0) << QPointF(10, -10) << 2.0
                                                << QPointF(8, 0) << QPointF(10, -2) << QPointF(8, -2);
        // 135 degrees between the legs: each leg is r / tan(67.5 degrees) long.
        const qreal leg = 5 / std::tan(67.5 * M_PI / 180);
        // The leg is about 2.071, so the arc starts at (7.929, 0). The second leg runs at 45
        // degrees, hence the division by sqrt(2): the end is about (11.464, 1.464), which is 5
        // from the centre (7.929, 5).
        QTest::newRow("obtuse") << QPointF(0, 0) << QPointF(10, 0) << QPointF(20, 10) << 5.0
                                << QPointF(10 - leg, 0)
                                << QPointF(10 + leg / std::sqrt(2.0), leg / std::sqrt(2.0))
                                << QPointF(10 - leg, 5);
    }

    void tangentArc() {
        QFETCH(QPointF, start);
        QFETCH(QPointF, corner);
        QFETCH(QPointF, to);
        QFETCH(qreal, radius);
        QFETCH(QPointF, firstTangent);
        QFETCH(QPointF, end);
        QFETCH(QPointF, centre);

        QPainterPath path(start);
        TangentArc::addTangentArc(path, corner, to, radius);
        QVERIFY(dist(path.currentPosition(), end) < 1e-6);

        const QList<QPolygonF> polygons = path.toSubpathPolygons();
        // A second polygon would mean that the helper began a new subpath instead of continuing
        // from the path's current position.
        QCOMPARE(polygons.size(), 1);
        const QPolygonF &polygon = polygons.first();
        QVERIFY(dist(polygon.first(), start) < 1e-9);
        // Vertices before the first tangent point belong to the straight run and are not on the
        // circle, so the radius check waits for this flag.
        bool passedTangent = false;
        for (const QPointF &p : polygon) {
            if (dist(p, firstTangent) < 1e-6)
                passedTangent = true;
            // After the first tangent point everything lies on the circle.
            if (passedTangent)
                QVERIFY2(std::abs(dist(p, centre) - radius) < 0.02,
                         qPrintable(QString::number(dist(p, centre))));
        }
        // Without this the radius check could be skipped for the whole polygon and the loop would
        // still pass.
        QVERIFY(passedTangent);
        // The arc bulges towards the corner, no further than the circle allows.
        const QPointF towardsCorner = centre + (corner - centre) / dist(corner, centre) * radius;
        // The long way round the circle would have the same ends and radius, so this point tells
        // the two arcs apart. For centre (5, 5), corner (0, 0) and radius 5 it is about (1.46,
        // 1.46).
        qreal nearest = 1e9;
        for (const QPointF &p : polygon)
            nearest = std::min(nearest, dist(p, towardsCorner));
        QVERIFY(nearest < 0.05);
    }

    void degenerateCornersBecomeLines_data() {
        QTest::addColumn<QPointF>("corner");
        QTest::addColumn<QPointF>("to");
        QTest::addColumn<qreal>("radius");
        // The path starts at (0, 0). Legs in one line, a zero radius or a first leg without length
        // leave no corner to round.
        QTest::newRow("straight on") << QPointF(10, 0) << QPointF(20, 0) << 5.0;
        QTest::newRow("straight back") << QPointF(10, 0) << QPointF(5, 0) << 5.0;
        QTest::newRow("zero radius") << QPointF(10, 0) << QPointF(10, 10) << 0.0;
        QTest::newRow("corner on the start") << QPointF(0, 0) << QPointF(10, 10) << 5.0;
    }

    void degenerateCornersBecomeLines() {
        QFETCH(QPointF, corner);
        QFETCH(QPointF, to);
        QFETCH(qreal, radius);
        QPainterPath path(QPointF(0, 0));
        TangentArc::addTangentArc(path, corner, to, radius);
        QCOMPARE(path.currentPosition(), corner);
        // Nothing but the straight segment from the start to the corner (which Qt drops
        // altogether when it has no length).
        const QPolygonF polygon = path.toSubpathPolygons().value(0);
        // value(0) gives an empty polygon when the path has no subpath, so the last point is read
        // only after a check.
        QVERIFY(polygon.size() <= 2);
        if (!polygon.isEmpty())
            QCOMPARE(polygon.last(), corner);
    }

    void arcGoesThroughTheAnglesBetween_data() {
        QTest::addColumn<qreal>("from");
        QTest::addColumn<qreal>("to");
        QTest::addColumn<QPointF>("through");
        // Right of the centre, from above (negative angles point up) to below.
        QTest::newRow("inner wave") << -0.45 << 0.42 << QPointF(10, 0);
        // Swapping the angles must swap the first and last points but keep the arc on the same
        // side.
        QTest::newRow("reversed") << 0.42 << -0.45 << QPointF(10, 0);
        QTest::newRow("lower half") << 0.0 << M_PI << QPointF(0, 10);
    }

    void arcGoesThroughTheAnglesBetween() {
        QFETCH(qreal, from);
        QFETCH(qreal, to);
        QFETCH(QPointF, through);
        QPainterPath path;
        // The path is still empty here, so the arc has to open it. A line from the origin would
        // add a vertex at distance 0 and fail the radius check below.
        TangentArc::addArc(path, QPointF(0, 0), 10, from, to);
        const QPolygonF polygon = path.toSubpathPolygons().value(0);
        QVERIFY(!polygon.isEmpty());
        QVERIFY(dist(polygon.first(), QPointF(10 * std::cos(from), 10 * std::sin(from))) < 0.01);
        QVERIFY(dist(polygon.last(), QPointF(10 * std::cos(to), 10 * std::sin(to))) < 0.01);
        qreal nearest = 1e9;
        for (const QPointF &p : polygon) {
            QVERIFY(std::abs(dist(p, QPointF()) - 10) < 0.05);
            nearest = std::min(nearest, dist(p, through));
        }
        QVERIFY(nearest < 0.1);
        // Never the long way round: nothing on the opposite side.
        for (const QPointF &p : polygon)
            QVERIFY(dist(p, -through) > 5);
    }
};

QTEST_MAIN(TestTangentArc)
#include "tst_tangentarc.moc"
