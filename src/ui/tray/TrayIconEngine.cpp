#include "ui/tray/TrayIconEngine.h"

#include "ui/theme/BurrowlyTheme.h"
#include "ui/theme/MouseArtwork.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
// The icon is laid out on a 22 x 22 grid: the 22 x 18 silhouette one unit down from the
// top, the badge 10 high in the lower right corner.
constexpr qreal kGrid = 22;
constexpr qreal kBadgeHeight = 10;
} // namespace

const QList<QSize> &TrayIconEngine::offeredSizes() {
    static const QList<QSize> sizes{{16, 16}, {22, 22}, {24, 24}, {32, 32}, {48, 48}, {64, 64}};
    return sizes;
}

TrayIconEngine::TrayIconEngine(Look look)
    : m_look(std::move(look)) {}

void TrayIconEngine::draw(QPainter &p, const QRectF &rect, const Look &look) {
    const qreal side = std::min(rect.width(), rect.height());
    if (!(side > 0))
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(rect.left() + (rect.width() - side) / 2, rect.top() + (rect.height() - side) / 2);
    p.scale(side / kGrid, side / kGrid);

    const bool hasAlert = look.mood.kind == PetMood::Case::alert || look.mood.kind == PetMood::Case::drafted;
    const bool isWorking = look.mood.kind == PetMood::Case::working;
    const bool isOffline = look.mood.kind == PetMood::Case::offline;
    p.save();
    p.translate(0, 1);
    MouseArtwork::drawStatusSilhouette(p, hasAlert, isWorking, isOffline, look.bellSwing);
    p.restore();
    // The silhouette comes in black; keep its coverage (and the offline dimming) and
    // give it the ink.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(QRectF(0, 0, kGrid, kGrid), QColor(look.ink.red(), look.ink.green(), look.ink.blue()));
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);

    if (!look.badge.isEmpty()) {
        const QFont font = BurrowlyTheme::tabularFont(7.5, QFont::Bold);
        const qreal textWidth = QFontMetricsF(font).horizontalAdvance(look.badge);
        const qreal width = std::min(std::max(kBadgeHeight, textWidth + 4), kGrid);
        const QRectF badge(kGrid - width, kGrid - kBadgeHeight, width, kBadgeHeight);
        // A transparent ring keeps the badge apart from the silhouette it overlaps.
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawRoundedRect(badge.adjusted(-1, -1, 1, 1), kBadgeHeight / 2 + 1, kBadgeHeight / 2 + 1);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setBrush(look.badgeFill);
        p.drawRoundedRect(badge, kBadgeHeight / 2, kBadgeHeight / 2);
        p.setPen(look.badgeText);
        p.setFont(font);
        p.drawText(badge, Qt::AlignCenter, look.badge);
    }
    p.restore();
}

QImage TrayIconEngine::render(const Look &look, const QSize &size, qreal dpr) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        draw(painter, QRectF(QPointF(), QSizeF(size)), look);
    }
    image.setDevicePixelRatio(dpr);
    return image;
}

void TrayIconEngine::paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State) {
    // Through an image of its own: the recolouring step would otherwise take whatever
    // the painter's device holds under the icon (a tray's background) along with it.
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    painter->drawImage(rect, render(m_look, rect.size() * dpr, dpr));
}

QPixmap TrayIconEngine::pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) {
    return scaledPixmap(size, mode, state, 1);
}

QPixmap TrayIconEngine::scaledPixmap(const QSize &size, QIcon::Mode, QIcon::State, qreal scale) {
    return QPixmap::fromImage(render(m_look, size * scale, scale));
}

QList<QSize> TrayIconEngine::availableSizes(QIcon::Mode, QIcon::State) {
    return offeredSizes();
}

QSize TrayIconEngine::actualSize(const QSize &size, QIcon::Mode, QIcon::State) {
    return size;
}

QIconEngine *TrayIconEngine::clone() const {
    return new TrayIconEngine(m_look);
}

QString TrayIconEngine::key() const {
    return u"burrowly-tray"_s;
}
