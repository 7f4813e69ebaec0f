#pragma once

// Small helpers for the themed-control tests: a host window of a known background
// colour, and colour arithmetic to predict what a pixel must be.

#include "ui/theme/BurrowlyTheme.h"

#include <QColor>
#include <QImage>
#include <QPalette>
#include <QString>
#include <QTest>
#include <QWidget>

namespace controlpixels {

// The background every control is drawn over, so translucent tokens have a defined result.
inline QColor hostBackground() {
    return QColor(Qt::white);
}

// A top-level window filled with hostBackground(); controls are placed in it by hand.
class Host : public QWidget {
public:
    explicit Host(QSize size = QSize(240, 80)) {
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, hostBackground());
        setPalette(p);
        resize(size);
    }
};

inline QImage grabImage(QWidget *widget) {
    QImage image = widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    image.setDevicePixelRatio(1);
    return image;
}

// top drawn with source-over on an opaque bottom.
inline QColor over(const QColor &top, const QColor &bottom) {
    const qreal a = top.alphaF();
    auto mix = [a](qreal t, qreal b) { return t * a + b * (1 - a); };
    return QColor::fromRgbF(float(mix(top.redF(), bottom.redF())), float(mix(top.greenF(), bottom.greenF())),
                            float(mix(top.blueF(), bottom.blueF())), 1.0f);
}

// The layer at opacity composited on bottom.
inline QColor atOpacity(const QColor &opaqueLayer, qreal opacity, const QColor &bottom) {
    QColor faded = opaqueLayer;
    faded.setAlphaF(float(opacity));
    return over(faded, bottom);
}

inline int channelDistance(const QColor &a, const QColor &b) {
    return qMax(qMax(qAbs(a.red() - b.red()), qAbs(a.green() - b.green())),
                qMax(qAbs(a.blue() - b.blue()), qAbs(a.alpha() - b.alpha())));
}

inline QString describe(const QColor &c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

} // namespace controlpixels

// Compares a pixel with an expected colour within a rounding tolerance of 2 per channel.
#define QCOMPARE_PIXEL(image, point, expected)                                                               \
    do {                                                                                                     \
        const QColor actual_ = (image).pixelColor(point);                                                    \
        const QColor expected_ = (expected);                                                                 \
        if (controlpixels::channelDistance(actual_, expected_) > 2)                                          \
            QFAIL(                                                                                           \
                qPrintable(QStringLiteral("pixel (%1,%2) is %3, expected %4")                                \
                               .arg((point).x())                                                             \
                               .arg((point).y())                                                             \
                               .arg(controlpixels::describe(actual_), controlpixels::describe(expected_)))); \
    } while (false)
