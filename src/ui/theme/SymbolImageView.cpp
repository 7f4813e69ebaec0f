/*
 * Shows one tinted symbol centred in a fixed-size widget. setSymbol() checks the name against
 * SymbolIcons and stores it, sizeHint() derives the square from the point size, and paintEvent()
 * hands both to SymbolIcons::paint().
 */
#include "ui/theme/SymbolImageView.h"

#include "ui/theme/SymbolIcons.h"

#include <QPainter>
#include <QtMath>

SymbolImageView::SymbolImageView(QWidget *parent)
    : QWidget(parent)
    , m_tint(BurrowlyTheme::Token::foreground) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

bool SymbolImageView::setSymbol(const QString &name, qreal pointSize) {
    const bool known = SymbolIcons::contains(name);
    // An unknown name is stored as empty, which is the state hasSymbol() and paintEvent() test
    // for.
    m_symbolName = known ? name : QString();
    m_pointSize = pointSize;
    updateGeometry();
    update();
    return known;
}

void SymbolImageView::clear() {
    // The point size stays, so the size hint and the layout do not change.
    m_symbolName.clear();
    update();
}

bool SymbolImageView::hasSymbol() const {
    return !m_symbolName.isEmpty();
}

void SymbolImageView::setTint(const ThemeColor &tint) {
    if (m_tint == tint)
        return;
    m_tint = tint;
    update();
}

int SymbolImageView::sideForPointSize(qreal pointSize) {
    // Fractions round up first: 11.5 gives 13, and 12.5 gives 14.
    return qCeil(pointSize) + 1;
}

QSize SymbolImageView::sizeHint() const {
    const int side = sideForPointSize(m_pointSize);
    return QSize(side, side);
}

void SymbolImageView::paintEvent(QPaintEvent *) {
    if (m_symbolName.isEmpty())
        return;
    QPainter painter(this);
    const int side = sideForPointSize(m_pointSize);
    const QRectF box(QPointF(0, 0), QSizeF(side, side));
    SymbolIcons::paint(painter, m_symbolName, box.translated(QRectF(rect()).center() - box.center()),
                       m_tint.resolve());
}
