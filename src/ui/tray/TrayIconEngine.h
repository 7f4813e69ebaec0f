#pragma once

#include "model/PetMood.h"

#include <QColor>
#include <QIconEngine>

// The tray icon, drawn at whatever size the tray asks for: the mascot's silhouette in the
// panel's text colour (a tray does not tint icons) with the bell at the given swing, and
// the badge in the lower right corner. Crisp from 16 to 64 pixels and on sharp screens,
// since every size is drawn from the vector silhouette rather than scaled.
class TrayIconEngine : public QIconEngine {
public:
    struct Look {
        PetMood mood;
        qreal bellSwing = 0;
        QColor ink;
        QString badge;
        QColor badgeFill;
        QColor badgeText;
    };

    // The sizes offered to a tray that lists them (the StatusNotifierItem exports each).
    static const QList<QSize> &offeredSizes();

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
    static void draw(QPainter &painter, const QRectF &rect, const Look &look);

    Look m_look;
};
