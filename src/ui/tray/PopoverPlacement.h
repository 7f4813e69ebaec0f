#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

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

// What the panel opened from the tray is placed next to: the icon when the tray reports
// its geometry, else the point the tray said was clicked (0,0 says nothing), else the
// screen's top right corner under the top bar (the tray's usual place). Never the
// pointer: under XWayland its position is stale while a Wayland client has it.
QRect trayAnchor(const QRect &icon, const std::optional<QPoint> &click, const QRect &available);

} // namespace PopoverPlacement
