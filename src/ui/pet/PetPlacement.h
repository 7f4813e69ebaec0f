#pragma once

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSize>

class QScreen;

// Where the pet and its speech bubble go, as seen on screen (Qt's global coordinates:
// origin top-left, y down). Pure rules over rectangles, so every margin can be checked
// without a display; `available` is a screen's area without panels and docks.
namespace PetPlacement {

constexpr int petSize = 94;
// The area used when the process sees no screen at all.
constexpr QRect fallbackArea(0, 0, 1280, 800);

// 28 from the right and bottom edges of the area.
QPoint defaultOrigin(const QRect &available);
// The pet wholly inside the area with 8 to spare on every side. Works in fractions so a
// stored position far outside any screen comes back without overflowing a pixel count.
QPoint clampedOrigin(const QPointF &origin, const QRect &available);
// Qt::TopEdge (the inbox opens above the pet) unless the pet's top is within 220 of the
// area's top, where there is no room for it: then Qt::BottomEdge.
Qt::Edge preferredPopoverEdge(const QRect &pet, const QRect &available);
// Centred 6 above the pet, or 6 below it when that would come within 12 of the area's
// top; shifted sideways to stay 12 inside the area.
QPoint bubbleOrigin(const QRect &pet, const QSize &bubble, const QRect &available);

// The screen a pet whose centre is at `centre` is clamped into: the first screen holding
// that point, else the primary screen, else the first screen; none without screens.
QScreen *screenForClamp(const QPointF &centre);
// The primary screen's available area, or the first screen's, or the fallback.
QRect primaryArea();

} // namespace PetPlacement
