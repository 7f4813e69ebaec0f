#pragma once

#include "ui/theme/MouseDrawState.h"

#include <QWidget>

// Shows one frame of the mascot at whatever size layout gives it, on a transparent
// background.
class BurrowlyMouseBadgeView : public QWidget {
    Q_OBJECT
public:
    // The badge rings by default: waves shown at 0.9.
    static MouseDrawState defaultState();

    explicit BurrowlyMouseBadgeView(const MouseDrawState &state = defaultState(), QWidget *parent = nullptr);

    const MouseDrawState &drawState() const { return m_drawState; }
    void setDrawState(const MouseDrawState &state);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    MouseDrawState m_drawState;
};
