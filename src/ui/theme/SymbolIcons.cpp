/*
 * Builds a fixed set of named icons as vector paths and paints them in one colour. Each builder
 * function composes strokes and solids into one area on the 24-unit grid, mostly through widen(),
 * unite() and subtract(). builders() maps names to those functions, and paths() runs them all on
 * first use and keeps the results. SymbolIcons::paint() looks a path up, scales it into the target
 * and fills it; icon() wraps a name and colour in an engine whose drawing ends in that same
 * paint().
 */
#include "ui/theme/SymbolIcons.h"

#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPathStroker>
#include <QPixmap>
#include <QPolygonF>
#include <QTransform>
#include <QtMath>

using namespace Qt::StringLiterals;

namespace {

// Stroke width on the 24-unit grid; at the 11.5–12.5 point sizes of the panel's buttons
// it comes out near one device pixel, like a medium-weight system symbol.
constexpr qreal kLine = 2.0;

QPainterPath widen(const QPainterPath &outline, qreal width = kLine) {
    // The result is only the band along the outline, half the width to either side. A closed shape
    // therefore comes out hollow; callers that want it solid unite the band with the shape itself.
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    // The stroker's outline self-intersects at round joins; a winding fill keeps those
    // overlaps solid instead of punching holes where two segments meet.
    QPainterPath wide = stroker.createStroke(outline);
    wide.setFillRule(Qt::WindingFill);
    return wide;
}

QPainterPath polyline(std::initializer_list<QPointF> points) {
    QPainterPath p;
    bool first = true;
    for (const QPointF &pt : points) {
        if (first)
            p.moveTo(pt);
        else
            p.lineTo(pt);
        first = false;
    }
    return p;
}

QPainterPath circle(QPointF centre, qreal radius) {
    QPainterPath p;
    p.addEllipse(centre, radius, radius);
    return p;
}

// Boolean operations flatten curves with a fixed tolerance in path units, which is
// coarse on a 24-unit grid; working on a magnified copy keeps round joins smooth.
constexpr qreal kBooleanZoom = 32.0;

QPainterPath zoomed(const QPainterPath &path, qreal factor) {
    return QTransform::fromScale(factor, factor).map(path);
}

// Unites paths into one solid area. Each operand keeps its own fill rule, so a widened
// ring and the shape it surrounds merge without cancelling each other out.
QPainterPath unite(std::initializer_list<QPainterPath> parts) {
    QPainterPath all;
    // The first non-empty part is taken as it is and the rest are merged into it. The sum stays
    // magnified until the end: a circle of radius 1.9 takes part with radius 60.8.
    for (const QPainterPath &part : parts)
        all = all.isEmpty() ? zoomed(part, kBooleanZoom) : all.united(zoomed(part, kBooleanZoom));
    return zoomed(all, 1.0 / kBooleanZoom);
}

QPainterPath subtract(const QPainterPath &from, const QPainterPath &cut) {
    return zoomed(zoomed(from, kBooleanZoom).subtracted(zoomed(cut, kBooleanZoom)), 1.0 / kBooleanZoom);
}

QPainterPath rotatedEllipse(QPointF centre, qreal rx, qreal ry, qreal degrees) {
    QPainterPath p;
    p.addEllipse(QPointF(0, 0), rx, ry);
    // QTransform applies the last call first, so the ellipse turns about its own centre at the
    // origin and only then moves into place. Negative degrees lean its top to the left.
    QTransform t;
    t.translate(centre.x(), centre.y());
    t.rotate(degrees);
    return t.map(p);
}

QPainterPath pawprintFill() {
    QPainterPath pad;
    pad.moveTo(12, 11);
    pad.cubicTo(15.2, 11, 19, 15.4, 19, 18.1);
    pad.cubicTo(19, 20.2, 17.2, 21.2, 15.4, 21.2);
    pad.cubicTo(14, 21.2, 13.2, 20.4, 12, 20.4);
    pad.cubicTo(10.8, 20.4, 10, 21.2, 8.6, 21.2);
    pad.cubicTo(6.8, 21.2, 5, 20.2, 5, 18.1);
    pad.cubicTo(5, 15.4, 8.8, 11, 12, 11);
    pad.closeSubpath();
    return unite({pad, rotatedEllipse({4.6, 10.4}, 2.1, 2.7, -25), rotatedEllipse({9.1, 5.6}, 2.2, 2.9, -8),
                  rotatedEllipse({14.9, 5.6}, 2.2, 2.9, 8), rotatedEllipse({19.4, 10.4}, 2.1, 2.7, 25)});
}

QPainterPath arrowClockwise() {
    const QRectF ring(4.5, 5.5, 15, 15);
    QPainterPath arc;
    // Open between one and two o'clock; the head sits at twelve, heading clockwise.
    arc.arcMoveTo(ring, 40);
    // A negative sweep runs clockwise: from 40° through the bottom to -272°, which is 88°, almost
    // the top. That end lies under the head, whose tip reaches into the 48° gap.
    arc.arcTo(ring, 40, -312);
    QPainterPath head;
    head.addPolygon(QPolygonF({QPointF(16.2, 5.6), QPointF(10.6, 1.9), QPointF(10.6, 9.3)}));
    head.closeSubpath();
    // Widening the head alone would leave it hollow, so the solid triangle is added too; the 1.2
    // band rounds its corners and grows it by 0.6.
    return unite({widen(arc), widen(head, 1.2), head});
}

QPainterPath ellipsis() {
    return unite({circle({5, 12}, 1.9), circle({12, 12}, 1.9), circle({19, 12}, 1.9)});
}

QPainterPath gearshape() {
    constexpr int teeth = 8;
    constexpr qreal outer = 10.2;
    constexpr qreal root = 7.6;
    const QPointF c(12, 12);
    auto at = [&](qreal radius, qreal degrees) {
        const qreal a = qDegreesToRadians(degrees);
        return QPointF(c.x() + radius * qCos(a), c.y() + radius * qSin(a));
    };
    QPolygonF rim;
    for (int i = 0; i < teeth; ++i) {
        // Teeth are 45° apart. Tooth 0 rises from the root circle at -14° to the outer one at -8°,
        // stays flat to 8° and is down again at 14°; tooth 1 starts at 31°, which leaves a 17°
        // valley.
        const qreal mid = i * 360.0 / teeth;
        rim << at(root, mid - 14) << at(outer, mid - 8) << at(outer, mid + 8) << at(root, mid + 14);
    }
    QPainterPath outline;
    outline.addPolygon(rim);
    outline.closeSubpath();
    // Both outlines stay hollow bands, rim and hub. The rim's band reaches 10.2 + 0.9 = 11.1 units
    // from the centre, inside the grid's 12.
    return unite({widen(outline, 1.8), widen(circle(c, 3.1), 1.8)});
}

QPainterPath xmark() {
    return unite({widen(polyline({{6, 6}, {18, 18}})), widen(polyline({{18, 6}, {6, 18}}))});
}

QPainterPath chevronLeft() {
    return widen(polyline({{15.5, 4.5}, {8, 12}, {15.5, 19.5}}), 2.2);
}

QPainterPath arrowUpRight() {
    return unite({widen(polyline({{6.5, 17.5}, {17, 7}})), widen(polyline({{8.5, 7}, {17, 7}, {17, 15.5}}))});
}

// A four-pointed sparkle whose sides curve in towards the centre.
QPainterPath sparkle(QPointF c, qreal r) {
    // Offset of each side's control point from the centre; the smaller it is, the thinner the
    // points. For r = 8 it is 1.28, so a side's midpoint lies 2.64 from each axis instead of the 4
    // of a straight edge.
    const qreal k = r * 0.16;
    QPainterPath p;
    p.moveTo(c.x(), c.y() - r);
    p.quadTo(c.x() + k, c.y() - k, c.x() + r, c.y());
    p.quadTo(c.x() + k, c.y() + k, c.x(), c.y() + r);
    p.quadTo(c.x() - k, c.y() + k, c.x() - r, c.y());
    p.quadTo(c.x() - k, c.y() - k, c.x(), c.y() - r);
    p.closeSubpath();
    return p;
}

QPainterPath sparkles() {
    return unite({sparkle({9.5, 13.5}, 8), sparkle({18.5, 5.5}, 3.8), sparkle({19, 18.5}, 2.8)});
}

// A paper plane flying to the upper right: nose, near wing tip, fold, tail.
const QPointF kPlaneNose(21.5, 2.5);
const QPointF kPlaneWing(2.5, 10.2);
const QPointF kPlaneFold(10.2, 13.8);
const QPointF kPlaneTail(13.8, 21.5);

QPainterPath planeOutline() {
    QPainterPath p;
    // Nose and fold lie on the grid's rising diagonal, and wing and tail mirror each other across
    // it, (x, y) to (24 - y, 24 - x). Moving one of that pair alone makes the plane lopsided.
    p.addPolygon(QPolygonF({kPlaneNose, kPlaneWing, kPlaneFold, kPlaneTail}));
    p.closeSubpath();
    return p;
}

QPainterPath paperplane() {
    return unite({widen(planeOutline(), 1.8), widen(polyline({kPlaneFold, kPlaneNose}), 1.8)});
}

QPainterPath paperplaneFill() {
    // The fold is cut out of the solid plane so the two halves still read as paper.
    const QPainterPath solid = unite({planeOutline(), widen(planeOutline(), 1.2)});
    // The cut ends at (19.8, 4.2), short of the nose, so the tip stays in one piece.
    return subtract(solid, widen(polyline({kPlaneFold, QPointF(19.8, 4.2)}), 1.3));
}

QPainterPath archivebox() {
    QPainterPath lid;
    lid.addRoundedRect(QRectF(3, 4, 18, 4.6), 1.2, 1.2);
    QPainterPath box;
    // The box needs no top line: its sides start at 8.6, the lid's lower edge (4 + 4.6).
    box.moveTo(4.6, 8.6);
    box.lineTo(4.6, 18.6);
    box.quadTo(4.6, 20.4, 6.4, 20.4);
    box.lineTo(17.6, 20.4);
    box.quadTo(19.4, 20.4, 19.4, 18.6);
    box.lineTo(19.4, 8.6);
    return unite({widen(lid, 1.8), widen(box, 1.8), widen(polyline({{9.8, 12.6}, {14.2, 12.6}}), 1.8)});
}

QPainterPath docText() {
    QPainterPath page;
    page.moveTo(14, 2.8);
    page.lineTo(7, 2.8);
    page.quadTo(5.2, 2.8, 5.2, 4.6);
    page.lineTo(5.2, 19.4);
    page.quadTo(5.2, 21.2, 7, 21.2);
    page.lineTo(17, 21.2);
    page.quadTo(18.8, 21.2, 18.8, 19.4);
    page.lineTo(18.8, 7.6);
    // Closing draws the slanted corner, from (18.8, 7.6) back to (14, 2.8).
    page.closeSubpath();
    return unite({widen(page, 1.8), widen(polyline({{14, 3.2}, {14, 7.6}, {18.4, 7.6}}), 1.8),
                  widen(polyline({{8.8, 11.8}, {15.2, 11.8}}), 1.6),
                  widen(polyline({{8.8, 14.9}, {15.2, 14.9}}), 1.6),
                  widen(polyline({{8.8, 18}, {12.6, 18}}), 1.6)});
}

// Symmetric about x = 12, so a point moved on one side needs its twin at 24 - x moved too.
QPainterPath bellBody() {
    QPainterPath p;
    p.moveTo(12, 2.8);
    p.cubicTo(8.4, 2.8, 6.3, 5.6, 6.3, 9.4);
    p.lineTo(6.3, 13.6);
    p.lineTo(4.2, 16.6);
    p.quadTo(3.8, 17.4, 4.7, 17.4);
    p.lineTo(19.3, 17.4);
    p.quadTo(20.2, 17.4, 19.8, 16.6);
    p.lineTo(17.7, 13.6);
    p.lineTo(17.7, 9.4);
    p.cubicTo(17.7, 5.6, 15.6, 2.8, 12, 2.8);
    p.closeSubpath();
    return p;
}

QPainterPath bellClapper() {
    QPainterPath p;
    p.moveTo(9.4, 18.6);
    p.cubicTo(9.8, 20.9, 14.2, 20.9, 14.6, 18.6);
    p.closeSubpath();
    return p;
}

QPainterPath bellBadge() {
    // The radii 5.3 and 3.6 below leave a gap of 1.7 units round the badge.
    const QPointF badgeCentre(18.3, 5.7);
    const QPainterPath bell = unite({widen(bellBody(), 1.8), widen(bellClapper(), 1.4), bellClapper()});
    // A clear ring around the badge keeps it from merging into the bell's shoulder.
    return unite({subtract(bell, circle(badgeCentre, 5.3)), circle(badgeCentre, 3.6)});
}

QPainterPath bellFill() {
    // The 1.0 bands grow each solid by 0.5. The body then ends at 17.9 and the clapper starts at
    // 18.1, so a thin gap still parts them.
    return unite({bellBody(), widen(bellBody(), 1.0), bellClapper(), widen(bellClapper(), 1.0)});
}

using Builder = QPainterPath (*)();

const QHash<QString, Builder> &builders() {
    // The one list of symbols: contains(), names() and paths() all read it, so a new builder
    // becomes available by being entered here.
    static const QHash<QString, Builder> table{
        {u"pawprint.fill"_s, &pawprintFill},
        {u"arrow.clockwise"_s, &arrowClockwise},
        {u"ellipsis"_s, &ellipsis},
        {u"gearshape"_s, &gearshape},
        {u"xmark"_s, &xmark},
        {u"chevron.left"_s, &chevronLeft},
        {u"arrow.up.right"_s, &arrowUpRight},
        {u"sparkles"_s, &sparkles},
        {u"paperplane"_s, &paperplane},
        {u"paperplane.fill"_s, &paperplaneFill},
        {u"archivebox"_s, &archivebox},
        {u"doc.text"_s, &docText},
        {u"bell.badge"_s, &bellBadge},
        {u"bell.fill"_s, &bellFill},
    };
    return table;
}

// Paths are built once per name; every later draw only transforms and fills.
const QHash<QString, QPainterPath> &paths() {
    // The first call builds every symbol, not just the one asked for. contains() and names() use
    // builders() instead and so never trigger this work.
    static const QHash<QString, QPainterPath> cache = [] {
        QHash<QString, QPainterPath> built;
        const QHash<QString, Builder> &table = builders();
        for (auto it = table.cbegin(); it != table.cend(); ++it)
            built.insert(it.key(), it.value()());
        return built;
    }();
    return cache;
}

// Keeps just a name and a colour and redraws from the path on each request, so one icon serves all
// sizes.
class SymbolIconEngine : public QIconEngine {
public:
    SymbolIconEngine(QString name, QColor color)
        : m_name(std::move(name))
        , m_color(color) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State) override {
        SymbolIcons::paint(*painter, m_name, rect, m_color);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        // A new pixmap's pixels are undefined; without the transparent fill they would show around
        // the symbol.
        QPixmap pm(size);
        pm.fill(Qt::transparent);
        QPainter painter(&pm);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        QPixmap pm((QSizeF(size) * scale).toSize());
        pm.fill(Qt::transparent);
        {
            // Painting happens in plain pixels, while the ratio is still 1: a 16 × 16 request at
            // scale 2 fills all 32 × 32. With the ratio set earlier, pm.rect() would be read as
            // logical units and the symbol drawn twice too large. The inner block ends the painter
            // first.
            QPainter painter(&pm);
            paint(&painter, pm.rect(), mode, state);
        }
        pm.setDevicePixelRatio(scale);
        return pm;
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override {
        const int side = qMin(size.width(), size.height());
        return QSize(side, side);
    }

    QIconEngine *clone() const override { return new SymbolIconEngine(m_name, m_color); }
    QString key() const override { return u"burrowly-symbol"_s; }
    QString iconName() override { return m_name; }

private:
    QString m_name;
    QColor m_color;
};

} // namespace

