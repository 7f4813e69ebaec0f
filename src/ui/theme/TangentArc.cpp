#include "ui/theme/TangentArc.h"

#include <QLineF>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace TangentArc {

namespace {

QPointF unit(const QPointF &v) {
    const qreal length = std::hypot(v.x(), v.y());
    return length > 0 ? v / length : QPointF();
}

qreal degrees(qreal radians) {
    return radians * 180.0 / std::numbers::pi;
}

// QPainterPath measures angles counter-clockwise on screen (y up); ours turn +x towards
// +y, so every angle changes sign on the way in.
void arcTo(QPainterPath &path, const QPointF &centre, qreal radius, qreal from, qreal sweep) {
    const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    path.arcTo(box, -degrees(from), -degrees(sweep));
}

} // namespace

void addTangentArc(QPainterPath &path, const QPointF &corner, const QPointF &to, qreal radius) {
    const QPointF from = path.currentPosition();
    const QPointF u1 = unit(from - corner);
    const QPointF u2 = unit(to - corner);
    const qreal cosAngle = u1.x() * u2.x() + u1.y() * u2.y();
    const qreal cross = u1.x() * u2.y() - u1.y() * u2.x();
    if (radius <= 0 || u1.isNull() || u2.isNull() || std::abs(cross) < 1e-12) {
        path.lineTo(corner);
        return;
    }
    // Half the angle at the corner between the two legs.
    const qreal half = std::acos(std::clamp(cosAngle, -1.0, 1.0)) / 2;
    const qreal legLength = radius / std::tan(half);
    const QPointF t1 = corner + u1 * legLength;
    const QPointF t2 = corner + u2 * legLength;
    const QPointF centre = corner + unit(u1 + u2) * (radius / std::sin(half));

    const qreal start = std::atan2(t1.y() - centre.y(), t1.x() - centre.x());
    const qreal end = std::atan2(t2.y() - centre.y(), t2.x() - centre.x());
    qreal sweep = end - start;
    // The arc inside the corner is always the short one.
    while (sweep > std::numbers::pi)
        sweep -= 2 * std::numbers::pi;
    while (sweep < -std::numbers::pi)
        sweep += 2 * std::numbers::pi;

    path.lineTo(t1);
    arcTo(path, centre, radius, start, sweep);
}

void addArc(QPainterPath &path, const QPointF &centre, qreal radius, qreal from, qreal to) {
    const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    path.arcMoveTo(box, -degrees(from));
    arcTo(path, centre, radius, from, to - from);
}

} // namespace TangentArc
