#include "PaintCounter.h"
#include "ui/pet/DesktopPetCanvasView.h"
#include "ui/pet/PetPose.h"
#include "ui/theme/BurrowlyTheme.h"
#include "ui/theme/MouseArtwork.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <numbers>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(PetMood)

namespace {

QImage blank(int logical, qreal dpr) {
    QImage image(QSize(logical, logical) * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    return image;
}

QImage renderCanvas(DesktopPetCanvasView &canvas, qreal dpr = 1) {
    QImage image = blank(94, dpr);
    QPainter painter(&image);
    canvas.render(&painter, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

int maxDifference(const QImage &a, const QImage &b) {
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return worst;
}

// Bounding box of the pixels at least this opaque.
QRect opaqueBounds(const QImage &image, int minAlpha) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) >= minAlpha)
                box |= QRect(x, y, 1, 1);
    return box;
}

QImage badgeAlone(int count, qreal dpr = 1) {
    QImage image = blank(94, dpr);
    QPainter painter(&image);
    DesktopPetCanvasView::drawCountBadge(painter, QRectF(0, 0, 94, 94), count, BurrowlyTheme::primary());
    return image;
}

void send(QWidget *target, QEvent::Type type, QPointF local, QPointF global, Qt::MouseButton button,
          Qt::MouseButtons buttons) {
    QMouseEvent event(type, local, global, button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// Paints whatever is due: a widget's update waits as a posted request, not on a clock, so
// after this a paint that has not happened will not.
void paintPending() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

} // namespace

class TestPetCanvas : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { BurrowlyTheme::setAppearance(Appearance::light); }

    // The layers the canvas keeps must not change what the user sees: each frame is the
    // artwork's own drawing with its shadow, in the bounds inset by 7.
    void framesMatchTheArtwork_data() {
        QTest::addColumn<double>("T");
        QTest::addColumn<PetMood>("mood");
        QTest::addColumn<double>("burst");
        QTest::addColumn<qreal>("dpr");
        QTest::newRow("idle") << 0.4 << PetMood::idle() << 0.0 << 1.0;
        QTest::newRow("offline, sharp screen") << 2.0 << PetMood::offline() << 0.0 << 2.0;
        QTest::newRow("burst, sharp screen") << 1.3 << PetMood::working() << 2.0 << 2.0;
        QTest::newRow("working") << 5.0 << PetMood::working() << 0.0 << 1.0;
    }
    void framesMatchTheArtwork() {
        QFETCH(double, T);
        QFETCH(PetMood, mood);
        QFETCH(double, burst);
        QFETCH(qreal, dpr);
        const MouseDrawState state = petPose(T, mood, false, burst, 0);
        DesktopPetCanvasView canvas;
        canvas.resize(94, 94);
        canvas.setDrawState(state);
        // Twice: the second frame comes from the kept layer.
        renderCanvas(canvas, dpr);
        const QImage drawn = renderCanvas(canvas, dpr);

        QImage expected = blank(94, dpr);
        {
            QPainter painter(&expected);
            // The frame as the canvas shows it: each motion on its whole-pixel step
            // (80 pixels for 64 units on the widget's own screen).
            MouseArtwork::drawBurrowlyMouse(painter, QRectF(7, 7, 80, 80),
                                            DesktopPetCanvasView::visibleState(state, 80 / 64.0));
        }
        QVERIFY(state.dropShadow);
        QVERIFY2(maxDifference(drawn, expected) <= 2,
                 qPrintable(QString::number(maxDifference(drawn, expected))));
    }

    // alert and drafted with a count draw a badge in their colour, in both appearances;
    // every other mood, and a count of 0, draw none.
    void badgeFollowsMood_data() {
        QTest::addColumn<PetMood>("mood");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("fill"); // 0 none, 1 primary, 2 success
        QTest::newRow("alert 3") << PetMood::alert(3) << false << 1;
        QTest::newRow("alert 3 dark") << PetMood::alert(3) << true << 1;
        QTest::newRow("drafted 2") << PetMood::drafted(2) << false << 2;
        QTest::newRow("drafted 2 dark") << PetMood::drafted(2) << true << 2;
        QTest::newRow("alert 0") << PetMood::alert(0) << false << 0;
        QTest::newRow("drafted 0") << PetMood::drafted(0) << false << 0;
        QTest::newRow("working") << PetMood::working() << false << 0;
        QTest::newRow("offline") << PetMood::offline() << false << 0;
    }
    void badgeFollowsMood() {
        QFETCH(PetMood, mood);
        QFETCH(bool, dark);
        QFETCH(int, fill);
        DesktopPetCanvasView canvas;
        canvas.resize(94, 94);
        // A frame drawn before the appearance changes must not leave a stale layer.
        canvas.setMood(mood);
        renderCanvas(canvas);
        BurrowlyTheme::setAppearance(dark ? Appearance::dark : Appearance::light);
        const QImage image = renderCanvas(canvas);

        // The capsule's left end for a one-digit count: 19 wide, 5 from the right, 6 from
        // the top; its centre line is at 15.5.
        const QColor probe = image.pixelColor(94 - 5 - 19 + 4, 15);
        if (fill == 0) {
            DesktopPetCanvasView plain;
            plain.resize(94, 94);
            QCOMPARE(maxDifference(image, renderCanvas(plain)), 0);
            return;
        }
        const QColor want = fill == 1 ? BurrowlyTheme::primary() : BurrowlyTheme::success();
        QVERIFY2(std::abs(probe.red() - want.red()) <= 3 && std::abs(probe.green() - want.green()) <= 3 &&
                     std::abs(probe.blue() - want.blue()) <= 3,
                 qPrintable(probe.name() + u" vs "_s + want.name()));
    }

    // At least 19 wide (a circle for one digit), wider for more digits, "99+" from 100 on;
    // the shadow falls below the capsule, the white edge rings it.
    void badgeGeometry() {
        // Above the shadow's alpha: the capsule and the outer half of its 1.5 edge.
        const QRect one = opaqueBounds(badgeAlone(7), 100);
        const QRect two = opaqueBounds(badgeAlone(42), 100);
        const QRect capped = opaqueBounds(badgeAlone(100), 100);
        QVERIFY2(one.width() >= 19 && one.width() <= 21, qPrintable(QString::number(one.width())));
        QVERIFY2(one.height() >= 19 && one.height() <= 21, qPrintable(QString::number(one.height())));
        QCOMPARE(one.right(), 94 - 5);
        QCOMPARE(one.top(), 6 - 1);
        QVERIFY(two.width() > 19);
        QVERIFY(capped.width() > two.width());
        QCOMPARE(badgeAlone(100), badgeAlone(12345));
        QVERIFY(badgeAlone(99) != badgeAlone(100));

        const QImage image = badgeAlone(7);
        const int mid = one.center().x();
        QVERIFY(qAlpha(image.pixel(mid, one.bottom() + 2)) > qAlpha(image.pixel(mid, one.top() - 2)));
        const QColor edge = image.pixelColor(mid, one.top());
        QVERIFY2(edge.lightness() > BurrowlyTheme::primary().lightness(), qPrintable(edge.name()));
    }

    void clickOrDrag_data() {
        QTest::addColumn<QList<QPointF>>("moves"); // global offsets from the press
        QTest::addColumn<QPointF>("release");      // local position of the release
        QTest::addColumn<int>("clicks");
        QTest::addColumn<int>("drags");
        QTest::addColumn<QPointF>("moved");
        QTest::newRow("still") << QList<QPointF>{} << QPointF(47, 47) << 1 << 0 << QPointF();
        QTest::newRow("4 points is a click")
            << QList<QPointF>{{2, 0}, {4, 0}} << QPointF(47, 47) << 1 << 0 << QPointF();
        QTest::newRow("5 points at once is a drag")
            << QList<QPointF>{{5, 0}} << QPointF(47, 47) << 0 << 1 << QPointF(5, 0);
        QTest::newRow("the first 4 points are dropped")
            << QList<QPointF>{{2, 0}, {4, 0}, {7, 0}} << QPointF(47, 47) << 0 << 1 << QPointF(3, 0);
        QTest::newRow("back where it started is still a drag")
            << QList<QPointF>{{6, 0}, {0, 0}} << QPointF(47, 47) << 0 << 1 << QPointF(0, 0);
        QTest::newRow("diagonal past the threshold")
            << QList<QPointF>{{3, 3}, {10, 12}} << QPointF(47, 47) << 0 << 1 << QPointF(10, 12);
        QTest::newRow("released outside without a drag")
            << QList<QPointF>{{-3, 0}} << QPointF(-1, 47) << 0 << 0 << QPointF();
    }
    void clickOrDrag() {
        QFETCH(QList<QPointF>, moves);
        QFETCH(QPointF, release);
        DesktopPetCanvasView canvas;
        canvas.resize(94, 94);
        // Pressed in its middle, at 600, 400 on the screen.
        canvas.move(600 - 47, 400 - 47);
        QSignalSpy clicked(&canvas, &DesktopPetCanvasView::clicked);
        QSignalSpy finished(&canvas, &DesktopPetCanvasView::dragFinished);
        QPointF moved;
        connect(&canvas, &DesktopPetCanvasView::dragDelta, &canvas, [&](qreal dx, qreal dy) {
            moved += {dx, dy};
        });

        const QPointF start(600, 400);
        // The window follows a drag, so the pointer stays at the same place inside it:
        // only global positions tell how far it went.
        send(&canvas, QEvent::MouseButtonPress, {47, 47}, start, Qt::LeftButton, Qt::LeftButton);
        for (const QPointF &offset : moves)
            send(&canvas, QEvent::MouseMove, {47, 47}, start + offset, Qt::NoButton, Qt::LeftButton);
        const QPointF end = moves.isEmpty() ? start : start + moves.last();
        // Where the release lands on the screen (the window does not follow a click).
        send(&canvas, QEvent::MouseButtonRelease, release, QPointF(canvas.pos()) + release + (end - start),
             Qt::LeftButton, Qt::NoButton);

        QTEST(int(clicked.size()), "clicks");
        QTEST(int(finished.size()), "drags");
        QTEST(moved, "moved");

        // The press is over: a stray move does nothing, the next press starts afresh.
        send(&canvas, QEvent::MouseMove, {47, 47}, start + QPointF(50, 50), Qt::NoButton, Qt::NoButton);
        QTEST(moved, "moved");
    }

    void rightClickAndHover() {
        DesktopPetCanvasView canvas;
        canvas.resize(94, 94);
        QSignalSpy right(&canvas, &DesktopPetCanvasView::rightClicked);
        send(&canvas, QEvent::MouseButtonPress, {10, 20}, {610, 420}, Qt::RightButton, Qt::RightButton);
        QCOMPARE(right.size(), 1);
        QCOMPARE(right.at(0).at(0).toPoint(), QPoint(610, 420));

        QVERIFY(!canvas.isHovered());
        QEnterEvent enter({10, 10}, {10, 10}, {610, 410});
        QApplication::sendEvent(&canvas, &enter);
        QVERIFY(canvas.isHovered());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&canvas, &leave);
        QVERIFY(!canvas.isHovered());
    }

