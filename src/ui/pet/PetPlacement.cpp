#include "ui/pet/PetPlacement.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace {
constexpr int defaultMargin = 28;
constexpr int clampMargin = 8;
constexpr int popoverRoomAbove = 220;
constexpr int bubbleGap = 6;
constexpr int bubbleMargin = 12;

// Edges as coordinates, with the right and bottom ones exclusive (x + width), which is
// how the margins are meant: QRect::right() is one pixel short of that.
int rightOf(const QRect &r) {
    return r.x() + r.width();
}
int bottomOf(const QRect &r) {
    return r.y() + r.height();
}
} // namespace

namespace PetPlacement {

QPoint defaultOrigin(const QRect &available) {
    return {rightOf(available) - petSize - defaultMargin, bottomOf(available) - petSize - defaultMargin};
}

QPoint clampedOrigin(const QPointF &origin, const QRect &available) {
    // max before min: an area too small for the pet puts it at the far edge, as the
    // rule says, rather than failing an assertion inside std::clamp.
    const qreal x = std::min(std::max(origin.x(), qreal(available.x() + clampMargin)),
                             qreal(rightOf(available) - petSize - clampMargin));
    const qreal y = std::min(std::max(origin.y(), qreal(available.y() + clampMargin)),
                             qreal(bottomOf(available) - petSize - clampMargin));
    return {qRound(x), qRound(y)};
}

Qt::Edge preferredPopoverEdge(const QRect &pet, const QRect &available) {
    return pet.y() >= available.y() + popoverRoomAbove ? Qt::TopEdge : Qt::BottomEdge;
}

QPoint bubbleOrigin(const QRect &pet, const QSize &bubble, const QRect &available) {
    int x = pet.x() + (pet.width() - bubble.width()) / 2;
    x = std::max(x, available.x() + bubbleMargin);
    x = std::min(x, rightOf(available) - bubble.width() - bubbleMargin);
    int y = pet.y() - bubbleGap - bubble.height();
    if (y < available.y() + bubbleMargin)
        y = bottomOf(pet) + bubbleGap;
    return {x, y};
}

QScreen *screenForClamp(const QPointF &centre) {
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (QScreen *screen : screens) {
        if (QRectF(screen->geometry()).contains(centre))
            return screen;
    }
    if (QScreen *primary = QGuiApplication::primaryScreen())
        return primary;
    return screens.isEmpty() ? nullptr : screens.first();
}

QRect primaryArea() {
    if (QScreen *primary = QGuiApplication::primaryScreen())
        return primary->availableGeometry();
    const QList<QScreen *> screens = QGuiApplication::screens();
    return screens.isEmpty() ? fallbackArea : screens.first()->availableGeometry();
}

} // namespace PetPlacement
