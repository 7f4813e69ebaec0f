#include "ui/pet/DesktopPetCanvasView.h"

#include "ui/theme/BurrowlyTheme.h"
#include "ui/theme/DropShadow.h"
#include "ui/theme/MouseArtwork.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QList>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;

namespace {

QImage transparentImage(const QSize &logicalSize, qreal dpr) {
    QImage image((QSizeF(logicalSize) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    return image;
}

std::optional<QColor> badgeFill(const PetMood &mood) {
    if (mood.count <= 0)
        return std::nullopt;
    if (mood.kind == PetMood::Case::alert)
        return BurrowlyTheme::primary();
    if (mood.kind == PetMood::Case::drafted)
        return BurrowlyTheme::success();
    return std::nullopt;
}

// The ratio of the pixels actually painted: a widget rendered into an image paints
// through a redirection whose target may be sharper than the widget's own screen.
qreal targetPixelRatio(const QPainter &painter) {
    if (const QPaintEngine *engine = painter.paintEngine(); engine && engine->paintDevice())
        return engine->paintDevice()->devicePixelRatioF();
    return painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
}

double toStep(double value, double step) {
    return std::round(value / step) * step;
}

// The largest travel of the thinking dots and the sleep letters per unit of their phase.
constexpr double thinkingTravelPerCycle = MouseArtwork::thinkingDotLift * 2 * std::numbers::pi;
constexpr double sleepTravelPerCycle = MouseArtwork::sleepLetterLift * 2 * std::numbers::pi;
constexpr double waveAlphaStep = 1.0 / 16;

} // namespace

DesktopPetCanvasView::DesktopPetCanvasView(QWidget *parent)
    : QWidget(parent) {
    m_drawState.dropShadow = true;
    m_shownState = m_drawState;
    setAttribute(Qt::WA_TranslucentBackground);
    // A frame kept for the mask holds the badge in the old appearance's colour.
    connect(BurrowlyTheme::notifier(), &BurrowlyThemeNotifier::appearanceChanged, this, [this] {
        updateMask();
        update();
    });
}

MouseDrawState DesktopPetCanvasView::visibleState(const MouseDrawState &state, qreal devicePixelsPerUnit) {
    MouseDrawState shown = state;
    const MouseDrawState rest;
    // What is not drawn cannot change the picture: the bell's swing without a bell, the
    // waves' strength while they are not drawn.
    if (!shown.showBell) {
        shown.bellAngle = rest.bellAngle;
        shown.showSoundWaves = rest.showSoundWaves;
    }
    if (!shown.showSoundWaves || shown.waveAlpha <= 0.02) {
        shown.showSoundWaves = rest.showSoundWaves;
        shown.waveAlpha = rest.waveAlpha;
    }
    // Lids past closedBlink are drawn closed whatever the amount; a partial blink shows
    // only on the round open eyes.
    if (shown.blinkAmount > MouseDrawState::closedBlink)
        shown.blinkAmount = 1;
    else if (shown.eyeExpression != MouseEyeExpression::normal)
        shown.blinkAmount = rest.blinkAmount;
    // Every motion is kept, but at the steps a screen can show: the bob (hover lift
    // included) and every swing move the farthest point they move by a whole device pixel,
    // and the waves fade in sixteenths. An idle pet then changes a few times a second
    // instead of thirty, and so does what the compositor has to redraw.
    if (devicePixelsPerUnit > 0) {
        const qreal pixel = 1.0 / devicePixelsPerUnit;
        shown.bodyBob = toStep(shown.bodyBob, pixel);
        shown.earWiggle = toStep(shown.earWiggle, pixel / MouseArtwork::earRimRadius);
        shown.bellAngle = toStep(shown.bellAngle, pixel / MouseArtwork::bellRimReach);
        if (shown.thinkingPhase)
            shown.thinkingPhase = toStep(*shown.thinkingPhase, pixel / thinkingTravelPerCycle);
        if (shown.sleepPhase)
            shown.sleepPhase = toStep(*shown.sleepPhase, pixel / sleepTravelPerCycle);
    }
    if (shown.showSoundWaves)
        shown.waveAlpha = toStep(shown.waveAlpha, waveAlphaStep);
    return shown;
}

void DesktopPetCanvasView::setDrawState(const MouseDrawState &state) {
    m_drawState = state;
    const MouseDrawState shown = visibleState(state, devicePixelsPerUnit());
    if (shown == m_shownState)
        return;
    m_shownState = shown;
    updateMask();
    update();
}

void DesktopPetCanvasView::setMood(const PetMood &mood) {
    // The count matters for the badge even where PetMood's equality ignores it.
    if (mood.kind == m_mood.kind && mood.count == m_mood.count)
        return;
    m_mood = mood;
    updateMask();
    update();
}

void DesktopPetCanvasView::setShapedByMask(bool shaped) {
    if (shaped == m_shapedByMask)
        return;
    m_shapedByMask = shaped;
    if (!shaped) {
        m_mask = QRegion();
        window()->clearMask();
    }
    updateMask();
    update();
}

void DesktopPetCanvasView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The bob's step is a fraction of a device pixel, which depends on the size.
    m_shownState = visibleState(m_drawState, devicePixelsPerUnit());
    updateMask();
}

qreal DesktopPetCanvasView::devicePixelsPerUnit() const {
    return (std::min(width(), height()) - 2 * mascotInset) / 64.0 * devicePixelRatioF();
}

void DesktopPetCanvasView::updateMask() {
    if (!m_shapedByMask) {
        m_maskFrame = QImage();
        return;
    }
    // The frame is drawn here once, for its outline and for the paint that follows.
    m_maskFrame = transparentImage(size(), devicePixelRatioF());
    {
        QPainter painter(&m_maskFrame);
        paintFrame(painter);
    }
    QRegion region = opaqueRegion(m_maskFrame).translated(pos());
    if (region == m_mask)
        return;
    m_mask = region;
    window()->setMask(region);
}

void DesktopPetCanvasView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    if (!m_maskFrame.isNull() && m_maskFrame.devicePixelRatio() == targetPixelRatio(painter))
        painter.drawImage(QPointF(0, 0), m_maskFrame);
    else
        paintFrame(painter);
}

