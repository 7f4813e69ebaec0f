#pragma once

#include <QColor>
#include <QIcon>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

// The small set of line symbols the panel names ("pawprint.fill", "xmark", …), drawn
// from vector paths of our own so they stay crisp at any size and take any tint, the
// way text does. Each symbol is one filled path on a 24 × 24 grid whose strokes have
// already been widened, so a symbol paints with a single fill in one colour.
class SymbolIcons {
public:
    // Side of the square grid every symbol is designed on.
    static constexpr qreal gridSize = 24.0;

    static bool contains(const QString &name);
    static QStringList names();

    // The symbol's outline on the 24 × 24 grid; an empty path for an unknown name.
    static QPainterPath path(const QString &name);

    // Fills the symbol, scaled uniformly to the largest square centred in target.
    // False, with nothing drawn, for an unknown name or an empty target.
    static bool paint(QPainter &painter, const QString &name, const QRectF &target, const QColor &color);

    // An icon that draws the symbol at whatever size it is asked for, in color for every
    // mode and state. A null QIcon for an unknown name.
    static QIcon icon(const QString &name, const QColor &color);
};
