/*
 * Draws a mouse sitting in a folder, a one-colour status glyph and the application icon, all as
 * vector shapes. drawBurrowlyMouse() lets fitGrid() map a 64-unit square into the target and then
 * paints from back to front: shadow, folder back, head, folder front, paws, bell and optional
 * extras. The pose comes entirely from the MouseDrawState passed in, with angles in radians up to
 * the call of QPainter::rotate(). The status glyph has a smaller coordinate space of its own,
 * which makeStatusBarImage() scales by two.
 */
#include "ui/theme/MouseArtwork.h"

#include "ui/theme/BurrowlyTheme.h"
#include "ui/theme/DropShadow.h"
#include "ui/theme/TangentArc.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;

namespace {

constexpr qreal kGrid = 64.0;

// Multiplies the colour's own alpha instead of replacing it: a colour at 0.5 given 0.5 ends at
// 0.25.
QColor withAlpha(QColor colour, qreal alpha) {
    colour.setAlphaF(float(colour.alphaF() * alpha));
    return colour;
}

QPainterPath ellipse(qreal x, qreal y, qreal w, qreal h) {
    QPainterPath path;
    path.addEllipse(QRectF(x, y, w, h));
    return path;
}

QPainterPath rounded(qreal x, qreal y, qreal w, qreal h, qreal r) {
    QPainterPath path;
    path.addRoundedRect(QRectF(x, y, w, h), r, r);
    return path;
}

// Winding fill keeps overlapping parts of one path solid, where the default odd-even rule could
// leave holes. The rule belongs to the path, hence the copy.
void fill(QPainter &p, const QPainterPath &path, const QColor &colour) {
    QPainterPath winding = path;
    winding.setFillRule(Qt::WindingFill);
    p.fillPath(winding, colour);
}

// The round caps lengthen an open line by half its width at either end, so an eye stroke 1.35 wide
// reaches about 0.68 past its end points.
void stroke(QPainter &p, const QPainterPath &path, const QColor &colour, qreal width) {
    p.strokePath(path, QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin));
}

void strokeQuad(QPainter &p, QPointF from, QPointF control, QPointF to, const QColor &colour, qreal width) {
    QPainterPath path(from);
    path.quadTo(control, to);
    stroke(p, path, colour, width);
}

// Runs clockwise from the left side over the tab at y 18.5, down the slope to the body's top edge
// at 24.2 and round the rest. The start at (5, 23.5) lies 5 below the tab's corner, where an arc
// of radius 5 touches the left side; changing a radius means moving such points too.
QPainterPath folderBackPath() {
    QPainterPath path(QPointF(5, 23.5));
    TangentArc::addTangentArc(path, {5, 18.5}, {10, 18.5}, 5);
    path.lineTo(20, 18.5);
    path.quadTo(22.4, 18.5, 24, 20.3);
    path.lineTo(25.8, 22.4);
    path.quadTo(27.4, 24.2, 29.8, 24.2);
    path.lineTo(54, 24.2);
    TangentArc::addTangentArc(path, {59, 24.2}, {59, 29.2}, 5);
    path.lineTo(59, 53);
    TangentArc::addTangentArc(path, {59, 58}, {54, 58}, 5);
    path.lineTo(10, 58);
    TangentArc::addTangentArc(path, {5, 58}, {5, 53}, 5);
    path.closeSubpath();
    return path;
}

void drawEyes(QPainter &p, const MouseDrawState &s) {
    const QColor eye = BurrowlyTheme::mouseEye();
    // A nearly complete blink overrides every expression with two arched strokes. Below the
    // threshold only the normal eyes react to blinkAmount.
    if (s.blinkAmount > MouseDrawState::closedBlink) {
        strokeQuad(p, {-5.9, -2.4}, {-4.3, -3.6}, {-2.7, -2.4}, eye, 1.35);
        strokeQuad(p, {2.9, -2.4}, {4.5, -3.6}, {6.1, -2.4}, eye, 1.35);
        return;
    }
    switch (s.eyeExpression) {
    case MouseEyeExpression::normal: {
        // Half the eye's height, applied both ways from y -2.6 so that the lids close towards the
        // middle. A blink of 0.2 gives 1.7 * 0.83 = 1.41; the floor of 0.35 keeps a visible slit.
        const qreal h = std::max(1.7 * (1 - 0.85 * s.blinkAmount), 0.35);
        fill(p, ellipse(-6, -2.6 - h, 3.4, 2 * h), eye);
        fill(p, ellipse(2.8, -2.6 - h, 3.4, 2 * h), eye);
        break;
    }
    case MouseEyeExpression::happy:
        strokeQuad(p, {-6, -2.1}, {-4.3, -4.1}, {-2.6, -2.1}, eye, 1.45);
        strokeQuad(p, {2.8, -2.1}, {4.5, -4.1}, {6.2, -2.1}, eye, 1.45);
        break;
    // Slightly smaller than the normal eyes and centred 0.35 further right and 0.3 higher, which
    // turns the gaze up and aside.
    case MouseEyeExpression::thinking:
        fill(p, ellipse(-5.5, -4.35, 3.1, 2.9), eye);
        fill(p, ellipse(3.3, -4.35, 3.1, 2.9), eye);
        break;
    case MouseEyeExpression::sleepy:
        strokeQuad(p, {-5.9, -2.5}, {-4.3, -1.3}, {-2.7, -2.5}, eye, 1.35);
        strokeQuad(p, {2.9, -2.5}, {4.5, -1.3}, {6.1, -2.5}, eye, 1.35);
        break;
    }
}