bool SymbolIcons::contains(const QString &name) {
    return builders().contains(name);
}

QStringList SymbolIcons::names() {
    QStringList all = builders().keys();
    all.sort();
    return all;
}

QPainterPath SymbolIcons::path(const QString &name) {
    return paths().value(name);
}

bool SymbolIcons::paint(QPainter &painter, const QString &name, const QRectF &target, const QColor &color) {
    const auto it = paths().constFind(name);
    if (it == paths().cend() || target.width() <= 0 || target.height() <= 0)
        return false;
    const qreal side = qMin(target.width(), target.height());
    const qreal scale = side / gridSize;
    QTransform t;
    // Scaling applies before the move, although it is written after it. A 30 × 20 target at the
    // origin gives side 20 and scale 0.833, and the grid's corner lands at (5, 0), centring the
    // symbol.
    t.translate(target.center().x() - side / 2, target.center().y() - side / 2);
    t.scale(scale, scale);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The strokes are already areas, so a pen would thicken them. save() and restore() keep these
    // settings from leaking into the caller's painter.
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(t.map(*it));
    painter.restore();
    return true;
}

QIcon SymbolIcons::icon(const QString &name, const QColor &color) {
    if (!contains(name))
        return QIcon();
    // QIcon takes ownership of the engine.
    return QIcon(new SymbolIconEngine(name, color));
}
