/*
 * Keeps a copy of one draw state and has MouseArtwork paint it across the whole widget;
 * setDrawState() replaces the copy and schedules a repaint.
 */
#include "ui/theme/BurrowlyMouseBadgeView.h"

#include "ui/theme/MouseArtwork.h"

#include <QPainter>

MouseDrawState BurrowlyMouseBadgeView::defaultState() {
    MouseDrawState state;
    state.showSoundWaves = true;
    state.waveAlpha = 0.9;
    return state;
}

BurrowlyMouseBadgeView::BurrowlyMouseBadgeView(const MouseDrawState &state, QWidget *parent)
    : QWidget(parent)
    , m_drawState(state) {
    setAttribute(Qt::WA_TranslucentBackground);
}

void BurrowlyMouseBadgeView::setDrawState(const MouseDrawState &state) {
    m_drawState = state;
    update();
}

void BurrowlyMouseBadgeView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    // A painter that could not start on this widget has nothing to draw on, so the frame is
    // skipped.
    if (!painter.isActive())
        return;
    MouseArtwork::drawBurrowlyMouse(painter, QRectF(rect()), m_drawState);
}
