#pragma once

#include "model/PetMood.h"
#include "ui/theme/MouseDrawState.h"

#include <QImage>
#include <QPointF>
#include <QRegion>
#include <QWidget>

#include <optional>

// What fills the pet window: the mascot in the bounds inset by 7, the count badge in the
// top-right corner, and the pointer turned into clicks, drags and right clicks. The
// controller sets the frame 30 times a second; the canvas keeps the per-frame cost down
// to the mascot itself, because the shadow under the folder and the badge do not move
// with the pose and are drawn once into layers that are reused until they change.
class DesktopPetCanvasView : public QWidget {
    Q_OBJECT
public:
    // A press that moves further than this from where it started is a drag.
    static constexpr qreal dragThreshold = 4;
    static constexpr qreal mascotInset = 7;

    explicit DesktopPetCanvasView(QWidget *parent = nullptr);

    const MouseDrawState &drawState() const { return m_drawState; }
    // Repaints only when the frame would look different from the one on screen.
    void setDrawState(const MouseDrawState &state);
    // The frame as painted: what is not drawn at its rest value, each motion on the steps
    // that move it by whole device pixels. Two states with the same visible state paint
    // the same picture.
    static MouseDrawState visibleState(const MouseDrawState &state, qreal devicePixelsPerUnit);
    const PetMood &mood() const { return m_mood; }
    void setMood(const PetMood &mood);
    bool isHovered() const { return m_hovered; }

    // Without a compositor the window's translucent pixels come out black, so the window
    // is cut to the mascot's outline instead, following it frame by frame.
    void setShapedByMask(bool shaped);
    bool isShapedByMask() const { return m_shapedByMask; }

    // The count badge in the top-right corner of `bounds`: a capsule at least 19 wide
    // with "99+" from 100, a soft shadow under the fill and a white edge.
    static void drawCountBadge(QPainter &painter, const QRectF &bounds, int count, const QColor &fill);
    // The cells of `image` (at its device pixel ratio) that are at least half opaque,
    // in logical pixels.
    static QRegion opaqueRegion(const QImage &image);

Q_SIGNALS:
    void clicked();
    // Pointer movement during a drag, in global pixels.
    void dragDelta(qreal dx, qreal dy);
    void dragFinished();
    void rightClicked(const QPoint &globalPos);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct LayerKey {
        QSize size;
        qreal dpr = 0;
        int count = 0;
        QRgb fill = 0;
        bool operator==(const LayerKey &) const = default;
    };

    void paintFrame(QPainter &painter);
    // The mascot's design grid unit on this screen.
    qreal devicePixelsPerUnit() const;
    const QImage &shadowLayer(qreal dpr);
    const QImage *badgeLayer(qreal dpr);
    void updateMask();

    MouseDrawState m_drawState;
    MouseDrawState m_shownState;
    PetMood m_mood;
    bool m_hovered = false;
    bool m_shapedByMask = false;
    QRegion m_mask;
    QImage m_maskFrame;

    QImage m_shadowLayer;
    LayerKey m_shadowKey;
    QImage m_badgeLayer;
    LayerKey m_badgeKey;

    std::optional<QPointF> m_dragStartScreenPoint;
    std::optional<QPointF> m_lastDragScreenPoint;
    bool m_didDrag = false;
};