void drawEar(QPainter &p, qreal x, qreal angle) {
    p.save();
    p.translate(x, -7.6);
    p.rotate(angle * 180.0 / std::numbers::pi);
    fill(p, ellipse(-4.1, -4.1, 8.2, 8.2), BurrowlyTheme::mouseFur());
    fill(p, ellipse(-2.1, -2.1, 4.2, 4.2), BurrowlyTheme::mouseInnerEar());
    p.restore();
}

// With the bell shown the head moves left from the centre at 32 to 24.6 to make room for it. The
// ears come first so that the skull overlaps them, and the eyes and nose last so that the cheeks
// do not cover them.
void drawHead(QPainter &p, const MouseDrawState &s) {
    p.save();
    p.translate(s.showBell ? 24.6 : 32.0, 28.6 + s.bodyBob);
    p.scale(MouseArtwork::headScale, MouseArtwork::headScale);
    drawEar(p, -7.6, -s.earWiggle);
    drawEar(p, 7.6, s.earWiggle);
    fill(p, ellipse(-8.6, -10.1, 17.2, 17.2), BurrowlyTheme::mouseFur());
    fill(p, ellipse(-12.4, -2, 12.8, 12.8), BurrowlyTheme::mouseCheek());
    fill(p, ellipse(-0.4, -2, 12.8, 12.8), BurrowlyTheme::mouseCheek());
    fill(p, ellipse(-4, 3, 8, 6.4), BurrowlyTheme::mouseCheek());
    drawEyes(p, s);
    fill(p, ellipse(-1.3, 0.45, 2.8, 2.1), BurrowlyTheme::mouseNose());
    p.restore();
}