void DesktopPetCanvasView::paintFrame(QPainter &painter) {
    MouseDrawState state = m_shownState;
    const qreal dpr = targetPixelRatio(painter);
    if (state.dropShadow) {
        painter.drawImage(QPointF(0, 0), shadowLayer(dpr));
        state.dropShadow = false;
    }
    const QRectF art = QRectF(rect()).adjusted(mascotInset, mascotInset, -mascotInset, -mascotInset);
    MouseArtwork::drawBurrowlyMouse(painter, art, state);
    if (const QImage *badge = badgeLayer(dpr))
        painter.drawImage(QPointF(0, 0), *badge);
}

const QImage &DesktopPetCanvasView::shadowLayer(qreal dpr) {
    const LayerKey key{size(), dpr};
    if (key == m_shadowKey && !m_shadowLayer.isNull())
        return m_shadowLayer;
    m_shadowKey = key;
    m_shadowLayer = transparentImage(key.size, key.dpr);
    QPainter painter(&m_shadowLayer);
    MouseArtwork::drawFolderShadow(
        painter, QRectF(rect()).adjusted(mascotInset, mascotInset, -mascotInset, -mascotInset));
    return m_shadowLayer;
}

const QImage *DesktopPetCanvasView::badgeLayer(qreal dpr) {
    const std::optional<QColor> fill = badgeFill(m_mood);
    if (!fill)
        return nullptr;
    // The fill is resolved now, so an appearance change makes a new layer.
    const LayerKey key{size(), dpr, m_mood.count, fill->rgba()};
    if (!(key == m_badgeKey) || m_badgeLayer.isNull()) {
        m_badgeKey = key;
        m_badgeLayer = transparentImage(key.size, key.dpr);
        QPainter painter(&m_badgeLayer);
        drawCountBadge(painter, QRectF(rect()), m_mood.count, *fill);
    }
    return &m_badgeLayer;
}

