/*
 * Checks the mouse artwork by rendering it into transparent images and reading single pixels.
 * Tests build a MouseDrawState, draw it with render() and sample grid points with at(); head() and
 * bellFrame() turn coordinates local to a part into grid points, and blend() works out the colour
 * expected from a translucent layer. The helpers repeat the artwork's placement numbers, so moving
 * a part in the drawing code means changing them too. Other tests compare whole images, or use the
 * status bar image, the app icon and the badge view, which have their own sizes and scales.
 */
#include "ui/theme/BurrowlyMouseBadgeView.h"
#include "ui/theme/BurrowlyTheme.h"
#include "ui/theme/MouseArtwork.h"

#include <QPainter>
#include <QTest>
#include <QTransform>

#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(MouseEyeExpression)
Q_DECLARE_METATYPE(PetMood)

namespace {

// 640 pixels = 10 pixels per grid unit.
constexpr int kSize = 640;
constexpr qreal kUnit = kSize / 64.0;

// Starting from full transparency lets alpha 0 mean that nothing was drawn there. The mascot fills
// the square, so a size other than 640 changes the pixels per grid unit, and at() then needs a
// matching unit.
QImage render(const MouseDrawState &state, int size = kSize) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    MouseArtwork::drawBurrowlyMouse(p, QRectF(0, 0, size, size), state);
    return image;
}

// The pixel under a grid point.
QColor at(const QImage &image, QPointF grid, qreal unit = kUnit) {
    return image.pixelColor(int(std::floor(grid.x() * unit)), int(std::floor(grid.y() * unit)));
}

// The largest difference in any one channel, alpha included, so a tolerance is a limit per
// channel. (255, 0, 0, 255) against (250, 3, 0, 255) gives 5.
int distance(const QColor &a, const QColor &b) {
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                     std::abs(a.blue() - b.blue()), std::abs(a.alpha() - b.alpha())});
}

QString describe(const QColor &c) {
    return c.name(QColor::HexArgb);
}

// A macro, not a function, because QVERIFY2 leaves the calling test by return and reports its
// line. The arguments appear twice, so they should have no side effects.
#define QCOMPARE_COLOUR(actual, expected, tolerance)                                                         \
    QVERIFY2(distance((actual), (expected)) <= (tolerance),                                                  \
             qPrintable(u"got %1, expected %2"_s.arg(describe(actual), describe(expected))))

// A point given in head units, for a head at rest with or without the bell.
QPointF head(qreal x, qreal y, bool showBell = true, qreal bob = 0) {
    // The head's origin is (24.6, 28.6) with the bell and (32, 28.6) without it, and one head unit
    // is 1.46 grid units. The nose probe (0.1, 1.5) lands on (24.746, 30.79).
    return {(showBell ? 24.6 : 32.0) + 1.46 * x, 28.6 + bob + 1.46 * y};
}

// Maps bell coordinates to the grid. QTransform applies the last call first: a point is scaled by
// 0.95, turned about the bell's origin, then moved to (42.2, 29). At angle 0 and no bob, (4, 12)
// becomes (46, 40.4). The bell takes only 0.35 of the bob, while the head takes all of it.
QTransform bellFrame(qreal bellAngle, qreal bob = 0) {
    QTransform t;
    t.translate(42.2, 29 + 0.35 * bob);
    t.rotateRadians(bellAngle);
    t.scale(0.95, 0.95);
    return t;
}

// Source-over on an opaque lower colour; any alpha in the two colours is ignored and the result is
// opaque. White at 0.94 over a channel of 0.5 gives 0.94 + 0.03 = 0.97.
QColor blend(const QColor &top, qreal alpha, const QColor &under) {
    return QColor::fromRgbF(float(top.redF() * alpha + under.redF() * (1 - alpha)),
                            float(top.greenF() * alpha + under.greenF() * (1 - alpha)),
                            float(top.blueF() * alpha + under.blueF() * (1 - alpha)));
}

MouseDrawState stateWith(MouseEyeExpression expression, double blink) {
    MouseDrawState s;
    s.eyeExpression = expression;
    s.blinkAmount = blink;
    return s;
}

} // namespace