void drawBell(QPainter &p, const MouseDrawState &s) {
    // The bell follows the body at 0.35 of its movement, the same share the paws get in
    // drawBurrowlyMouse(): a bob of 2 moves the head by 2 and the bell by 0.7. Keep the factors
    // equal, or paw and handle drift apart from the other paw.
    const qreal b = 0.35 * s.bodyBob;
    p.save();
    p.translate(42.2, 29 + b);
    p.rotate(s.bellAngle * 180.0 / std::numbers::pi);
    p.scale(MouseArtwork::bellScale, MouseArtwork::bellScale);

    fill(p, rounded(-2, -4.5, 4, 7.6, 2), BurrowlyTheme::mouseEye());
    // The clapper swings further to the side the bell's mouth moves to: at an angle of -0.38 the
    // mouth goes right and c becomes 0.6 + 0.82 = 1.42. It is painted before the body and the rim,
    // so just its lower part shows beneath them.
    const qreal c = 0.6 - 2.2 * std::sin(s.bellAngle);
    fill(p, ellipse(c - 2.9, 13.9, 5.8, 5.8), BurrowlyTheme::bellClapper());

    QPainterPath body(QPointF(0, 2.4));
    body.cubicTo(-4.9, 2.4, -7.7, 5.8, -8.2, 10.6);
    body.lineTo(-8.9, 14.2);
    body.quadTo(-9.1, 16.1, -7.3, 16.1);
    body.lineTo(7.3, 16.1);
    body.quadTo(9.1, 16.1, 8.9, 14.2);
    body.lineTo(8.2, 10.6);
    body.cubicTo(7.7, 5.8, 4.9, 2.4, 0, 2.4);
    body.closeSubpath();
    fill(p, body, BurrowlyTheme::bellGold());

    QPainterPath highlight(QPointF(-2.2, 4.6));
    highlight.cubicTo(-4.4, 5.4, -5.8, 7.4, -6.1, 10.1);
    highlight.lineTo(-6.4, 12.2);
    highlight.lineTo(-4.3, 12.2);
    highlight.lineTo(-4, 10.1);
    highlight.cubicTo(-3.8, 8.1, -3, 6.5, -1.6, 5.5);
    highlight.closeSubpath();
    fill(p, highlight, withAlpha(BurrowlyTheme::bellHighlight(), 0.88));

    fill(p, rounded(-9.6, 14.1, 19.2, 2.8, 1.4), BurrowlyTheme::bellRim());

    // The waves are stroked in the bell's frame and so turn with it. At an alpha of 0.02 or less
    // they would hardly be seen and are skipped.
    if (s.showSoundWaves && s.waveAlpha > 0.02) {
        QPainterPath inner;
        TangentArc::addArc(inner, {3, 10.2}, 10, -0.45, 0.42);
        stroke(p, inner, withAlpha(BurrowlyTheme::bellWave(), s.waveAlpha), 2.2);
        QPainterPath outer;
        TangentArc::addArc(outer, {3, 10.2}, 13.4, -0.48, 0.45);
        stroke(p, outer, withAlpha(BurrowlyTheme::bellGold(), 0.85 * s.waveAlpha), 1.9);
    }
    p.restore();

    // The paw holds the handle whatever the swing, so it is outside the bell's frame.
    p.save();
    p.translate(40.8, 29.6 + b);
    p.rotate(-0.24 * 180.0 / std::numbers::pi);
    fill(p, rounded(-3.7, -3.2, 7.4, 6.4, 3.2), BurrowlyTheme::mouseFur());
    p.restore();
}

void drawDraftNote(QPainter &p) {
    p.save();
    p.translate(47, 45.5);
    p.rotate(-0.1 * 180.0 / std::numbers::pi);
    fill(p, rounded(-7.5, -6.5, 15, 13, 3), Qt::white);
    const QColor line = BurrowlyTheme::folderFront();
    fill(p, rounded(-4.5, -3.5, 9, 1.5, 0.75), line);
    fill(p, rounded(-4.5, -0.7, 7.2, 1.5, 0.75), withAlpha(line, 0.7));
    fill(p, rounded(-4.5, 2.1, 5.5, 1.5, 0.75), withAlpha(line, 0.5));
    p.restore();
}

void drawThinkingBubble(QPainter &p, double phase) {
    fill(p, rounded(20.5, 42.5, 23, 9.5, 4.75), withAlpha(Qt::white, 0.94));
    const qreal xs[] = {26.5, 32.0, 37.5};
    for (int k = 0; k < 3; ++k) {
        // Each dot rises on the positive half of a sine and rests during the negative half, 0.28
        // of a cycle apart from its neighbour. At phase 0.25 the first dot is at its highest with
        // alpha 1, while the second gets sin(2 * pi * 0.53) = -0.19, clamped to 0, and rests at
        // alpha 0.4.
        const qreal s = std::max(0.0, std::sin(2 * std::numbers::pi * (phase + 0.28 * k)));
        const qreal cy = 47.25 - MouseArtwork::thinkingDotLift * s;
        fill(p, ellipse(xs[k] - 1.7, cy - 1.7, 3.4, 3.4),
             withAlpha(BurrowlyTheme::folderBack(), 0.4 + 0.6 * s));
    }
}

void drawSleepLetters(QPainter &p, double phase) {
    // Text goes through a path at a large pixel size scaled down, so its size is in grid
    // units whatever the device's dots per inch.
    constexpr qreal kPixelSize = 95;
    constexpr qreal kScale = 9.5 / kPixelSize;
    QFont font = QGuiApplication::font();
    font.setPixelSize(int(kPixelSize));
    font.setWeight(QFont::Bold);
    const QFontMetricsF metrics(font);

    p.save();
    // One unit of phase is a full cycle, so a phase that runs from 0 to 1 and starts over shows no
    // jump.
    p.translate(45.5, 12.5 + MouseArtwork::sleepLetterLift * std::sin(2 * std::numbers::pi * phase));
    p.scale(kScale, kScale);
    QPainterPath text;
    // The origin is the lower-left corner of the line, so the baseline sits one descent
    // above it.
    text.addText(QPointF(0, -metrics.descent()), font, u"zZ"_s);
    fill(p, text, withAlpha(BurrowlyTheme::folderBack(), 0.78));
    p.restore();
}

