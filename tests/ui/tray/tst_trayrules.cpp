#include "ManualClock.h"

#include "ui/theme/BurrowlyTheme.h"
#include "ui/tray/BellRing.h"
#include "ui/tray/PopoverPlacement.h"
#include "ui/tray/StatusItemAppearance.h"
#include "ui/tray/TrayIconEngine.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(PetMood)
Q_DECLARE_METATYPE(std::optional<DaemonHealthStatus>)

namespace {

std::optional<DaemonHealthStatus> healthWithSpace(const QString &name) {
    SpaceHealthStatus space;
    space.name = name;
    space.connected = true;
    DaemonHealthStatus health;
    health.pid = 1;
    health.connectedSpaces.insert(u"s1"_s, space);
    return health;
}

int countPixels(const QImage &image, const QRect &area, const std::function<bool(QColor)> &test) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (test(image.pixelColor(x, y)))
                ++n;
    return n;
}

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
        QTest::newRow("offline with items open")
            << PetMood::offline() << 2 << space << u"2"_s << u"Burrowly Channel · 产品组 未连接"_s;
        QTest::newRow("offline without a status name")
            << PetMood::offline() << 0 << none << QString() << u"Burrowly Channel · Burrowly 未连接"_s;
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
        ManualClock clock;
        BellRing ring;
        QList<qreal> swings;
        connect(&ring, &BellRing::swung, &ring, [&](qreal s) { swings << s; });
        ring.start();
        QVERIFY(ring.isRinging());
        clock.advance(59);
        QVERIFY(swings.isEmpty());
        clock.advance(1);
        QCOMPARE(swings.size(), 1);
        QVERIFY(std::abs(swings.first() - 0.262472) < 1e-5);

        clock.advance(35 * 60 - 1);
        QCOMPARE(swings.size(), 35);
        QVERIFY(ring.isRinging());
        clock.advance(1);
        QCOMPARE(swings.size(), 36);
        QCOMPARE(swings.last(), 0.0);
        QVERIFY(!ring.isRinging());
        clock.advance(1000);
        QCOMPARE(swings.size(), 36);
        QCOMPARE(clock.activeTimerCount(), 0);

        // Quarter periods: zero crossings at steps 9, 18, 27 and peaks that shrink.
        for (int step : {9, 18, 27})
            QVERIFY(std::abs(BellRing::swingAt(step)) < 1e-9);
        QVERIFY(std::abs(BellRing::swingAt(2)) > std::abs(BellRing::swingAt(11)));
        QVERIFY(std::abs(BellRing::swingAt(11)) > std::abs(BellRing::swingAt(20)));
        // The icon shows the wave while the swing exceeds 0.05 either way.
        QVERIFY(std::count_if(swings.begin(), swings.end(), [](qreal s) { return std::abs(s) > 0.05; }) > 20);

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
        QTest::addColumn<QPoint>("expected");
        // A 400 x 300 popover on a 1280 x 800 area.
        QTest::newRow("below a top-right tray icon")
            << QRect(1200, 0, 24, 24) << int(Qt::BottomEdge) << QPoint(1280 - 8 - 400, 30);
        QTest::newRow("above a bottom tray icon")
            << QRect(600, 776, 24, 24) << int(Qt::TopEdge) << QPoint(412, 776 - 6 - 300);
        QTest::newRow("above the pet")
            << QRect(1158, 678, 94, 94) << int(Qt::TopEdge) << QPoint(1280 - 8 - 400, 678 - 6 - 300);
        QTest::newRow("no room above: below")
            << QRect(500, 100, 94, 94) << int(Qt::TopEdge) << QPoint(347, 200);
        QTest::newRow("no room below: above")
            << QRect(500, 600, 94, 94) << int(Qt::BottomEdge) << QPoint(347, 294);
        QTest::newRow("left edge") << QRect(0, 300, 20, 20) << int(Qt::BottomEdge) << QPoint(8, 326);
    }
    void popoverPlacement() {
        QFETCH(QRect, anchor);
        QFETCH(int, edge);
        QTEST(PopoverPlacement::origin(anchor, QSize(400, 300), Qt::Edge(edge), QRect(0, 0, 1280, 800)),
              "expected");
    }

    void popoverEdgeTowardsTheMiddle() {
        const QRect area(0, 0, 1280, 800);
        QCOMPARE(PopoverPlacement::edgeTowardsMiddle(QRect(1200, 0, 24, 24), area), Qt::BottomEdge);
        QCOMPARE(PopoverPlacement::edgeTowardsMiddle(QRect(1200, 776, 24, 24), area), Qt::TopEdge);
    }

    // Every size a tray asks for is drawn, not scaled: the silhouette in the ink, the
    // badge in its fill in the lower right, with light text on it.
    void iconAtEverySize_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<qreal>("dpr");
        for (const QSize &s : TrayIconEngine::offeredSizes())
            QTest::addRow("%d", s.width()) << s.width() << 1.0;
        QTest::newRow("22 at 2x") << 22 << 2.0;
    }
    void iconAtEverySize() {
        QFETCH(int, size);
        QFETCH(qreal, dpr);
        TrayIconEngine engine(look(PetMood::alert(5), u"5"_s));
        const QPixmap pixmap = engine.scaledPixmap(QSize(size, size), QIcon::Normal, QIcon::Off, dpr);
        const QImage image = pixmap.toImage();
        const int px = qRound(size * dpr);
        QCOMPARE(image.size(), QSize(px, px));
        QCOMPARE(image.devicePixelRatio(), dpr);
        const auto isInk = [](QColor c) { return c.alpha() > 200 && c.red() < 60 && c.blue() < 60; };
        const auto isFill = [](QColor c) { return c.alpha() > 200 && c.blue() > 200 && c.red() < 80; };
        const auto isLight = [](QColor c) { return c.alpha() > 200 && c.red() > 180 && c.green() > 180; };
        // The head: upper left quarter.
        QVERIFY(countPixels(image, QRect(0, 0, px / 2, px / 2), isInk) > px * px / 40);
        const QRect badgeCorner(px / 2, px / 2, px / 2, px / 2);
        QVERIFY(countPixels(image, badgeCorner, isFill) > px * px / 60);
        QVERIFY(countPixels(image, badgeCorner, isLight) > 0);
        QCOMPARE(countPixels(image, QRect(0, 0, px / 2, px / 2), isFill), 0);
    }

    void badgeVariants() {
        const QSize size(44, 44);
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

        // Offline dims the silhouette; the ring's swing moves the bell.
        const auto inkAlpha = [](const QImage &image) {
            int best = 0;
            for (int y = 0; y < 22; ++y)
                for (int x = 0; x < 22; ++x)
                    best = std::max(best, image.pixelColor(x, y).alpha());
            return best;
        };
        QCOMPARE(inkAlpha(none), 255);
        // 0.45, or a little more where the silhouette's shapes overlap.
        QVERIFY(inkAlpha(TrayIconEngine::render(look(PetMood::offline(), QString()), size)) <= 190);
        QVERIFY(TrayIconEngine::render(look(PetMood::idle(), QString(), 0.3), size) != none);
    }
};

QTEST_MAIN(TestTrayRules)
#include "tst_trayrules.moc"
