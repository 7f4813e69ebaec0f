#pragma once

#include <QWidget>

class ClockTimer;

// The small spinning progress indicator of the agent's working card. It turns only while
// it is visible; the steps come from the clock, so a test can step them.
class SpinnerView : public QWidget {
    Q_OBJECT
public:
    static constexpr int side = 16;
    static constexpr int tickCount = 8;
    static constexpr int stepMs = 90;

    explicit SpinnerView(QWidget *parent = nullptr);

    bool isSpinning() const;
    int phase() const { return m_phase; }

    QSize sizeHint() const override { return QSize(side, side); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    ClockTimer *m_timer;
    int m_phase = 0;
};