// Draws the icon afresh at whatever size is requested instead of scaling a bitmap. Mode and state
// are ignored, so a disabled icon looks like an enabled one.
class AppIconEngine : public QIconEngine {
public:
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State) override {
        const qreal inset = 0.04 * std::min(rect.width(), rect.height());
        MouseArtwork::drawBurrowlyMouse(*painter, QRectF(rect).adjusted(inset, inset, -inset, -inset),
                                        MouseArtwork::appIconState());
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // The inner scope ends the painter before the image is moved into the pixmap; an image
            // must not be given away while a painter is active on it.
            QPainter painter(&image);
            paint(&painter, QRect(QPoint(), size), mode, state);
        }
        return QPixmap::fromImage(std::move(image));
    }

    // The engine has no fields, so a new one is a complete copy.
    QIconEngine *clone() const override { return new AppIconEngine; }
    QString key() const override { return u"burrowly-app-icon"_s; }
};

} // namespace

namespace {

// The shadow under the folder and the front face that casts it, on the 64-unit grid.
void drawFolderShadowOnGrid(QPainter &p) {
    // The caster is 1.5 narrower on each side and 1 lower at the top than the front face
    // drawBurrowlyMouse() paints later, so that face hides it and leaves just the shadow around
    // it. From drawFolderShadow() the caster itself stays visible.
    const QPainterPath caster = rounded(6.5, 36.5, 51, 21.5, 5);
    // y points down in base space here, so the shadow falls 2.2 downwards.
    DropShadow::paint(p, caster, QPointF(0, 2.2), 5.5, QColor::fromRgbF(0, 0, 0, 0.24f));
    fill(p, caster, BurrowlyTheme::folderFront());
}

// Fits the 64-unit grid into the centred square of the shorter side; false when there
// is nothing to draw into. The caller has saved the painter.
bool fitGrid(QPainter &p, const QRectF &rect) {
    const qreal side = std::min(rect.width(), rect.height());
    // Written as a negation so that a NaN side is refused along with zero and negative ones.
    if (!(side > 0))
        return false;
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::NoBrush);
    // A target of 100 x 64 gives side 64, an offset of 18 to the right and a scale of 1.
    p.translate(rect.left() + (rect.width() - side) * 0.5, rect.top() + (rect.height() - side) * 0.5);
    p.scale(side / kGrid, side / kGrid);
    return true;
}

} // namespace

void MouseArtwork::drawFolderShadow(QPainter &p, const QRectF &rect) {
    p.save();
    if (fitGrid(p, rect))
        drawFolderShadowOnGrid(p);
    p.restore();
}

void MouseArtwork::drawBurrowlyMouse(QPainter &p, const QRectF &rect, const MouseDrawState &s) {
    p.save();
    if (!fitGrid(p, rect)) {
        p.restore();
        return;
    }

    if (s.dropShadow)
        drawFolderShadowOnGrid(p);
    fill(p, folderBackPath(), BurrowlyTheme::folderBack());
    drawHead(p, s);
    // Painted over the head, whose lower part it hides, so that the mouse seems to sit inside. The
    // paws follow and hang over its top edge at 35.5, reaching from 32.4 to 38.7 when there is no
    // bob.
    fill(p, rounded(5, 35.5, 54, 22.5, 5), BurrowlyTheme::folderFront());

    const qreal pawY = 32.4 + 0.35 * s.bodyBob;
    // The left paw shifts along with the head when the bell is shown; the right one is then the
    // paw drawBell() puts on the handle.
    fill(p, rounded(s.showBell ? 13.5 : 19.6, pawY, 6.9, 6.3, 3.15), BurrowlyTheme::mouseFur());
    if (s.showBell)
        drawBell(p, s);
    else
        fill(p, rounded(37.5, pawY, 6.9, 6.3, 3.15), BurrowlyTheme::mouseFur());

    if (s.showDraftNote)
        drawDraftNote(p);
    // Tests whether a phase is present, not its value: a phase of 0 still draws the bubble.
    if (s.thinkingPhase)
        drawThinkingBubble(p, *s.thinkingPhase);
    if (s.sleepPhase)
        drawSleepLetters(p, *s.sleepPhase);
    p.restore();
}

