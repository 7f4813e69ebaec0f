#pragma once

#include "model/PetMood.h"

#include <QColor>
#include <QIconEngine>

// The tray icon, drawn at whatever size the tray asks for: the mascot's silhouette with
// the bell at the given swing, and the badge in the lower right corner. A tray neither
// tints its icons nor says what colour its panel is (Xfce's is #353535, GNOME's top bar
// black, most others light), so the icon is drawn in mid tones that stand out from dark
// and light panels alike. Crisp from 16 to 64 pixels and on sharp screens, since every
// size is drawn from the vector silhouette rather than scaled.
class TrayIconEngine : public QIconEngine {
public:
    struct Look {
        PetMood mood;
        qreal bellSwing = 0;
        // The silhouette's colour; offline draws it as the grey of the same lightness.
        QColor ink;
        QString badge;
        QColor badgeFill;
        QColor badgeText;
    };

    // The sizes offered to a tray that lists them (the StatusNotifierItem exports each).
    static const QList<QSize> &offeredSizes();

    // `colour` with its hue and saturation, made just light enough to stand out equally
    // (3.3:1) from a black-ish panel and from a near-white one.
    static QColor midTone(const QColor &colour);
    // The same lightness without colour.
    static QColor greyOf(const QColor &colour);
    // WCAG relative luminance and contrast ratio, for the rule above.
    static qreal relativeLuminance(const QColor &colour);
    static qreal contrast(const QColor &a, const QColor &b);

    explicit TrayIconEngine(Look look);

    // One image of `size` device pixels.
    static QImage render(const Look &look, const QSize &size, qreal dpr = 1);

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QIconEngine *clone() const override;
    QString key() const override;

private:
    static void drawSilhouette(QPainter &painter, qreal side, const Look &look, bool withBadge);
    static void drawBadge(QPainter &painter, qreal side, const Look &look);

    Look m_look;
};