    // Thirty frames a second of the same pose cost nothing: only a different frame paints.
    void onlyAChangedFramePaints() {
        DesktopPetCanvasView canvas;
        canvas.resize(94, 94);
        canvas.show();
        QVERIFY(QTest::qWaitForWindowExposed(&canvas));
        PaintCounter counter;
        canvas.installEventFilter(&counter);
        paintPending();
        counter.paints = 0;

        const MouseDrawState state = petPose(1.0, PetMood::idle(), false, 0, 0);
        canvas.setDrawState(state);
        QTRY_COMPARE(counter.paints, 1);
        canvas.setDrawState(state);
        canvas.setMood(PetMood::idle());
        paintPending();
        QCOMPARE(counter.paints, 1);
        // The next frame is the same picture; half a second on, the bob is two pixels away.
        canvas.setDrawState(petPose(1.0 + 1.0 / 30, PetMood::idle(), false, 0, 0));
        paintPending();
        QCOMPARE(counter.paints, 1);
        canvas.setDrawState(petPose(1.5, PetMood::idle(), false, 0, 0));
        QTRY_COMPARE(counter.paints, 2);
    }

    // Differences that cannot show do not paint: the swing of a bell that is not drawn,
    // the strength of waves that are not drawn, a bob of less than half a device pixel.
    void invisibleChangesPaintNothing() {
        DesktopPetCanvasView canvas;
        canvas.resize(94, 94);
        canvas.show();
        QVERIFY(QTest::qWaitForWindowExposed(&canvas));
        MouseDrawState state = petPose(1.0, PetMood::idle(), false, 0, 0);
        state.bodyBob = 0.5;
        canvas.setDrawState(state);
        paintPending();
        PaintCounter counter;
        canvas.installEventFilter(&counter);

        MouseDrawState same = state;
        same.bellAngle += 0.2; // no bell
        same.waveAlpha = 0.7;  // no waves
        same.bodyBob += 0.04;  // 0.05 px at 1.25 px a unit
        canvas.setDrawState(same);
        paintPending();
        QCOMPARE(counter.paints, 0);
        // The canvas still reports the frame it was given.
        QCOMPARE(canvas.drawState(), same);

        MouseDrawState moved = state;
        moved.bodyBob += 0.8; // a whole pixel
        canvas.setDrawState(moved);
        QTRY_COMPARE(counter.paints, 1);
        MouseDrawState ringing = moved;
        ringing.showBell = true;
        canvas.setDrawState(ringing);
        QTRY_COMPARE(counter.paints, 2);
        ringing.bellAngle += 0.2;
        canvas.setDrawState(ringing);
        QTRY_COMPARE(counter.paints, 3);
    }

