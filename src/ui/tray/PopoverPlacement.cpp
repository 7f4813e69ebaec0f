#include "ui/tray/PopoverPlacement.h"

#include <algorithm>

namespace PopoverPlacement {

Qt::Edge edgeTowardsMiddle(const QRect &anchor, const QRect &available) {
    const int anchorMiddle = anchor.y() + anchor.height() / 2;
    const int areaMiddle = available.y() + available.height() / 2;
    return anchorMiddle < areaMiddle ? Qt::BottomEdge : Qt::TopEdge;
}

QPoint origin(const QRect &anchor, const QSize &size, Qt::Edge edge, const QRect &available) {
    const int areaTop = available.y() + screenMargin;
    const int areaBottom = available.y() + available.height() - screenMargin;
    const int areaLeft = available.x() + screenMargin;
    const int areaRight = available.x() + available.width() - screenMargin;

    const int above = anchor.y() - anchorGap - size.height();
    const int below = anchor.y() + anchor.height() + anchorGap;
    const bool roomAbove = above >= areaTop;
    const bool roomBelow = below + size.height() <= areaBottom;
    if (!roomAbove && !roomBelow) {
        // Beside the anchor rather than over it: the pet halfway up a small screen.
        const int right = anchor.x() + anchor.width() + anchorGap;
        const int left = anchor.x() - anchorGap - size.width();
        const bool roomRight = right + size.width() <= areaRight;
        if (roomRight || left >= areaLeft) {
            const int y = anchor.y() + (anchor.height() - size.height()) / 2;
            return {roomRight ? right : left, std::max(std::min(y, areaBottom - size.height()), areaTop)};
        }
    }
    int y = edge == Qt::TopEdge ? above : below;
    if (edge == Qt::TopEdge && !roomAbove && roomBelow)
        y = below;
    else if (edge != Qt::TopEdge && !roomBelow && roomAbove)
        y = above;
    // Too tall for either side: as much of it on screen as fits, top first.
    y = std::max(std::min(y, areaBottom - size.height()), areaTop);

    int x = anchor.x() + (anchor.width() - size.width()) / 2;
    x = std::max(std::min(x, areaRight - size.width()), areaLeft);
    return {x, y};
}

QRect trayAnchor(const QRect &icon, const std::optional<QPoint> &click, const QRect &available) {
    if (icon.isValid() && !icon.isEmpty())
        return icon;
    if (click && !click->isNull())
        return QRect(*click, QSize(1, 1));
    // A point just above the area's right end: the panel opens below it, kept inside.
    return QRect(available.x() + available.width() - 1, available.y() - anchorGap, 1, 0);
}

} // namespace PopoverPlacement