// Draws at the painter's origin in a space that makeStatusBarImage() takes as 22 x 18 units; any
// scaling is up to the caller.
void MouseArtwork::drawStatusSilhouette(QPainter &p, bool hasAlert, bool isWorking, bool isOffline,
                                        qreal bellSwing) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = QColor::fromRgbF(0, 0, 0, isOffline ? 0.45f : 1.0f);

    fill(p, ellipse(1.4, 2.2, 4.5, 4.5), ink);
    fill(p, ellipse(8.5, 2.2, 4.5, 4.5), ink);
    fill(p, ellipse(2.6, 4.4, 9.2, 8.6), ink);
    fill(p, ellipse(1.2, 8.4, 6.2, 5.5), ink);
    fill(p, ellipse(7, 8.4, 6.2, 5.5), ink);

    p.save();
    // Punches inner ears, eyes and nose out of the ink, whatever the brush colour. Clear erases
    // the target's earlier content as well, so draw this into a transparent image of its own, as
    // makeStatusBarImage() does.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    for (const QRectF &cut :
         {QRectF(2.6, 3.4, 2.1, 2.1), QRectF(9.7, 3.4, 2.1, 2.1), QRectF(4.5, 7.4, 1.75, 1.75),
          QRectF(8.15, 7.4, 1.75, 1.75), QRectF(6.35, 9.8, 1.7, 1.25)})
        fill(p, ellipse(cut.x(), cut.y(), cut.width(), cut.height()), Qt::black);
    p.restore();

    QPainterPath base(QPointF(1.4, 15.2));
    base.lineTo(12.8, 15.2);
    stroke(p, base, ink, 1.3);

    p.save();
    p.translate(16, 5.2);
    // At rest the bell leans 0.2 radians, about 11.5 degrees, anticlockwise round its top;
    // bellSwing is added to that.
    p.rotate((bellSwing - 0.2) * 180.0 / std::numbers::pi);
    QPainterPath bell(QPointF(0, 0));
    bell.cubicTo(-1.6, 0, -2.2, 1.5, -2.3, 3.3);
    bell.lineTo(-2.8, 4.9);
    bell.lineTo(2.8, 4.9);
    bell.lineTo(2.3, 3.3);
    bell.cubicTo(2.2, 1.5, 1.6, 0, 0, 0);
    bell.closeSubpath();
    fill(p, bell, ink);
    fill(p, ellipse(-0.75, -1.1, 1.5, 1.5), ink);
    fill(p, ellipse(-0.95, 5.1, 1.9, 1.7), ink);
    // A swinging bell gets the wave even with neither flag set, though not while it passes within
    // 0.05 of its rest position.
    if (hasAlert || isWorking || std::abs(bellSwing) > 0.05) {
        QPainterPath wave;
        TangentArc::addArc(wave, {0.6, 2.6}, 3.6, -0.55, 0.45);
        stroke(p, wave, ink, 1.15);
    }
    p.restore();
    p.restore();
}

QImage MouseArtwork::makeStatusBarImage(bool hasAlert, bool isWorking, bool isOffline, qreal bellSwing) {
    QImage image(44, 36, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.scale(2, 2);
        drawStatusSilhouette(p, hasAlert, isWorking, isOffline, bellSwing);
    }
    // Set only after painting: a painter on an image of ratio 2 already scales by two, which
    // together with the scale above would make four. The 44 x 36 pixels now count as 22 x 18
    // logical ones.
    image.setDevicePixelRatio(2);
    return image;
}

// The one pose shared by AppIconEngine and makeAppIconImage(), so both give the same picture;
// fields not set here keep their defaults.
MouseDrawState MouseArtwork::appIconState() {
    MouseDrawState state;
    state.bellAngle = -0.38;
    state.showSoundWaves = true;
    state.waveAlpha = 0.95;
    return state;
}

QImage MouseArtwork::makeAppIconImage(int size) {
    // A size of zero or less still yields a 1 x 1 image, which stays transparent because fitGrid()
    // refuses the empty rectangle.
    QImage image(std::max(size, 1), std::max(size, 1), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    image.fill(Qt::transparent);
    QPainter p(&image);
    // Leaves 4 percent free on each side: at size 256 that is 10.24, so the figure gets a square
    // of 235.52.
    const qreal inset = 0.04 * size;
    drawBurrowlyMouse(p, QRectF(0, 0, size, size).adjusted(inset, inset, -inset, -inset), appIconState());
    return image;
}

QIcon MouseArtwork::makeAppIcon() {
    // QIcon takes ownership of the engine.
    return QIcon(new AppIconEngine);
}
