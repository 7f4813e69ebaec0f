#pragma once

#include <QPointer>
#include <QWidget>
#include <optional>

class QAbstractScrollArea;
class QScrollBar;

// A slim vertical scroller drawn over the right edge of a scroll area's content, which
// shows itself only while there is something to scroll. The area's own scroll bar stays
// hidden and keeps the range and position, so wheel, keyboard and scrollTo() work as
// usual; the content keeps its full width instead of giving a strip to a scroll bar.
class OverlayScrollBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int barWidth = 10;
    static constexpr int thumbWidth = 6;
    static constexpr int minimumThumbLength = 24;

    explicit OverlayScrollBar(QAbstractScrollArea *area);

    // Thumb rectangle in this widget's coordinates; empty when nothing scrolls.
    QRectF thumbRect() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void reposition();
    void rangeChanged();

    QPointer<QAbstractScrollArea> m_area;
    QScrollBar *m_bar;
    std::optional<qreal> m_dragOffset;
};