void DesktopPetCanvasView::drawCountBadge(QPainter &painter, const QRectF &bounds, int count,
                                          const QColor &fill) {
    const QString text = count < 100 ? QString::number(count) : u"99+"_s;
    const QFont font = BurrowlyTheme::tabularFont(10.5, QFont::Bold);
    const QFontMetricsF metrics(font);
    const qreal tw = metrics.horizontalAdvance(text);
    const qreal th = metrics.height();
    const qreal height = 19;
    const qreal width = std::max(11 + tw, 19.0);
    const QRectF badge(bounds.right() - width - 5, bounds.top() + 6, width, height);
    QPainterPath capsule;
    capsule.addRoundedRect(badge, 9.5, 9.5);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    DropShadow::paint(painter, capsule, QPointF(0, 1), 3, QColor::fromRgbF(0, 0, 0, 0.25f));
    painter.fillPath(capsule, fill);
    painter.strokePath(capsule, QPen(QColor::fromRgbF(1, 1, 1, 0.92f), 1.5));
    painter.setFont(font);
    painter.setPen(Qt::white);
    // The text's box sits half a point above the badge's centre line.
    const QPointF boxTopLeft(badge.center().x() - tw / 2, badge.center().y() - th / 2 - 0.5);
    painter.drawText(QPointF(boxTopLeft.x(), boxTopLeft.y() + metrics.ascent()), text);
    painter.restore();
}

QRegion DesktopPetCanvasView::opaqueRegion(const QImage &image) {
    const qreal dpr = image.devicePixelRatio();
    const int width = int(std::floor(image.width() / dpr));
    const int height = int(std::floor(image.height() / dpr));
    QList<QRect> runs;
    // Sampling each logical pixel's centre; rows top to bottom and runs left to right
    // is the banded order QRegion::setRects expects.
    for (int y = 0; y < height; ++y) {
        const int sy = std::min(int((y + 0.5) * dpr), image.height() - 1);
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(sy));
        int runStart = -1;
        for (int x = 0; x <= width; ++x) {
            const bool opaque =
                x < width && qAlpha(line[std::min(int((x + 0.5) * dpr), image.width() - 1)]) >= 128;
            if (opaque && runStart < 0)
                runStart = x;
            else if (!opaque && runStart >= 0) {
                runs.append(QRect(runStart, y, x - runStart, 1));
                runStart = -1;
            }
        }
    }
    QRegion region;
    region.setRects(runs.constData(), int(runs.size()));
    return region;
}

void DesktopPetCanvasView::enterEvent(QEnterEvent *event) {
    QWidget::enterEvent(event);
    m_hovered = true;
    update();
}

void DesktopPetCanvasView::leaveEvent(QEvent *event) {
    QWidget::leaveEvent(event);
    m_hovered = false;
    update();
}

void DesktopPetCanvasView::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::RightButton) {
        Q_EMIT rightClicked(event->globalPosition().toPoint());
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Global positions: the window moves under the pointer while it is dragged, so
    // positions relative to it would chase their own tail.
    m_dragStartScreenPoint = event->globalPosition();
    m_lastDragScreenPoint = event->globalPosition();
    m_didDrag = false;
    event->accept();
}

void DesktopPetCanvasView::mouseMoveEvent(QMouseEvent *event) {
    if (!m_dragStartScreenPoint || !m_lastDragScreenPoint)
        return;
    const QPointF p = event->globalPosition();
    const QPointF fromStart = p - *m_dragStartScreenPoint;
    if (std::hypot(fromStart.x(), fromStart.y()) > dragThreshold)
        m_didDrag = true;
    const QPointF delta = p - *m_lastDragScreenPoint;
    m_lastDragScreenPoint = p;
    // Movement within the threshold is dropped, so the pet does not jump by the
    // threshold's distance when the drag begins.
    if (m_didDrag)
        Q_EMIT dragDelta(delta.x(), delta.y());
}

void DesktopPetCanvasView::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const bool wasPressed = m_dragStartScreenPoint.has_value();
    const bool didDrag = m_didDrag;
    m_dragStartScreenPoint.reset();
    m_lastDragScreenPoint.reset();
    m_didDrag = false;
    if (!wasPressed)
        return;
    // Where the release is, from the global position and where the canvas put its window:
    // a release handed on from another window may carry a local position that Qt worked
    // out from a window position it has not caught up with yet.
    const QRectF onScreen(QPointF(window()->pos() + mapTo(window(), QPoint(0, 0))), QSizeF(size()));
    if (didDrag)
        Q_EMIT dragFinished();
    else if (onScreen.contains(event->globalPosition()))
        Q_EMIT clicked();
}
