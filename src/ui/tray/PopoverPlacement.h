#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Where the inbox popover goes next to what it was opened from (the tray icon, the
// pointer, the pet), as seen on screen. Pure rules over rectangles.
namespace PopoverPlacement {

// Between the popover and its anchor, and between the popover and the screen's edges.
constexpr int anchorGap = 6;
constexpr int screenMargin = 8;

// A tray sits on some edge of the screen: open towards the screen's middle, below an
// anchor in the upper half of the area and above one in the lower half.
Qt::Edge edgeTowardsMiddle(const QRect &anchor, const QRect &available);

// Centred on the anchor on the given side of it (Qt::TopEdge: above), on the other side
// when only that one has room, beside it (right, else left) when neither has, and kept
// inside the area.
QPoint origin(const QRect &anchor, const QSize &size, Qt::Edge edge, const QRect &available);

} // namespace PopoverPlacement
