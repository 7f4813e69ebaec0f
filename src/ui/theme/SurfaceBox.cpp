/*
 * Draws a rounded, theme-coloured widget background. The setters only store values; paintEvent()
 * reads them, takes its geometry from shapeRect() and resolves the colours on the spot, so nothing
 * derived is kept between paints.
 */
#include "ui/theme/SurfaceBox.h"

#include <QPainter>
#include <QPainterPath>

SurfaceBox::SurfaceBox(const ThemeColor &fill, const std::optional<ThemeColor> &stroke, qreal cornerRadius,
                       QWidget *parent)
    : QWidget(parent)
    , m_fillColor(fill)
    , m_strokeColor(stroke)
    , m_cornerRadius(cornerRadius) {}

void SurfaceBox::setFillColor(const ThemeColor &color) {
    m_fillColor = color;
    update();
}

void SurfaceBox::setStrokeColor(const std::optional<ThemeColor> &color) {
    m_strokeColor = color;
    update();
}

void SurfaceBox::setCornerRadius(qreal radius) {
    m_cornerRadius = radius;
    update();
}

void SurfaceBox::setStrokeWidth(qreal width) {
    m_strokeWidth = width;
}

QRectF SurfaceBox::shapeRect(const QRectF &bounds) const {
    // The pen straddles the path, so half its width falls outside it: with a 1.0 stroke, bounds of
    // 100 × 40 shrink to 99 × 39 at (0.5, 0.5).
    const qreal inset = m_strokeColor ? m_strokeWidth / 2.0 : 0.0;
    const QRectF r = bounds.adjusted(inset, inset, -inset, -inset);
    // Tiny bounds can turn negative here; the null result makes paintEvent() stop early.
    if (r.width() <= 0 || r.height() <= 0)
        return {};
    return r;
}

void SurfaceBox::paintEvent(QPaintEvent *) {
    const QRectF r = shapeRect(QRectF(rect()));
    if (r.isEmpty())
        return;
    QPainterPath path;
    path.addRoundedRect(r, m_cornerRadius, m_cornerRadius);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillPath(path, m_fillColor.resolve());
    if (m_strokeColor) {
        QPen pen(m_strokeColor->resolve(), m_strokeWidth);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.strokePath(path, pen);
    }
}
