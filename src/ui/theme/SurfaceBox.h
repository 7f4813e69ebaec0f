#pragma once

#include "ui/theme/ThemeColor.h"

#include <QWidget>

#include <optional>

// A rounded rectangle filled with one colour and optionally stroked with another: the
// panel's cards, bars and bubbles. The stroke is inset by half its width so that it
// lies wholly inside the bounds and is never clipped.
class SurfaceBox : public QWidget {
    Q_OBJECT
public:
    explicit SurfaceBox(const ThemeColor &fill, const std::optional<ThemeColor> &stroke = std::nullopt,
                        qreal cornerRadius = 14.0, QWidget *parent = nullptr);

    ThemeColor fillColor() const { return m_fillColor; }
    void setFillColor(const ThemeColor &color);

    std::optional<ThemeColor> strokeColor() const { return m_strokeColor; }
    void setStrokeColor(const std::optional<ThemeColor> &color);

    qreal cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(qreal radius);

    qreal strokeWidth() const { return m_strokeWidth; }
    // Takes effect at the next repaint, whatever causes it; the width is set up together
    // with other properties that do repaint, so it does not schedule one of its own.
    void setStrokeWidth(qreal width);

    // The rectangle that is filled and stroked for the given bounds; empty when the
    // inset leaves nothing to draw.
    QRectF shapeRect(const QRectF &bounds) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ThemeColor m_fillColor;
    std::optional<ThemeColor> m_strokeColor;
    qreal m_cornerRadius;
    qreal m_strokeWidth = 1.0;
};