    void visibleStateRoundsTheBob_data() {
        QTest::addColumn<double>("bob");
        QTest::addColumn<qreal>("perUnit");
        QTest::addColumn<double>("expected");
        // 1.25 device pixels a unit: whole pixels are 0.8 units apart.
        QTest::newRow("on the pixel") << 0.8 << 1.25 << 0.8;
        QTest::newRow("down to the pixel") << 1.15 << 1.25 << 0.8;
        QTest::newRow("up to the pixel") << -1.3 << 1.25 << -1.6;
        QTest::newRow("sharp screen: twice as fine") << 1.0 << 2.5 << 1.2;
    }
    void visibleStateRoundsTheBob() {
        QFETCH(double, bob);
        QFETCH(qreal, perUnit);
        MouseDrawState state;
        state.bodyBob = bob;
        const double shown = DesktopPetCanvasView::visibleState(state, perUnit).bodyBob;
        QFETCH(double, expected);
        QVERIFY2(std::abs(shown - expected) < 1e-9, qPrintable(QString::number(shown)));
    }

    // Each motion shows on whole device pixels at the point that moves farthest: a third
    // of a pixel there is the same frame, a pixel and a half is a new one.
    void motionsStepByWholePixels_data() {
        QTest::addColumn<int>("motion");
        QTest::addColumn<double>("reach"); // grid units moved per unit of the value
        QTest::newRow("bell swing") << 0 << 16.1 * 0.95;
        QTest::newRow("ear wiggle") << 1 << 4.1 * 1.46;
        QTest::newRow("thinking dots") << 2 << 1.6 * 2 * std::numbers::pi;
        QTest::newRow("sleep letters") << 3 << 1.8 * 2 * std::numbers::pi;
        QTest::newRow("waves' fade (sixteenths)") << 4 << 16 / 1.25;
    }
    void motionsStepByWholePixels() {
        QFETCH(int, motion);
        QFETCH(double, reach);
        constexpr qreal perUnit = 1.25;
        const auto with = [motion](double value) {
            MouseDrawState state;
            state.showBell = true;
            state.showSoundWaves = true;
            double *field[] = {&state.bellAngle, &state.earWiggle, nullptr, nullptr, &state.waveAlpha};
            if (motion == 2)
                state.thinkingPhase = value;
            else if (motion == 3)
                state.sleepPhase = value;
            else
                *field[motion] = value;
            return DesktopPetCanvasView::visibleState(state, perUnit);
        };
        const double pixel = 1 / (perUnit * reach);
        const double start = 10 * pixel; // on a step
        QCOMPARE(with(start), with(start + pixel / 3));
        QVERIFY(!(with(start) == with(start + 1.5 * pixel)));
    }

