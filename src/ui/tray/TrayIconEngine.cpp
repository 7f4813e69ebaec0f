#include "ui/tray/TrayIconEngine.h"

#include "ui/theme/BurrowlyTheme.h"
#include "ui/theme/MouseArtwork.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPixmap>

#include <QtMath>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {
// The silhouette is laid out on a 22 x 22 grid: 22 x 18 units, centred when there is no
// badge; with one it shrinks into the upper left corner, so the badge in the lower right
// leaves the eyes and the nose clear even in a 16-pixel tray.
constexpr qreal kGrid = 22;
constexpr qreal kSilhouetteHeight = 18;
constexpr qreal kBesideBadge = 0.85;

// The luminance that gives the same contrast against #353535 and #f0f0f0 (and more
// against black): sqrt((L1 + 0.05) * (L2 + 0.05)) - 0.05.
constexpr qreal kMidLuminance = 0.2308;

qreal linear(qreal channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}
} // namespace

const QList<QSize> &TrayIconEngine::offeredSizes() {
    static const QList<QSize> sizes{{16, 16}, {22, 22}, {24, 24}, {32, 32}, {48, 48}, {64, 64}};
    return sizes;
}

qreal TrayIconEngine::relativeLuminance(const QColor &colour) {
    const QColor c = colour.toRgb();
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

qreal TrayIconEngine::contrast(const QColor &a, const QColor &b) {
    const qreal la = relativeLuminance(a);
    const qreal lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor TrayIconEngine::midTone(const QColor &colour) {
    const QColor hsl = colour.toHsl();
    // Luminance grows with HSL lightness at a fixed hue and saturation.
    qreal low = 0;
    qreal high = 1;
    for (int i = 0; i < 24; ++i) {
        const qreal mid = (low + high) / 2;
        if (relativeLuminance(QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), float(mid))) <
            kMidLuminance)
            low = mid;
        else
            high = mid;
    }
    return QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), float(high)).toRgb();
}

QColor TrayIconEngine::greyOf(const QColor &colour) {
    const qreal target = relativeLuminance(colour);
    const qreal channel = target <= 0.0031308 ? target * 12.92 : 1.055 * std::pow(target, 1 / 2.4) - 0.055;
    return QColor::fromRgbF(float(channel), float(channel), float(channel));
}

TrayIconEngine::TrayIconEngine(Look look)
    : m_look(std::move(look)) {}

void TrayIconEngine::drawSilhouette(QPainter &p, qreal side, const Look &look, bool withBadge) {
    const bool hasAlert = look.mood.kind == PetMood::Case::alert || look.mood.kind == PetMood::Case::drafted;
    const bool isWorking = look.mood.kind == PetMood::Case::working;
    const bool isOffline = look.mood.kind == PetMood::Case::offline;
    // A layer of its own: the recolouring below must touch the silhouette only.
    QImage layer(QSize(qCeil(side), qCeil(side)), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter lp(&layer);
        lp.setRenderHint(QPainter::Antialiasing);
        lp.scale(side / kGrid, side / kGrid);
        if (withBadge) {
            lp.translate(0, -1.5);
            lp.scale(kBesideBadge, kBesideBadge);
        } else {
            lp.translate(0, (kGrid - kSilhouetteHeight) / 2);
        }
        // Drawn at full strength: offline is told by the grey below, since a dimmed
        // silhouette would fade into the panel.
        MouseArtwork::drawStatusSilhouette(lp, hasAlert, isWorking, false, look.bellSwing);
        lp.setCompositionMode(QPainter::CompositionMode_SourceIn);
        const QColor ink = isOffline ? greyOf(look.ink) : look.ink;
        lp.fillRect(QRectF(0, 0, kGrid, kGrid), QColor(ink.red(), ink.green(), ink.blue()));
    }
    // Edge pixels mostly covered are drawn solid: blended half way into the panel
    // they would lose the contrast the colour was chosen for, and at 16 to 22 pixels the
    // edges are a good part of the drawing. The fainter fringe keeps the curves smooth.
    for (int y = 0; y < layer.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(layer.scanLine(y));
        for (int x = 0; x < layer.width(); ++x) {
            const int alpha = qAlpha(line[x]);
            if (alpha >= 192 && alpha < 255)
                line[x] = qUnpremultiply(line[x]) | 0xFF000000;
        }
    }
    p.drawImage(QPointF(0, 0), layer);
}

void TrayIconEngine::drawBadge(QPainter &p, qreal side, const Look &look) {
    // In device pixels rather than grid units: at 16 pixels the grid would make the digits
    // five pixels high, too small to read.
    const qreal unit = side / kGrid;
    const qreal height = std::round(std::max(10 * unit, 9.0));
    QFont font = BurrowlyTheme::tabularFont(11, QFont::Bold);
    font.setPixelSize(std::max(int(std::round(height * 0.8)), 6));
    const QFontMetricsF metrics(font);
    const qreal textWidth = metrics.horizontalAdvance(look.badge);
    const qreal padding = std::round(height * 0.3);
    const qreal width = std::min(std::max(height, textWidth + padding), side);
    const QRectF badge(side - width, side - height, width, height);
    const qreal ring = std::max(1.0, std::round(unit));

    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // A transparent ring keeps the badge apart from the silhouette it overlaps.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.setBrush(Qt::black);
    p.drawRoundedRect(badge.adjusted(-ring, -ring, ring, ring), height / 2 + ring, height / 2 + ring);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setBrush(look.badgeFill);
    p.drawRoundedRect(badge, height / 2, height / 2);
    p.setPen(look.badgeText);
    p.setFont(font);
    // "99+" in a 16-pixel tray: narrowed to fit rather than cut.
    const qreal room = width - 2;
    if (textWidth > room) {
        p.translate(badge.center());
        p.scale(room / textWidth, 1);
        p.translate(-badge.center());
    }
    p.drawText(badge, Qt::AlignCenter, look.badge);
    p.restore();
}

QImage TrayIconEngine::render(const Look &look, const QSize &size, qreal dpr) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    image.fill(Qt::transparent);
    if (size.isEmpty())
        return image;
    // Square, in the middle of whatever was asked for.
    const qreal side = std::min(size.width(), size.height());
    {
        QPainter painter(&image);
        painter.translate((size.width() - side) / 2, (size.height() - side) / 2);
        drawSilhouette(painter, side, look, !look.badge.isEmpty());
        if (!look.badge.isEmpty())
            drawBadge(painter, side, look);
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