class TestMouseArtwork : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void defaultsAreTheRestingMascot() {
        const MouseDrawState s;
        QCOMPARE(s.eyeExpression, MouseEyeExpression::normal);
        QCOMPARE(s.blinkAmount, 0.0);
        QCOMPARE(s.bodyBob, 0.0);
        QCOMPARE(s.earWiggle, 0.0);
        QCOMPARE(s.showBell, true);
        QCOMPARE(s.bellAngle, -0.35);
        QCOMPARE(s.showSoundWaves, false);
        QCOMPARE(s.waveAlpha, 0.0);
        QCOMPARE(s.showDraftNote, false);
        // An empty optional leaves the dots or letters out; 0.0 is a real phase at which they are
        // drawn.
        QCOMPARE(s.thinkingPhase, std::nullopt);
        QCOMPARE(s.sleepPhase, std::nullopt);
        QCOMPARE(s.dropShadow, false);
        // The full initialiser takes the fields in declaration order.
        const MouseDrawState full{
            MouseEyeExpression::sleepy, 0.5, 1, 0.2, false, 0.1, true, 0.7, true, 0.25, 0.5, true};
        // The values differ from the defaults and the two phases from each other, so a swap of
        // bellAngle with earWiggle, or of the phases, would show up here.
        QCOMPARE(full.eyeExpression, MouseEyeExpression::sleepy);
        QCOMPARE(full.bellAngle, 0.1);
        QCOMPARE(full.waveAlpha, 0.7);
        QCOMPARE(full.thinkingPhase, std::optional(0.25));
        QCOMPARE(full.sleepPhase, std::optional(0.5));
        QCOMPARE(full.dropShadow, true);
    }

    // Points come close to the outline from both sides. (5.3, 18.8) is already right of the
    // folder's left edge at x 5 but still cut away by the tab's round corner, while (7, 21) lies
    // inside that corner.
    void folderColoursAndCorners_data() {
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<QString>("expected"); // token name, or "clear"
        QTest::newRow("front, middle") << QPointF(32, 50) << u"folderFront"_s;
        QTest::newRow("front, lower left") << QPointF(7, 56) << u"folderFront"_s;
        QTest::newRow("back, left side") << QPointF(7, 30) << u"folderBack"_s;
        QTest::newRow("back, tab") << QPointF(12, 19.5) << u"folderBack"_s;
        QTest::newRow("back, inside the tab's round corner") << QPointF(7, 21) << u"folderBack"_s;
        QTest::newRow("outside the tab's round corner") << QPointF(5.3, 18.8) << u"clear"_s;
        QTest::newRow("above the tab") << QPointF(12, 17.5) << u"clear"_s;
        QTest::newRow("back, inside the right round corner") << QPointF(57, 27) << u"folderBack"_s;
        QTest::newRow("outside the right round corner") << QPointF(58.6, 24.6) << u"clear"_s;
        QTest::newRow("outside the lower right corner") << QPointF(58.7, 57.7) << u"clear"_s;
        QTest::newRow("below the folder") << QPointF(32, 59) << u"clear"_s;
    }

    void folderColoursAndCorners() {
        QFETCH(QPointF, point);
        QFETCH(QString, expected);
        // Without the bell nothing covers these parts of the folder's outline.
        MouseDrawState s;
        s.showBell = false;
        const QImage image = render(s);
        // Tolerance 0 needs probes that lie clear of antialiased edges. A name other than clear or
        // folderFront is checked as folderBack.
        const QColor pixel = at(image, point);
        if (expected == u"clear"_s)
            QCOMPARE(pixel.alpha(), 0);
        else if (expected == u"folderFront"_s)
            QCOMPARE_COLOUR(pixel, BurrowlyTheme::folderFront(), 0);
        else
            QCOMPARE_COLOUR(pixel, BurrowlyTheme::folderBack(), 0);
    }

    // Four probes down the middle of the left eye (head units): low (-1.0), sleepy lid
    // (-2.0), arch (-3.1), top (-3.5); the right eye is the same 8.8 to the right.
    void eyesByExpression_data() {
        QTest::addColumn<MouseEyeExpression>("expression");
        QTest::addColumn<double>("blink");
        // Holds one answer per probe in the order low, sleepy lid, arch, top. The normal eye
        // covers all four; at blink 0.65 it loses the two ends and keeps the middle.
        QTest::addColumn<QList<bool>>("eyeAt");
        using E = MouseEyeExpression;
        QTest::newRow("normal") << E::normal << 0.0 << QList<bool>{true, true, true, true};
        QTest::newRow("normal, half blink 0.65")
            << E::normal << 0.65 << QList<bool>{false, true, true, false};
        QTest::newRow("thinking") << E::thinking << 0.0 << QList<bool>{false, true, true, true};
        QTest::newRow("happy") << E::happy << 0.0 << QList<bool>{false, false, true, true};
        QTest::newRow("sleepy") << E::sleepy << 0.0 << QList<bool>{false, true, false, false};
        // 0.66 is just past the limit of 0.65, so the lid replaces the eye. Happy gives the same
        // four answers, so these probes cannot tell the two apart; closedLidsWhateverTheExpression
        // compares whole images.
        QTest::newRow("normal, closed 0.66") << E::normal << 0.66 << QList<bool>{false, false, true, true};
        QTest::newRow("sleepy, closed 0.7") << E::sleepy << 0.7 << QList<bool>{false, false, true, true};
        QTest::newRow("thinking, closed 1") << E::thinking << 1.0 << QList<bool>{false, false, true, true};
    }

    void eyesByExpression() {
        QFETCH(MouseEyeExpression, expression);
        QFETCH(double, blink);
        QFETCH(QList<bool>, eyeAt);
        const QImage image = render(stateWith(expression, blink));
        const qreal ys[] = {-1.0, -2.0, -3.1, -3.5};
        for (qreal dx : {0.0, 8.8}) {
            for (int i = 0; i < 4; ++i) {
                // Probe 0 of the left eye is head(-4.3, -1.0), grid (18.322, 27.14), pixel (183,
                // 271). The right eye adds 8.8 head units, 12.848 grid units, and gives pixel
                // (311, 271).
                const QColor pixel = at(image, head(-4.3 + dx, ys[i]));
                const int d = distance(pixel, BurrowlyTheme::mouseEye());
                // A pixel between the two limits, 9 to 59 away, fails whichever answer is
                // expected, so a probe on a blended edge cannot pass by luck.
                if (eyeAt[i])
                    QVERIFY2(d <= 8, qPrintable(u"probe %1 (dx %2): %3 is not the eye"_s.arg(i).arg(dx).arg(
                                         describe(pixel))));
                else
                    QVERIFY2(d >= 60, qPrintable(u"probe %1 (dx %2): eye colour %3"_s.arg(i).arg(dx).arg(
                                          describe(pixel))));
            }
        }
    }

    // Above 0.65 the lids replace every expression, so the frames are the same image.
    void closedLidsWhateverTheExpression_data() {
        QTest::addColumn<MouseEyeExpression>("expression");
        QTest::newRow("happy") << MouseEyeExpression::happy;
        QTest::newRow("thinking") << MouseEyeExpression::thinking;
        QTest::newRow("sleepy") << MouseEyeExpression::sleepy;
    }

    void closedLidsWhateverTheExpression() {
        QFETCH(MouseEyeExpression, expression);
        const QImage lids = render(stateWith(MouseEyeExpression::normal, 0.7));
        QCOMPARE(render(stateWith(expression, 0.7)), lids);
        // 0.651 must equal 0.7, so beyond the limit the amount no longer matters, and 0.65 itself
        // must still show the expression.
        QCOMPARE(render(stateWith(expression, 0.651)), lids);
        QVERIFY(render(stateWith(expression, 0.65)) != lids);
    }

    void waves_data() {
        QTest::addColumn<bool>("showBell");
        QTest::addColumn<bool>("showSoundWaves");
        QTest::addColumn<double>("waveAlpha");
        QTest::addColumn<bool>("drawn");
        QTest::newRow("full") << true << true << 1.0 << true;
        // Alpha has to be above 0.02, not equal to it, so 0.021 and 0.02 stand on either side of
        // the limit.
        QTest::newRow("faint 0.021") << true << true << 0.021 << true;
        QTest::newRow("0.02 draws nothing") << true << true << 0.02 << false;
        QTest::newRow("alpha without the flag") << true << false << 1.0 << false;
        QTest::newRow("no bell, no arcs") << false << true << 1.0 << false;
    }

    void waves() {
        QFETCH(bool, showBell);
        QFETCH(bool, showSoundWaves);
        QFETCH(double, waveAlpha);
        QFETCH(bool, drawn);
        MouseDrawState s;
        s.showBell = showBell;
        s.showSoundWaves = showSoundWaves;
        s.waveAlpha = waveAlpha;
        // Same state without the flag, so a difference between the two images can only come from
        // the arcs.
        MouseDrawState quiet = s;
        quiet.showSoundWaves = false;
        const QImage image = render(s);
        QCOMPARE(image != render(quiet), drawn);

        // The middle of each arc lies on angle 0, right of the bell, over the folder back.
        const QPointF inner = bellFrame(s.bellAngle).map(QPointF(3 + 10, 10.2));
        // The arcs are centred on (3, 10.2) with radii 10 and 13.4 in the bell frame. At angle
        // -0.35 the inner point falls on about (57.1, 33.9), the outer one on (60.2, 32.8).
        const QPointF outer = bellFrame(s.bellAngle).map(QPointF(3 + 13.4, 10.2));
        // The outer arc reaches past the folder's right edge, onto transparency.
        if (drawn && waveAlpha == 1.0) {
            QCOMPARE_COLOUR(at(image, inner), BurrowlyTheme::bellWave(), 2);
            QColor gold = BurrowlyTheme::bellGold();
            // Over transparency the arc keeps its own alpha, so the pixel reads about 217 (0.85 *
            // 255). The faint row is only compared with the quiet image.
            gold.setAlphaF(0.85f);
            QCOMPARE_COLOUR(at(image, outer), gold, 3);
        } else if (!drawn) {
            QCOMPARE_COLOUR(at(image, inner), BurrowlyTheme::folderBack(), 0);
            QCOMPARE(at(image, outer).alpha(), 0);
        }
    }

    void bellAndHeadPlacement_data() {
        QTest::addColumn<bool>("showBell");
        QTest::addColumn<double>("bob");
        QTest::newRow("with bell") << true << 0.0;
        QTest::newRow("without bell") << false << 0.0;
        QTest::newRow("with bell, bob 2") << true << 2.0;
        QTest::newRow("without bell, bob -1.5") << false << -1.5;
    }

    void bellAndHeadPlacement() {
        QFETCH(bool, showBell);
        QFETCH(double, bob);
        MouseDrawState s;
        s.showBell = showBell;
        s.bodyBob = bob;
        const QImage image = render(s);

        // Nose: the head moves to x 32 without the bell and down by the whole bob.
        QCOMPARE_COLOUR(at(image, head(0.1, 1.5, showBell, bob)), BurrowlyTheme::mouseNose(), 2);
        QVERIFY(distance(at(image, head(0.1, 1.5, !showBell, bob)), BurrowlyTheme::mouseNose()) > 40);

        // Paws follow 0.35 of the bob; the left one moves to 19.6 without the bell.
        const qreal pawY = 32.4 + 0.35 * bob + 3.15;
        // With bob 2 the paw is probed at y 32.4 + 0.7 + 3.15 = 36.25, at x 16.95 with the bell
        // and 23.05 without.
        const qreal leftPawX = (showBell ? 13.5 : 19.6) + 3.45;
        QCOMPARE_COLOUR(at(image, {leftPawX, pawY}), BurrowlyTheme::mouseFur(), 2);
        if (showBell) {
            // The holding paw over the handle.
            QCOMPARE_COLOUR(at(image, {40.8, 29.6 + 0.35 * bob}), BurrowlyTheme::mouseFur(), 2);
        } else {
            QCOMPARE_COLOUR(at(image, {40.95, pawY}), BurrowlyTheme::mouseFur(), 2);
        }

        // Bell body and rim exist only with the bell.
        const QPointF body = bellFrame(-0.35, bob).map(QPointF(4, 12));
        // The angle is written out here and must match the default bellAngle, which this test
        // leaves alone.
        const QPointF rim = bellFrame(-0.35, bob).map(QPointF(-6, 15.5));
        if (showBell) {
            QCOMPARE_COLOUR(at(image, body), BurrowlyTheme::bellGold(), 2);
            QCOMPARE_COLOUR(at(image, rim), BurrowlyTheme::bellRim(), 2);
        } else {
            QVERIFY(distance(at(image, body), BurrowlyTheme::bellGold()) > 40);
            QVERIFY(distance(at(image, rim), BurrowlyTheme::bellRim()) > 40);
        }
    }

    void clapperSwingsWithTheBell_data() {
        QTest::addColumn<double>("angle");
        QTest::newRow("rest -0.35") << -0.35;
        QTest::newRow("upright") << 0.0;
        QTest::newRow("other side 0.35") << 0.35;
    }

    void clapperSwingsWithTheBell() {
        QFETCH(double, angle);
        MouseDrawState s;
        s.bellAngle = angle;
        const QImage image = render(s);
        // The lowest part of the clapper, below the rim, sits at c = 0.6 - 2.2 sin(angle).
        const qreal c = 0.6 - 2.2 * std::sin(angle);
        // c is measured in the bell's own frame: about 1.35 at -0.35, 0.6 upright and -0.15 at
        // 0.35.
        QCOMPARE_COLOUR(at(image, bellFrame(angle).map(QPointF(c, 19.2))), BurrowlyTheme::bellClapper(), 3);
    }

    void dropShadowOnlyWhenAsked() {
        MouseDrawState s;
        const QImage plain = render(s);
        s.dropShadow = true;
        const QImage shadowed = render(s);
        // Just below the folder's bottom edge (y 58 = pixel 580).
        for (int y : {581, 583, 585}) {
            QCOMPARE(plain.pixelColor(320, y).alpha(), 0);
            const QColor c = shadowed.pixelColor(320, y);
            // The blur fades with depth, so the last row needs less alpha. Low red and blue show
            // that the shadow is dark.
            QVERIFY2(c.alpha() > (y == 585 ? 2 : 8) && c.red() < 20 && c.blue() < 20,
                     qPrintable(describe(c)));
        }
        // It falls downwards: nothing above the folder's top edge beside the head.
        QCOMPARE(shadowed.pixelColor(600, 230).alpha(), 0);
        QCOMPARE(shadowed.pixelColor(320, 630).alpha(), 0);
        // The folder itself looks the same.
        QCOMPARE(shadowed.pixelColor(320, 500), plain.pixelColor(320, 500));
    }

    // Offset and blur are in the device's units: a mascot twice as large casts a shadow
    // of the same depth below its edge.
    void dropShadowDoesNotScaleWithTheMascot() {
        MouseDrawState s;
        s.dropShadow = true;
        const QImage small = render(s, 640);
        const QImage large = render(s, 1280);
        for (int below : {1, 3, 5, 8}) {
            // The folder's bottom edge is grid y 58: pixel 580 at size 640, 1160 at 1280. The same
            // pixel count below both edges has to give nearly the same alpha.
            const int a = small.pixelColor(320, 580 + below).alpha();
            const int b = large.pixelColor(640, 1160 + below).alpha();
            QVERIFY2(std::abs(a - b) <= 3, qPrintable(u"%1 px below: %2 vs %3"_s.arg(below).arg(a).arg(b)));
        }
        // Two images with no shadow at all would agree in the loop above, so these checks demand
        // one 2 pixels down, and its end by 16 pixels.
        QVERIFY(small.pixelColor(320, 582).alpha() > 8);
        QCOMPARE(small.pixelColor(320, 596).alpha(), 0);

        // At a device pixel ratio of 2 the same logical offset covers twice the pixels.
        QImage hidpi(1280, 1280, QImage::Format_ARGB32_Premultiplied);
        hidpi.setDevicePixelRatio(2);
        hidpi.fill(Qt::transparent);
        {
            // The inner block ends the painter before the pixels are read.
            QPainter p(&hidpi);
            MouseArtwork::drawBurrowlyMouse(p, QRectF(0, 0, 640, 640), s);
        }
        for (int below : {1, 3, 5, 8}) {
            const int a = small.pixelColor(320, 580 + below).alpha();
            // The painter works in 640 logical units on 1280 pixels, so 5 units below the edge is
            // pixel row 1160 + 10 = 1170.
            const int b = hidpi.pixelColor(640, 1160 + 2 * below).alpha();
            QVERIFY2(std::abs(a - b) <= 4, qPrintable(u"%1 pt below: %2 vs %3"_s.arg(below).arg(a).arg(b)));
        }
    }

    void thinkingDotsAtPhaseZero() {
        MouseDrawState s;
        s.thinkingPhase = 0.0;
        const QImage image = render(s);
        const QColor bubble = blend(Qt::white, 0.94, BurrowlyTheme::folderFront());
        // Left and right dots rest on y 47.25 at alpha 0.4.
        const QColor resting = blend(BurrowlyTheme::folderBack(), 0.4, bubble);
        QCOMPARE_COLOUR(at(image, {26.5, 47.25}), resting, 3);
        QCOMPARE_COLOUR(at(image, {37.5, 47.25}), resting, 3);
        // The middle one is almost fully raised (s = sin(0.56 pi)) and nearly opaque.
        const qreal lift = std::sin(2 * std::numbers::pi * 0.28);
        // The middle dot's sine is taken at 0.28 of a cycle: lift is about 0.98, which puts it at
        // y 45.68 with alpha 0.99.
        QCOMPARE_COLOUR(at(image, {32.0, 47.25 - 1.6 * lift}),
                        blend(BurrowlyTheme::folderBack(), 0.4 + 0.6 * lift, bubble), 3);
        QCOMPARE_COLOUR(at(image, {32.0, 48.6}), bubble, 3);
        // The bubble's ends.
        QCOMPARE_COLOUR(at(image, {22.0, 47.25}), bubble, 3);
        QCOMPARE_COLOUR(at(image, {43.0, 47.25}), bubble, 3);
    }

    void draftNote() {
        MouseDrawState s;
        s.showDraftNote = true;
        const QImage image = render(s);
        QTransform note;
        // The note's own frame has its origin at (47, 45.5) and is tilted by -0.1 radians, so
        // probe (0, -2.75) lands on about (46.73, 42.76).
        note.translate(47, 45.5);
        note.rotateRadians(-0.1);
        QCOMPARE_COLOUR(at(image, note.map(QPointF(0, -2.75))), BurrowlyTheme::folderFront(), 3);
        QCOMPARE_COLOUR(at(image, note.map(QPointF(-1, 0.05))),
                        blend(BurrowlyTheme::folderFront(), 0.7, Qt::white), 3);
        QCOMPARE_COLOUR(at(image, note.map(QPointF(-2, 2.85))),
                        blend(BurrowlyTheme::folderFront(), 0.5, Qt::white), 3);
        QCOMPARE_COLOUR(at(image, note.map(QPointF(5, 4.5))), QColor(Qt::white), 2);
        QCOMPARE_COLOUR(at(image, note.map(QPointF(5.5, 0.05))), QColor(Qt::white), 2);
    }

    void sleepLettersFloatAboveTheBell() {
        MouseDrawState s;
        const QImage plain = render(s);
        s.sleepPhase = 0.0;
        const QImage low = render(s);
        s.sleepPhase = 0.25;
        const QImage high = render(s);
        // Changed pixels are confined to the letters' box right of x 45.5 and above y 12.5.
        QRect changedLow;
        QRect changedHigh;
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                // The union with a one-pixel rectangle grows the bounds; starting from a null
                // rectangle, the first changed pixel becomes the bounds.
                if (low.pixel(x, y) != plain.pixel(x, y))
                    changedLow |= QRect(x, y, 1, 1);
                if (high.pixel(x, y) != plain.pixel(x, y))
                    changedHigh |= QRect(x, y, 1, 1);
            }
        }
        QVERIFY(!changedLow.isEmpty());
        QVERIFY2(changedLow.left() >= 455 && changedLow.bottom() <= 125,
                 qPrintable(u"%1,%2 %3x%4"_s.arg(changedLow.x())
                                .arg(changedLow.y())
                                .arg(changedLow.width())
                                .arg(changedLow.height())));
        QVERIFY(changedLow.width() > 50 && changedLow.height() > 40);
        // A quarter cycle later the letters have moved 1.8 units down (y grows downwards).
        QVERIFY(std::abs((changedHigh.bottom() - changedLow.bottom()) - 18) <= 1);
    }

    void nonSquareRectUsesTheCentredSquare() {
        const MouseDrawState s;
        const QImage square = render(s, 320);
        // Both shapes hold a centred 320 square, at offset (160, 0) or (0, 160). Whole-pixel
        // offsets let the cut-out match the square image exactly.
        for (const QSize size : {QSize(640, 320), QSize(320, 640)}) {
            QImage wide(size, QImage::Format_ARGB32_Premultiplied);
            wide.fill(Qt::transparent);
            {
                QPainter p(&wide);
                MouseArtwork::drawBurrowlyMouse(p, QRectF(QPointF(), size), s);
            }
            const QPoint offset((size.width() - 320) / 2, (size.height() - 320) / 2);
            QCOMPARE(wide.copy(QRect(offset, QSize(320, 320))), square);
            QCOMPARE(wide.pixelColor(offset.x() / 2, offset.y() / 2).alpha(), 0);
        }
    }

    // Sets painter properties to unusual values, so a drawing routine that resets them to defaults
    // instead of restoring them is caught.
    void painterStateUnchanged() {
        QImage image(300, 200, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        QTransform transform;
        transform.translate(10, 20);
        transform.rotate(7);
        p.setTransform(transform);
        const QPen pen(QColor(1, 2, 3), 3.5, Qt::DashLine, Qt::FlatCap);
        const QBrush brush(QColor(4, 5, 6), Qt::Dense3Pattern);
        p.setPen(pen);
        p.setBrush(brush);
        p.setOpacity(0.6);
        p.setCompositionMode(QPainter::CompositionMode_Multiply);
        p.setRenderHint(QPainter::Antialiasing, false);
        const QFont font(u"Monospace"_s, 17);
        p.setFont(font);

        // Switches on the optional parts together, so the code of each gets a chance to disturb
        // the painter. The waves need the bell, which is on by default.
        MouseDrawState everything;
        everything.showSoundWaves = true;
        everything.waveAlpha = 1;
        everything.showDraftNote = true;
        everything.thinkingPhase = 0.3;
        everything.sleepPhase = 0.3;
        everything.dropShadow = true;
        everything.eyeExpression = MouseEyeExpression::happy;
        MouseArtwork::drawBurrowlyMouse(p, QRectF(0, 0, 150, 120), everything);

        QCOMPARE(p.transform(), transform);
        QCOMPARE(p.pen(), pen);
        QCOMPARE(p.brush(), brush);
        QCOMPARE(p.opacity(), 0.6);
        QCOMPARE(p.compositionMode(), QPainter::CompositionMode_Multiply);
        QCOMPARE(p.testRenderHint(QPainter::Antialiasing), false);
        QCOMPARE(p.font(), font);
    }

    // Waves appear with an alert, with work, or when the swing's size goes above 0.05; the sign
    // does not matter, as the row -0.3 shows. Being offline does not hold back the waves of an
    // alert.
    void statusBarImage_data() {
        QTest::addColumn<bool>("hasAlert");
        QTest::addColumn<bool>("isWorking");
        QTest::addColumn<bool>("isOffline");
        QTest::addColumn<double>("swing");
        QTest::addColumn<bool>("wave");
        QTest::newRow("at rest") << false << false << false << 0.0 << false;
        QTest::newRow("alert") << true << false << false << 0.0 << true;
        QTest::newRow("working") << false << true << false << 0.0 << true;
        QTest::newRow("swing 0.05") << false << false << false << 0.05 << false;
        QTest::newRow("swing 0.0501") << false << false << false << 0.0501 << true;
        QTest::newRow("swing -0.3") << false << false << false << -0.3 << true;
        QTest::newRow("offline") << false << false << true << 0.0 << false;
        QTest::newRow("offline with alert") << true << false << true << 0.0 << true;
    }

    void statusBarImage() {
        QFETCH(bool, hasAlert);
        QFETCH(bool, isWorking);
        QFETCH(bool, isOffline);
        QFETCH(double, swing);
        QFETCH(bool, wave);
        const QImage image = MouseArtwork::makeStatusBarImage(hasAlert, isWorking, isOffline, swing);
        QCOMPARE(image.size(), QSize(44, 36));
        QCOMPARE(image.devicePixelRatio(), 2.0);
        QCOMPARE(image.deviceIndependentSize(), QSizeF(22, 18));

        // Offline dims the icon to 0.45, about 115 of 255, and the checks of drawn parts compare
        // with that.
        const int ink = isOffline ? qRound(0.45 * 255) : 255;
        // Points are given in the 22 by 18 logical size and doubled for the pixels: (7.2, 6.0)
        // reads pixel (14, 12).
        const auto pixel = [&image](QPointF p) { return image.pixelColor(int(p.x() * 2), int(p.y() * 2)); };
        // Solid head (one fill only here), black.
        const QColor headPixel = pixel({7.2, 6.0});
        QVERIFY2(std::abs(headPixel.alpha() - ink) <= 2, qPrintable(describe(headPixel)));
        QCOMPARE(headPixel.red(), 0);
        // The cut-outs are erased to transparency in the middle of the silhouette.
        QCOMPARE(pixel({3.65, 4.45}).alpha(), 0);   // left inner ear
        QCOMPARE(pixel({10.75, 4.45}).alpha(), 0);  // right inner ear
        QCOMPARE(pixel({5.375, 8.275}).alpha(), 0); // left eye
        QCOMPARE(pixel({9.025, 8.275}).alpha(), 0); // right eye
        QCOMPARE(pixel({7.2, 10.425}).alpha(), 0);  // nose
        // Base line.
        QVERIFY(std::abs(pixel({7.0, 15.2}).alpha() - ink) <= 2);
        QCOMPARE(pixel({7.0, 17.2}).alpha(), 0);

        // Bell (tilted by swing - 0.2 about its knob) and the wave at the arc's middle.
        QTransform bell;
        bell.translate(16, 5.2);
        bell.rotateRadians(swing - 0.2);
        QVERIFY(std::abs(pixel(bell.map(QPointF(0, 3.5))).alpha() - ink) <= 2);
        // The arc has its centre at (0.6, 2.6) and radius 3.6 in the bell frame. The tolerance of
        // 40 instead of 2 leaves room for a partly covered pixel.
        const int waveAlpha = pixel(bell.map(QPointF(0.6 + 3.6, 2.6))).alpha();
        if (wave)
            QVERIFY2(std::abs(waveAlpha - ink) <= 40, qPrintable(QString::number(waveAlpha)));
        else
            QCOMPARE(waveAlpha, 0);
    }

    void appIcon() {
        const QImage icon = MouseArtwork::makeAppIconImage(256);
        QCOMPARE(icon.size(), QSize(256, 256));
        // Inset by 4 %: grid x 5 (the folder's left edge) lands at 10.24 + 5 * 235.52 / 64.
        const qreal unit = (256 - 2 * 10.24) / 64;
        const auto pixel = [&](qreal gx, qreal gy) {
            return icon.pixelColor(int(10.24 + gx * unit), int(10.24 + gy * unit));
        };
        QCOMPARE_COLOUR(pixel(32, 50), BurrowlyTheme::folderFront(), 0);
        // With 3.68 pixels per unit the left edge lies at 28.64, so column 27 is outside and
        // column 31 is inside.
        QCOMPARE(icon.pixelColor(27, 190).alpha(), 0);
        QCOMPARE_COLOUR(icon.pixelColor(31, 190), BurrowlyTheme::folderFront(), 8);
        // Ringing: the inner wave at bell angle -0.38, alpha 0.95 over the folder back.
        const QPointF wave = bellFrame(-0.38).map(QPointF(13, 10.2));
        // Unlike the full row in waves(), the arc is not opaque here, so the folder back shows
        // through and the expected colour has to be blended.
        QCOMPARE_COLOUR(pixel(wave.x(), wave.y()),
                        blend(BurrowlyTheme::bellWave(), 0.95, BurrowlyTheme::folderBack()), 3);

        const QIcon drawn = MouseArtwork::makeAppIcon();
        QVERIFY(!drawn.isNull());
        // QImage comparison includes the pixel format, and an image taken from a pixmap may have
        // another one, hence the conversion.
        QCOMPARE(drawn.pixmap(QSize(256, 256)).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                 icon);
        QCOMPARE(drawn.pixmap(QSize(48, 48)).size(), QSize(48, 48));
    }

    void badgeView() {
        BurrowlyMouseBadgeView view;
        QCOMPARE(view.drawState().showSoundWaves, true);
        QCOMPARE(view.drawState().waveAlpha, 0.9);
        QCOMPARE(view.drawState().bellAngle, -0.35);
        view.resize(128, 96);

        const auto grabbed = [&view] {
            QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            // DrawChildren without DrawWindowBackground keeps the widget's background out, so the
            // image stays transparent around the mascot like the expected one. render() paints at
            // once, so the view need not be shown.
            view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            return image;
        };
        const auto expected = [](const MouseDrawState &s) {
            QImage image(128, 96, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter p(&image);
            MouseArtwork::drawBurrowlyMouse(p, QRectF(0, 0, 128, 96), s);
            return image;
        };
        // Exact equality with a direct drawing shows that the view adds nothing of its own and
        // uses its whole 128 by 96 area, which is not square.
        QCOMPARE(grabbed(), expected(view.drawState()));

        MouseDrawState sleeping;
        sleeping.eyeExpression = MouseEyeExpression::sleepy;
        sleeping.showBell = false;
        sleeping.sleepPhase = 0.5;
        view.setDrawState(sleeping);
        QCOMPARE(view.drawState(), sleeping);
        QCOMPARE(grabbed(), expected(sleeping));
    }
};

QTEST_MAIN(TestMouseArtwork)
#include "tst_mouseartwork.moc"
