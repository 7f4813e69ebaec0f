/*
 * Tests the rules behind the tray icon: its badge and tool tip text, the timing of the bell's
 * ring, where the popover lands, and how the icon is drawn. The text and placement tests compare
 * computed values with table rows, the ring is driven by a manual clock, and the drawing tests
 * count pixels in rendered images. No tray controller is built; only the static colours of
 * MenuBarController are used. The helpers at the top supply a health status, a pixel counter and a
 * set of drawing colours that are easy to tell apart.
 */
#include "IconContrast.h"
#include "ManualClock.h"

#include "ui/theme/BurrowlyTheme.h"
#include "ui/tray/BellRing.h"
#include "ui/tray/MenuBarController.h"
#include "ui/tray/PopoverPlacement.h"
#include "ui/tray/StatusItemAppearance.h"
#include "ui/tray/TrayIconEngine.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace Qt::StringLiterals;

// Test data columns store their values through Qt's meta-type system, so these column types are
// declared to it. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(PetMood)
Q_DECLARE_METATYPE(std::optional<DaemonHealthStatus>)
Q_DECLARE_METATYPE(std::optional<QPoint>)

namespace {

// Builds a status with a single connected space, whose name the tool tip is expected to quote. It
// returns an optional so that it fits the data column and the argument of compute() directly.
std::optional<DaemonHealthStatus> healthWithSpace(const QString &name) {
    SpaceHealthStatus space;
    space.name = name;
    space.connected = true;
    DaemonHealthStatus health;
    health.pid = 1;
    health.connectedSpaces.insert(u"s1"_s, space);
    return health;
}

// Counts the pixels of an area that pass a test. QRect's bottom() and right() are the last row and
// column inside the rectangle, hence the <= in both loops. Coordinates are device pixels, whatever
// the image's device pixel ratio, and the area must lie within the image.
int countPixels(const QImage &image, const QRect &area, const std::function<bool(QColor)> &test) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (test(image.pixelColor(x, y)))
                ++n;
    return n;
}

// Fixed colours that the pixel tests can separate by channel: the ink is dark in all three, the
// badge fill has blue 252 but red 21, and the text is nearly white.
TrayIconEngine::Look look(const PetMood &mood, const QString &badge, qreal swing = 0) {
    return {mood, swing, QColor(0x17, 0x17, 0x17), badge, QColor(0x15, 0x5d, 0xfc), QColor(0xf8, 0xfa, 0xfc)};
}

} // namespace

class TestTrayRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void appearance_data() {
        QTest::addColumn<PetMood>("mood");
        QTest::addColumn<int>("open");
        QTest::addColumn<std::optional<DaemonHealthStatus>>("health");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("toolTip");
        const auto space = healthWithSpace(u"产品组"_s);
        const std::optional<DaemonHealthStatus> none;
        // With no status there is no space to name, so the tool tip falls back to "Burrowly".
        QTest::newRow("nothing open, no status read")
            << PetMood::idle() << 0 << none << QString() << u"Burrowly Channel · Burrowly 已连接"_s;
        QTest::newRow("nothing open, connected")
            << PetMood::idle() << 0 << space << QString() << u"Burrowly Channel · 产品组 已连接"_s;
        QTest::newRow("3 open") << PetMood::alert(3) << 3 << space << u"3"_s
                                << u"Burrowly Channel · 3 条待处理"_s;
        QTest::newRow("99 open") << PetMood::alert(99) << 99 << space << u"99"_s
                                 << u"Burrowly Channel · 99 条待处理"_s;
        QTest::newRow("100 open: capped badge, exact tool tip")
            << PetMood::alert(100) << 100 << space << u"99+"_s << u"Burrowly Channel · 100 条待处理"_s;
        // The badge keeps the count of open items while offline, but in the tool tip the lost
        // connection takes precedence over that count.
        QTest::newRow("offline with items open")
            << PetMood::offline() << 2 << space << u"2"_s << u"Burrowly Channel · 产品组 未连接"_s;
        QTest::newRow("offline without a status name")
            << PetMood::offline() << 0 << none << QString() << u"Burrowly Channel · Burrowly 未连接"_s;
        // The dots appear only while nothing is open; in the next row the count of 2 replaces
        // them.
        QTest::newRow("working, nothing open")
            << PetMood::working() << 0 << space << u"…"_s << u"Burrowly Channel · 产品组 已连接"_s;
        QTest::newRow("working with items open")
            << PetMood::working() << 2 << space << u"2"_s << u"Burrowly Channel · 2 条待处理"_s;
    }
    void appearance() {
        QFETCH(PetMood, mood);
        QFETCH(int, open);
        QFETCH(std::optional<DaemonHealthStatus>, health);
        const StatusItemAppearance a = StatusItemAppearance::compute(mood, open, health);
        QTEST(a.badge, "badge");
        QTEST(a.toolTip, "toolTip");
    }

    // Four oscillations in 36 ticks of 60 ms, fading from 0.42 to rest; a new ring starts
    // over at full amplitude.
    void bellRing() {
        // The ring is not given this clock, yet its ticks come from advance(), which lets the test
        // stop one millisecond before a tick.
        ManualClock clock;
        BellRing ring;
        QList<qreal> swings;
        connect(&ring, &BellRing::swung, &ring, [&](qreal s) { swings << s; });
        ring.start();
        QVERIFY(ring.isRinging());
        // Starting reports no swing by itself: the first one comes at 60 ms, not at 59.
        clock.advance(59);
        QVERIFY(swings.isEmpty());
        clock.advance(1);
        QCOMPARE(swings.size(), 1);
        // The value equals 0.42 * 35/36 * sin(40 degrees): one of 36 steps of fading, and a ninth
        // of an oscillation that takes 9 steps.
        QVERIFY(std::abs(swings.first() - 0.262472) < 1e-5);

        // This brings the total to 60 + 2099 = 2159 ms, one short of the last tick at 36 * 60 =
        // 2160. The ring still counts as ringing until that tick has reported rest.
        clock.advance(35 * 60 - 1);
        QCOMPARE(swings.size(), 35);
        QVERIFY(ring.isRinging());
        clock.advance(1);
        QCOMPARE(swings.size(), 36);
        QCOMPARE(swings.last(), 0.0);
        QVERIFY(!ring.isRinging());
        clock.advance(1000);
        QCOMPARE(swings.size(), 36);
        // The timer itself must have stopped; a timer left running without reporting swings would
        // pass the check above.
        QCOMPARE(clock.activeTimerCount(), 0);

        // Quarter periods: zero crossings at steps 9, 18, 27 and peaks that shrink.
        for (int step : {9, 18, 27})
            QVERIFY(std::abs(BellRing::swingAt(step)) < 1e-9);
        // Steps 2, 11 and 20 are one period of 9 steps apart and so at the same phase, which
        // leaves the fading as the only difference between them.
        QVERIFY(std::abs(BellRing::swingAt(2)) > std::abs(BellRing::swingAt(11)));
        QVERIFY(std::abs(BellRing::swingAt(11)) > std::abs(BellRing::swingAt(20)));
        // The icon shows the wave while the swing exceeds 0.05 either way.
        QVERIFY(std::count_if(swings.begin(), swings.end(), [](qreal s) { return std::abs(s) > 0.05; }) > 20);

        // 600 ms is ten ticks into the ring. Had the second start not gone back to step 0, the
        // next swing would be that of step 11 and differ from the first one recorded.
        swings.clear();
        ring.start();
        clock.advance(600);
        ring.start();
        QCOMPARE(ring.step(), 0);
        clock.advance(60);
        QCOMPARE(swings.last(), swings.first());
    }

    void popoverPlacement_data() {
        QTest::addColumn<QRect>("anchor");
        QTest::addColumn<int>("edge");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("expected");
        // On a 1280 x 800 area.
        const QSize small(400, 300);
        const QSize panel(416, 590);
        // Centred under the icon, x would be 1212 - 200 = 1012, too far right for a width of 400,
        // so the popover is held 8 from the area's edge at 872. Vertically it sits 6 below the
        // icon: 24 + 6 = 30.
        QTest::newRow("below a top-right tray icon")
            << QRect(1200, 0, 24, 24) << int(Qt::BottomEdge) << small << QPoint(1280 - 8 - 400, 30);
        QTest::newRow("above a bottom tray icon")
            << QRect(600, 776, 24, 24) << int(Qt::TopEdge) << small << QPoint(412, 776 - 6 - 300);
        QTest::newRow("above the pet")
            << QRect(1158, 678, 94, 94) << int(Qt::TopEdge) << small << QPoint(1280 - 8 - 400, 678 - 6 - 300);
        // Above, the top would be 100 - 6 - 300 = -206, so the popover flips to 100 + 94 + 6 =
        // 200. Horizontally it stays centred: 500 + 47 - 200 = 347.
        QTest::newRow("no room above: below")
            << QRect(500, 100, 94, 94) << int(Qt::TopEdge) << small << QPoint(347, 200);
        // Below, it would end at 600 + 94 + 6 + 300 = 1000, past the limit of 792, so it flips to
        // 600 - 6 - 300 = 294.
        QTest::newRow("no room below: above")
            << QRect(500, 600, 94, 94) << int(Qt::BottomEdge) << small << QPoint(347, 294);
        QTest::newRow("left edge") << QRect(0, 300, 20, 20) << int(Qt::BottomEdge) << small << QPoint(8, 326);
        // The pet halfway up: neither above (220 - 6 - 590 < 8) nor below (320 + 590 > 792)
        // has room, so the panel goes beside it, centred on it as far as the area allows.
        QTest::newRow("no room either way: right of the pet")
            << QRect(300, 220, 94, 94) << int(Qt::TopEdge) << panel << QPoint(300 + 94 + 6, 8);
        // To the right it would reach 1100 + 416 = 1516, past 1272, so it goes to the left at x
        // 578. Centring on the pet gives y 52, which needs no shift.
        QTest::newRow("no room either way or to the right: left of the pet")
            << QRect(1000, 300, 94, 94) << int(Qt::TopEdge) << panel
            << QPoint(1000 - 6 - 416, 300 + 47 - 295);
        // Right would end at 866 + 416 = 1282 and left would start at -2, so both sides fail as
        // well. The popover is centred on the anchor, 640 - 208 = 432, and pushed up until its
        // bottom is at 792: 792 - 590 = 202.
        QTest::newRow("no room anywhere: over it, kept on screen")
            << QRect(420, 220, 440, 94) << int(Qt::BottomEdge) << panel << QPoint(432, 202);
    }
    void popoverPlacement() {
        QFETCH(QRect, anchor);
        QFETCH(int, edge);
        QFETCH(QSize, size);
        // The edge travels through the table as an int and is turned back into a Qt::Edge here.
        QTEST(PopoverPlacement::origin(anchor, size, Qt::Edge(edge), QRect(0, 0, 1280, 800)), "expected");
    }

    // An icon near the top opens its popover downwards and one near the bottom upwards, so that
    // the popover grows into the free part of the screen.
    void popoverEdgeTowardsTheMiddle() {
        const QRect area(0, 0, 1280, 800);
        QCOMPARE(PopoverPlacement::edgeTowardsMiddle(QRect(1200, 0, 24, 24), area), Qt::BottomEdge);
        QCOMPARE(PopoverPlacement::edgeTowardsMiddle(QRect(1200, 776, 24, 24), area), Qt::TopEdge);
    }

    // The panel opened from the tray: by the icon, else by the click the tray reported, else
    // under the top bar at the right edge; where it then lands on a 1280 × 800 screen with
    // a 32 high top bar (never over the bar, 8 in from the area).
    void trayPanelPlacement_data() {
        QTest::addColumn<QRect>("icon");
        QTest::addColumn<std::optional<QPoint>>("click");
        QTest::addColumn<QPoint>("expected");
        const QSize panel(416, 590);
        const std::optional<QPoint> none;
        // The icon wins over the click at (10, 10), which would have put the panel on the left.
        // Six below the icon is y 34, still within 8 of the area's top at 32, so the panel moves
        // down to 40.
        QTest::newRow("icon in a top bar")
            << QRect(1200, 4, 24, 24) << std::optional(QPoint(10, 10)) << QPoint(1280 - 8 - 416, 32 + 8);
        QTest::newRow("icon in a bottom panel")
            << QRect(600, 770, 24, 24) << none << QPoint(612 - 208, 770 - 6 - 590);
        // The 207 is half of 415, rounded down: centring a width of 416 on an anchor one pixel
        // wide gives 900 + (1 - 416) / 2 = 693 in integers.
        QTest::newRow("no icon, Plasma's click at the bottom")
            << QRect() << std::optional(QPoint(900, 780)) << QPoint(900 - 207, 780 - 6 - 590);
        QTest::newRow("no icon, a click near the top")
            << QRect() << std::optional(QPoint(1100, 16)) << QPoint(1280 - 8 - 416, 32 + 8);
        // Taken as a real click, (0, 0) would put the panel at the left edge instead.
        QTest::newRow("no icon, 0,0 says nothing: top right under the bar")
            << QRect() << std::optional(QPoint(0, 0)) << QPoint(1280 - 8 - 416, 32 + 8);
        QTest::newRow("nothing: top right under the bar")
            << QRect() << none << QPoint(1280 - 8 - 416, 32 + 8);
        QTest::newRow("an empty icon rectangle is no icon")
            << QRect(1200, 4, 0, 0) << none << QPoint(1280 - 8 - 416, 32 + 8);
    }

    void trayPanelPlacement() {
        QFETCH(QRect, icon);
        QFETCH(std::optional<QPoint>, click);
        QFETCH(QPoint, expected);
        // The area is the screen less the top bar: it starts at y 32 and, being 768 high, still
        // ends at 800.
        const QRect area(0, 32, 1280, 768);
        const QRect anchor = PopoverPlacement::trayAnchor(icon, click, area);
        // The three steps build on each other: the anchor is chosen first, the edge follows from
        // where that anchor lies, and the origin needs both.
        QCOMPARE(PopoverPlacement::origin(anchor, QSize(416, 590),
                                          PopoverPlacement::edgeTowardsMiddle(anchor, area), area),
                 expected);
    }

    // Every size a tray asks for is drawn, not scaled: the silhouette in the ink, the
    // badge in its fill in the lower right, with light text on it.
    void iconAtEverySize_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<qreal>("dpr");
        // The rows come from the engine's own list, so a size added there is tested without a
        // change here.
        for (const QSize &s : TrayIconEngine::offeredSizes())
            QTest::addRow("%d", s.width()) << s.width() << 1.0;
        QTest::newRow("22 at 2x") << 22 << 2.0;
    }
    void iconAtEverySize() {
        QFETCH(int, size);
        QFETCH(qreal, dpr);
        TrayIconEngine engine(look(PetMood::alert(5), u"5"_s));
        // The size asked for is in logical pixels; the image is checked in device pixels, so 22 at
        // a ratio of 2 must be 44 wide and carry that ratio.
        const QPixmap pixmap = engine.scaledPixmap(QSize(size, size), QIcon::Normal, QIcon::Off, dpr);
        const QImage image = pixmap.toImage();
        const int px = qRound(size * dpr);
        QCOMPARE(image.size(), QSize(px, px));
        QCOMPARE(image.devicePixelRatio(), dpr);
        // These tests match the colours set in look(). Asking for an alpha above 200 leaves out
        // the faint pixels of smoothed edges.
        const auto isInk = [](QColor c) { return c.alpha() > 200 && c.red() < 60 && c.blue() < 60; };
        const auto isFill = [](QColor c) { return c.alpha() > 200 && c.blue() > 200 && c.red() < 80; };
        const auto isLight = [](QColor c) { return c.alpha() > 200 && c.red() > 180 && c.green() > 180; };
        // The head: upper left quarter.
        QVERIFY(countPixels(image, QRect(0, 0, px / 2, px / 2), isInk) > px * px / 40);
        const QRect badgeCorner(px / 2, px / 2, px / 2, px / 2);
        // The thresholds grow with the icon's area: at 44 pixels more than 1936 / 60 = 32 pixels
        // of fill are needed, at 16 pixels more than 4.
        QVERIFY(countPixels(image, badgeCorner, isFill) > px * px / 60);
        QVERIFY(countPixels(image, badgeCorner, isLight) > 0);
        QCOMPARE(countPixels(image, QRect(0, 0, px / 2, px / 2), isFill), 0);
    }

    void badgeVariants() {
        const QSize size(44, 44);
        // The baseline for two checks: it must show no badge fill, and the swung bell at the end
        // must differ from it.
        const QImage none = TrayIconEngine::render(look(PetMood::idle(), QString()), size);
        const QImage dots = TrayIconEngine::render(look(PetMood::working(), u"…"_s), size);
        const QImage capped = TrayIconEngine::render(look(PetMood::alert(100), u"99+"_s), size);
        const QImage one = TrayIconEngine::render(look(PetMood::alert(1), u"1"_s), size);
        const auto isFill = [](QColor c) { return c.alpha() > 200 && c.blue() > 200 && c.red() < 80; };
        const QRect all(0, 0, 44, 44);
        QCOMPARE(countPixels(none, all, isFill), 0);
        QVERIFY(countPixels(dots, all, isFill) > 0);
        // "99+" needs a wider capsule than one digit.
        QVERIFY(countPixels(capped, all, isFill) > countPixels(one, all, isFill));

        // Offline greys the silhouette at full strength (dimmed, it would sink into the
        // panel); the ring's swing moves the bell.
        const QImage offline = TrayIconEngine::render(look(PetMood::offline(), QString()), size);
        int grey = 0;
        for (int y = 0; y < 44; ++y) {
            for (int x = 0; x < 44; ++x) {
                const QColor c = offline.pixelColor(x, y);
                // Only fully opaque pixels are counted, so a dimmed silhouette would contribute
                // none and miss the minimum of 193 (44 * 44 / 10) below.
                if (c.alpha() < 255)
                    continue;
                ++grey;
                QVERIFY(std::abs(c.red() - c.green()) <= 1 && std::abs(c.green() - c.blue()) <= 1);
            }
        }
        QVERIFY(grey > 44 * 44 / 10);
        // Mood, badge and colours equal those of the baseline, so the swing alone has to account
        // for the difference.
        QVERIFY(TrayIconEngine::render(look(PetMood::idle(), QString(), 0.3), size) != none);
    }

    // The icon as the tray gets it, in every state and at every size a tray asks for,
    // reads on a dark panel (#353535) and a light one (#f0f0f0): at least 40 % of its
    // opaque pixels stand out from the panel at 3:1.
    void readsOnDarkAndLightPanels_data() {
        QTest::addColumn<PetMood>("mood");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<qreal>("swing");
        // The rows cover both directions of the swing, since the bell's position changes which
        // pixels are drawn.
        QTest::newRow("idle") << PetMood::idle() << QString() << 0.0;
        QTest::newRow("ringing") << PetMood::idle() << QString() << 0.4;
        QTest::newRow("3 open") << PetMood::alert(3) << u"3"_s << 0.0;
        QTest::newRow("99+ open") << PetMood::alert(120) << u"99+"_s << -0.3;
        QTest::newRow("working") << PetMood::working() << u"…"_s << 0.0;
        QTest::newRow("drafted") << PetMood::drafted(2) << u"2"_s << 0.0;
        QTest::newRow("offline") << PetMood::offline() << QString() << 0.0;
        QTest::newRow("offline, 42 open") << PetMood::offline() << u"42"_s << 0.0;
    }
    void readsOnDarkAndLightPanels() {
        QFETCH(PetMood, mood);
        QFETCH(QString, badge);
        QFETCH(qreal, swing);
        // Uses the tray's own ink and fill instead of the test colours of look(), because contrast
        // is what is being measured.
        const TrayIconEngine::Look look{
            mood, swing, MenuBarController::trayInk(), badge, MenuBarController::trayBadgeFill(), Qt::white};
        for (const QSize &size : TrayIconEngine::offeredSizes()) {
            const QImage image = TrayIconEngine::render(look, size);
            // Each size has to pass on each panel by itself; a good share on one cannot make up
            // for a poor one on the other.
            for (const QColor &panel : {iconcontrast::darkPanel(), iconcontrast::lightPanel()}) {
                const double share = iconcontrast::shareReadable(image, panel);
                QVERIFY2(share >= 0.4,
                         qPrintable(u"%1 px on %2: %3"_s.arg(size.width()).arg(panel.name()).arg(share)));
            }
        }
    }

    // midTone keeps the hue and lands between the two panels; greyOf keeps the lightness.
    void midTones() {
        // Greys and white stand beside the saturated colours on purpose. They have no hue to
        // preserve, so the hue check below skips them, but the contrast limits still apply.
        for (const QColor &colour : {QColor(0xF3, 0xB8, 0x66), QColor(0x2B, 0x7F, 0xFF),
                                     QColor(0x17, 0x17, 0x17), QColor(Qt::white), QColor(0xFF, 0xD2, 0x4C)}) {
            const QColor mid = TrayIconEngine::midTone(colour);
            // 3.2 leaves some room above the 3:1 at which the icon counts as readable.
            QVERIFY(TrayIconEngine::contrast(mid, iconcontrast::darkPanel()) >= 3.2);
            QVERIFY(TrayIconEngine::contrast(mid, iconcontrast::lightPanel()) >= 3.2);
            // The two degrees allow for rounding to 8-bit channels. Hues are compared as plain
            // numbers, which suits sample colours away from red, where the scale wraps from 359 to
            // 0.
            if (colour.hslSaturation() > 0)
                QVERIFY(std::abs(mid.hslHue() - colour.hslHue()) <= 2);
            const QColor grey = TrayIconEngine::greyOf(mid);
            QCOMPARE(grey.red(), grey.blue());
            QVERIFY(std::abs(TrayIconEngine::relativeLuminance(grey) -
                             TrayIconEngine::relativeLuminance(mid)) < 0.005);
        }
    }

    // In a 16-pixel tray "99+" stays readable (digits at least 5 pixels high, in the
    // badge's lower half) and leaves the face clear: the eyes and the nose, cut out of
    // the head, still show as holes in it above the badge.
    void capAtSixteenPixels() {
        const TrayIconEngine::Look look{PetMood::alert(150),
                                        0,
                                        MenuBarController::trayInk(),
                                        u"99+"_s,
                                        MenuBarController::trayBadgeFill(),
                                        Qt::white};
        const QImage image = TrayIconEngine::render(look, QSize(16, 16));
        // Both bounds start beyond the image so that the first bright pixel sets them. With no
        // bright pixel the height comes out as -1 - 16 + 1 = -16 and the check fails.
        int textTop = 16;
        int textBottom = -1;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                if (const QColor c = image.pixelColor(x, y); c.alpha() > 200 && c.lightness() > 200) {
                    textTop = std::min(textTop, y);
                    textBottom = std::max(textBottom, y);
                }
        QVERIFY2(textBottom - textTop + 1 >= 5, qPrintable(u"%1..%2"_s.arg(textTop).arg(textBottom)));
        // Rows 8 to 15 are the lower half of the 16.
        QVERIFY(textTop >= 8);
        // The eyes: holes in the head, transparent pixels with ink left and right.
        int holes = 0;
        // The search covers rows 3 to 6 and columns 2 to 8, so the neighbours at x - 1 and x + 1
        // stay inside the image. An alpha below 160 is enough for a hole, because at this size a
        // cut-out may cover a pixel only in part.
        for (int y = 3; y < 7; ++y)
            for (int x = 2; x < 9; ++x)
                if (image.pixelColor(x, y).alpha() < 160 && image.pixelColor(x - 1, y).alpha() > 200 &&
                    image.pixelColor(x + 1, y).alpha() > 200)
                    ++holes;
        QVERIFY2(holes >= 2, qPrintable(QString::number(holes)));
    }
};

// The pixmap test needs a GUI application object, which QTEST_MAIN creates before running the
// tests. The moc output is included after it because the Q_OBJECT class is defined in this source
// file.
QTEST_MAIN(TestTrayRules)
#include "tst_trayrules.moc"
