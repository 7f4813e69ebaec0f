#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPointF>

class QPainter;

// A soft shadow under a shape. Qt has no shadow state on its painter, so the shape is
// rendered alone into an offscreen alpha mask at device resolution, blurred with a
// Gaussian and composited at the painter's current composition mode. Offset and blur
// are in the device's base space (device-independent pixels, y down): they do not
// follow the painter's transform, as a shadow cast by a light above the screen should
// not grow with the thing that casts it.
namespace DropShadow {

// Paints only the shadow of `shape` (given in the painter's current coordinates); the
// caller paints the shape itself afterwards. `blur` is the softness: the Gaussian's
// standard deviation is half of it.
void paint(QPainter &painter, const QPainterPath &shape, const QPointF &offset, qreal blur,
           const QColor &colour);

} // namespace DropShadow
