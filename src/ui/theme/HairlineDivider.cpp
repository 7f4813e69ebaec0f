/*
 * Keeps its height fixed at the size hint and looks the border colour up anew at every paint.
 */
#include "ui/theme/HairlineDivider.h"

#include "ui/theme/BurrowlyTheme.h"

#include <QPainter>

HairlineDivider::HairlineDivider(QWidget *parent)
    : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void HairlineDivider::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), BurrowlyTheme::border());
}
