#pragma once

#include <QPainterPath>
#include <QPointF>

// Path pieces that QPainterPath lacks, in a y-down coordinate system where a positive
// angle turns +x towards +y.
namespace TangentArc {

// The classic tangent arc: a line from the current point to where a circle of `radius`
// touches the line current point -> corner, then the arc round to where it touches the
// line corner -> to. Leaves the current point on the second tangent point. Collinear
// points or a zero radius degrade to a line to the corner.
void addTangentArc(QPainterPath &path, const QPointF &corner, const QPointF &to, qreal radius);

// Starts a new subpath with the arc of a circle from angle `from` to angle `to`, taking
// the way that goes through the angles in between (no wrap-around).
void addArc(QPainterPath &path, const QPointF &centre, qreal radius, qreal from, qreal to);

} // namespace TangentArc