    // A blink changes the picture only while the round eyes are partly open: closed lids
    // look the same at any amount, and other eyes do not blink by halves.
    void blinkFramesThatLookAlike() {
        MouseDrawState closing;
        closing.blinkAmount = 0.75;
        MouseDrawState closed = closing;
        closed.blinkAmount = 1;
        QCOMPARE(DesktopPetCanvasView::visibleState(closing, 1.25),
                 DesktopPetCanvasView::visibleState(closed, 1.25));
        MouseDrawState half = closing;
        half.blinkAmount = 0.5;
        QVERIFY(!(DesktopPetCanvasView::visibleState(half, 1.25) ==
                  DesktopPetCanvasView::visibleState(closed, 1.25)));
        MouseDrawState open;
        QVERIFY(!(DesktopPetCanvasView::visibleState(half, 1.25) ==
                  DesktopPetCanvasView::visibleState(open, 1.25)));

        for (MouseEyeExpression expression :
             {MouseEyeExpression::happy, MouseEyeExpression::thinking, MouseEyeExpression::sleepy}) {
            half.eyeExpression = open.eyeExpression = closed.eyeExpression = expression;
            QCOMPARE(DesktopPetCanvasView::visibleState(half, 1.25),
                     DesktopPetCanvasView::visibleState(open, 1.25));
            QVERIFY(!(DesktopPetCanvasView::visibleState(closed, 1.25) ==
                      DesktopPetCanvasView::visibleState(open, 1.25)));
        }
    }

