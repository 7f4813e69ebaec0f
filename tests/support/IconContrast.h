#pragma once

#include <QColor>
#include <QImage>

#include <cmath>

// How well a tray icon reads on a panel of a given colour: the share of its opaque pixels
// (alpha at least half) that, laid over the panel, reach a contrast ratio of 3:1 with it.
namespace iconcontrast {

inline double luminance(const QColor &colour) {
    const auto linear = [](double c) {
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
}

inline double ratio(const QColor &a, const QColor &b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// 0 for an icon without opaque pixels.
inline double shareReadable(const QImage &icon, const QColor &panel) {
    const QImage image = icon.convertToFormat(QImage::Format_ARGB32);
    int opaque = 0;
    int readable = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alphaF() < 0.5)
                continue;
            ++opaque;
            const double a = c.alphaF();
            const QColor over = QColor::fromRgbF(float(c.redF() * a + panel.redF() * (1 - a)),
                                                 float(c.greenF() * a + panel.greenF() * (1 - a)),
                                                 float(c.blueF() * a + panel.blueF() * (1 - a)));
            if (ratio(over, panel) >= 3)
                ++readable;
        }
    }
    return opaque ? double(readable) / opaque : 0;
}

inline const QColor darkPanel() {
    return QColor(0x35, 0x35, 0x35);
}
inline const QColor lightPanel() {
    return QColor(0xf0, 0xf0, 0xf0);
}

} // namespace iconcontrast
