#pragma once

#include <QWidget>

// A line in the border colour between two areas. It fills whatever box layout gives
// it; left alone that is the full width and one pixel high.
class HairlineDivider : public QWidget {
    Q_OBJECT
public:
    explicit HairlineDivider(QWidget *parent = nullptr);

    QSize sizeHint() const override { return QSize(0, 1); }
    QSize minimumSizeHint() const override { return QSize(0, 1); }

protected:
    void paintEvent(QPaintEvent *event) override;
};