    // Without a compositor the window is cut to the mascot, frame by frame.
    void maskFollowsTheMascot() {
        QWidget window;
        window.resize(94, 94);
        auto *canvas = new DesktopPetCanvasView(&window);
        canvas->resize(94, 94);
        canvas->setMood(PetMood::alert(3));
        canvas->setDrawState(petPose(0, PetMood::alert(3), false, 0, 0));
        QVERIFY(window.mask().isEmpty());

        canvas->setShapedByMask(true);
        const QRegion mask = window.mask();
        QVERIFY(!mask.isEmpty());
        QVERIFY(!mask.contains(QPoint(1, 1))); // corner: desktop shows through
        QVERIFY(!mask.contains(QPoint(1, 92)));
        QVERIFY(mask.contains(QPoint(47, 75)));         // the folder
        QVERIFY(mask.contains(QPoint(94 - 5 - 9, 15))); // the badge

        MouseDrawState lifted = canvas->drawState();
        lifted.bodyBob = -6;
        canvas->setDrawState(lifted);
        QVERIFY(window.mask() != mask);

        // The frame kept for the outline is the frame painted, also after the appearance
        // changed the badge's colour.
        const QImage shaped = renderCanvas(*canvas);
        BurrowlyTheme::setAppearance(Appearance::dark);
        const QImage shapedDark = renderCanvas(*canvas);
        canvas->setShapedByMask(false);
        QVERIFY(window.mask().isEmpty());
        QCOMPARE(renderCanvas(*canvas), shapedDark);
        BurrowlyTheme::setAppearance(Appearance::light);
        QCOMPARE(renderCanvas(*canvas), shaped);
        QVERIFY(shaped != shapedDark);
    }

    void opaqueRegionSamplesLogicalPixels() {
        QImage image = blank(4, 2); // 8 x 8 device pixels
        for (int x = 2; x < 6; ++x)
            image.setPixel(x, 3, qRgba(255, 0, 0, 255)); // device row 3 = logical row 1
        image.setPixel(7, 7, qRgba(0, 0, 0, 100));       // faint: not part of it
        const QRegion region = DesktopPetCanvasView::opaqueRegion(image);
        QCOMPARE(region, QRegion(QRect(1, 1, 2, 1)));
    }
};

QTEST_MAIN(TestPetCanvas)
#include "tst_petcanvas.moc"
