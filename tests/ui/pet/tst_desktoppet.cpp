#include "ManualClock.h"
#include "PaintCounter.h"
#include "StateHome.h"

#include "platform/WindowSystem.h"
#include "store/InboxStoreBridge.h"
#include "store/Preferences.h"
#include "ui/pet/ClickableBubbleCard.h"
#include "ui/pet/DesktopPetCanvasView.h"
#include "ui/pet/DesktopPetWindowController.h"
#include "ui/pet/PetPose.h"
#include "ui/pet/PetSpeechBubblePanel.h"

#include <QApplication>
#include <QMenu>
#include <QScreen>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Records which windows were given the accessory hints (every desktop, no taskbar, not
// movable), and plays a desktop whose compositor comes and goes.
class RecordingWindowSystem : public WindowSystem {
public:
    explicit RecordingWindowSystem(bool compositor)
        : m_compositor(compositor) {}
    void showOnAllDesktops(QWindow *window) override { stuck << window->title(); }
    void prepareAccessoryWindow(QWindow *window) override { stuck << window->title(); }
    void prepareNotificationWindow(QWindow *window) override { notifications << window->title(); }
    bool hasCompositor() const override { return m_compositor; }
    bool reportsWindowPositions() const override { return positions; }
    void setCompositor(bool compositor) {
        m_compositor = compositor;
        Q_EMIT compositorChanged(compositor);
    }
    QStringList stuck;
    QStringList notifications;
    bool positions = true; // false: native Wayland

private:
    bool m_compositor;
};

struct OpenRequest {
    std::optional<QString> itemId;
    QWidget *anchor = nullptr;
    Qt::Edge edge = Qt::LeftEdge;
};

// The store over a temporary home, the controller over the store, and every request to
// open the inbox it makes.
struct PetFixture {
    explicit PetFixture(bool petEnabled = true, const std::optional<QPointF> &saved = std::nullopt) {
        store = std::make_unique<InboxStoreBridge>(nullptr, home.preferencesPath());
        store->setShowDesktopPet(petEnabled);
        if (saved) {
            store->preferences().setValue(DesktopPetWindowController::originXKey, saved->x());
            store->preferences().setValue(DesktopPetWindowController::originYKey, saved->y());
        }
        store->refresh();
    }
    ~PetFixture() {
        pet.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    DesktopPetWindowController &make(WindowSystem *windowSystem = nullptr) {
        pet = std::make_unique<DesktopPetWindowController>(store.get(), windowSystem);
        QObject::connect(pet.get(), &DesktopPetWindowController::openInboxRequested, pet.get(),
                         [this](const std::optional<QString> &id, QWidget *anchor, Qt::Edge edge) {
                             requests.append({id, anchor, edge});
                         });
        return *pet;
    }

    QPointF savedOrigin() const {
        return {store->preferences().value(DesktopPetWindowController::originXKey).toDouble(),
                store->preferences().value(DesktopPetWindowController::originYKey).toDouble()};
    }
    bool hasSavedOrigin() const {
        return store->preferences().value(DesktopPetWindowController::originXKey).isValid() ||
               store->preferences().value(DesktopPetWindowController::originYKey).isValid();
    }

    ManualClock clock;
    StateHome home;
    std::unique_ptr<InboxStoreBridge> store;
    std::unique_ptr<DesktopPetWindowController> pet;
    QList<OpenRequest> requests;
};

QRect area() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

QPoint defaultPlace() {
    return {area().right() + 1 - 94 - 28, area().bottom() + 1 - 94 - 28};
}

QAction *action(QMenu *menu, const QString &text) {
    for (QAction *candidate : menu->actions())
        if (candidate->text() == text)
            return candidate;
    return nullptr;
}

} // namespace

class TestDesktopPet : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Shown at once on a first launch: the default place, clamped and saved; the window
    // is the borderless, non-activating, always-on-top tool window of its title.
    void firstLaunchShowsAtTheDefaultPlace() {
        PetFixture f;
        auto &pet = f.make();
        QWidget *panel = pet.panel();
        QVERIFY(panel->isVisible());
        QCOMPARE(panel->size(), QSize(94, 94));
        QCOMPARE(panel->pos(), defaultPlace());
        QCOMPARE(f.savedOrigin(), QPointF(defaultPlace()));
        QCOMPARE(panel->windowTitle(), u"Burrowly Pet"_s);
        const Qt::WindowFlags flags = panel->windowFlags();
        QVERIFY(flags.testFlag(Qt::Tool) && flags.testFlag(Qt::FramelessWindowHint));
        QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint) && flags.testFlag(Qt::WindowDoesNotAcceptFocus));
        QVERIFY(panel->testAttribute(Qt::WA_ShowWithoutActivating));
        QVERIFY(panel->testAttribute(Qt::WA_TranslucentBackground));
        // The drawing casts its own shadow.
        QVERIFY(flags.testFlag(Qt::NoDropShadowWindowHint));
        QVERIFY(pet.isAnimating());
    }

    // Disabled: nothing shown, saved or ticking until it is first shown.
    void disabledPetSavesNothingAndNothingTicks() {
        PetFixture f(false);
        auto &pet = f.make();
        QVERIFY(!pet.panel()->isVisible());
        QVERIFY(!f.hasSavedOrigin());
        QCOMPARE(f.clock.activeTimerCount(), 0);
        f.clock.advance(1000);
        QCOMPARE(pet.animation().time(), 0.0);

        f.store->setShowDesktopPet(true);
        QVERIFY(pet.panel()->isVisible());
        QCOMPARE(f.savedOrigin(), QPointF(defaultPlace()));
        QVERIFY(pet.isAnimating());
    }

    void savedPlace_data() {
        QTest::addColumn<QVariant>("x");
        QTest::addColumn<QVariant>("y");
        QTest::addColumn<QPoint>("expected");
        const QRect a = area();
        QTest::newRow("on screen stays") << QVariant(120.0) << QVariant(130.0) << QPoint(120, 130);
        QTest::newRow("hanging over the edge snaps in")
            << QVariant(double(a.right())) << QVariant(-20.0) << QPoint(a.right() + 1 - 94 - 8, a.top() + 8);
        QTest::newRow("a screen no longer attached")
            << QVariant(5000.0) << QVariant(3000.0)
            << QPoint(a.right() + 1 - 94 - 8, a.bottom() + 1 - 94 - 8);
        QTest::newRow("not a number: default place")
            << QVariant(u"nan"_s) << QVariant(40.0) << defaultPlace();
        QTest::newRow("text: default place") << QVariant(u"left"_s) << QVariant(40.0) << defaultPlace();
    }
    void savedPlace() {
        QFETCH(QVariant, x);
        QFETCH(QVariant, y);
        PetFixture f(true);
        f.store->preferences().setValue(DesktopPetWindowController::originXKey, x);
        f.store->preferences().setValue(DesktopPetWindowController::originYKey, y);
        auto &pet = f.make();
        QTEST(pet.panel()->pos(), "expected");
        QTEST(f.savedOrigin().toPoint(), "expected");
    }

    // The idle pet keeps moving (the bob, the blinks) but paints only the frames that
    // differ on screen: a few a second of the thirty it computes, so the compositor has
    // little to redraw.
    void idlePetPaintsAFewFramesASecond() {
        PetFixture f;
        auto &pet = f.make();
        QVERIFY(QTest::qWaitForWindowExposed(pet.panel()));
        PaintCounter counter;
        pet.petView()->installEventFilter(&counter);
        QSet<double> bobs;
        constexpr int seconds = 30;
        constexpr int frames = seconds * 1000 / DesktopPetWindowController::frameIntervalMs;
        for (int frame = 0; frame < frames; ++frame) {
            f.clock.advance(DesktopPetWindowController::frameIntervalMs);
            QCoreApplication::processEvents();
            bobs.insert(DesktopPetCanvasView::visibleState(pet.petView()->drawState(), 1.25).bodyBob);
        }
        QVERIFY(pet.isAnimating());
        // The bob still goes up and down by about a pixel and a half either way.
        QCOMPARE(bobs.size(), 5);
        QVERIFY2(counter.paints >= seconds && counter.paints <= 7 * seconds,
                 qPrintable(u"%1 paints in %2 s"_s.arg(counter.paints).arg(seconds)));
    }

    // Every tick moves T by the time that really passed (ten 33 ms ticks are 0.33 s, not
    // 10/30) and hands the canvas the pose of that moment; hidden, nothing ticks, and T
    // and a pending burst carry on when it is shown again.
    void animationRunsOnlyWhileShown() {
        PetFixture f;
        auto &pet = f.make();
        f.clock.advance(DesktopPetWindowController::frameIntervalMs * 10);
        QVERIFY(std::abs(pet.animation().time() - 0.33) < 1e-9);
        QCOMPARE(pet.petView()->drawState(),
                 petPose(pet.animation().time(), PetMood::idle(), false, 0, pet.animation().blinkAmount()));

        f.store->setShowDesktopPet(false);
        QVERIFY(!pet.panel()->isVisible());
        QCOMPARE(f.clock.activeTimerCount(), 0);
        pet.announceNotification(u"新消息"_s, u"正文"_s, u"new-001"_s);
        QVERIFY(!pet.bubblePanel());
        QCOMPARE(f.clock.activeTimerCount(), 0);
        const double hiddenAt = pet.animation().time();
        f.clock.advance(5000);
        QCOMPARE(pet.animation().time(), hiddenAt);
        QCOMPARE(pet.animation().ringBurstRemaining(), 2.6);

        f.store->setShowDesktopPet(true);
        f.clock.advance(DesktopPetWindowController::frameIntervalMs);
        QVERIFY(std::abs(pet.animation().time() - (hiddenAt + 0.033)) < 1e-9);
        QVERIFY(pet.animation().ringBurstRemaining() < 2.6);
        QVERIFY(pet.petView()->drawState().showSoundWaves);
    }

    void toolTipAndBadgeFollowTheMood_data() {
        QTest::addColumn<int>("newItems");
        QTest::addColumn<int>("draftedItems");
        QTest::addColumn<int>("status"); // 0 none, 1 connected, 2 not connected
        QTest::addColumn<QString>("toolTip");
        // alert counts every open item, drafts included.
        QTest::newRow("alert") << 3 << 1 << 1 << u"Burrowly · 4 条待处理 @ 消息"_s;
        QTest::newRow("drafted") << 0 << 2 << 1 << u"Burrowly · 2 份草稿待审核发送"_s;
        QTest::newRow("offline") << 0 << 0 << 2 << u"Burrowly · 后台未连接"_s;
        QTest::newRow("idle, connected space")
            << 0 << 0 << 1 << u"Burrowly · 产品组 已连接（点击打开 Inbox）"_s;
        QTest::newRow("idle, no status read")
            << 0 << 0 << 0 << u"Burrowly · Burrowly 已连接（点击打开 Inbox）"_s;
    }
    void toolTipAndBadgeFollowTheMood() {
        QFETCH(int, newItems);
        QFETCH(int, draftedItems);
        QFETCH(int, status);
        PetFixture f;
        auto &pet = f.make();
        QVERIFY(f.home.writeItems(newItems, u"new"_s));
        QVERIFY(f.home.writeItems(draftedItems, u"drafted"_s));
        if (status)
            QVERIFY(f.home.writeStatus(status == 1));
        f.store->refresh();
        QTEST(pet.petView()->toolTip(), "toolTip");
        QCOMPARE(pet.petView()->mood(), f.store->petMood());
        QCOMPARE(pet.petView()->mood().count, f.store->petMood().count);
    }

    void workingToolTip() {
        PetFixture f;
        auto &pet = f.make();
        QJsonObject item = storefixtures::item(u"busy"_s, StateHome::minutesAgo(1), u"dispatched"_s);
        item.insert(u"agent"_s, QJsonObject{{u"startedAt"_s, StateHome::minutesAgo(1)},
                                            {u"pid"_s, QCoreApplication::applicationPid()}});
        QVERIFY(f.home.writeItem(item));
        f.store->refresh();
        QCOMPARE(f.store->petMood(), PetMood::working());
        QCOMPARE(pet.petView()->toolTip(), u"Burrowly · 本地 Agent 正在拟稿…"_s);
    }

    // Shown above the pet with the texts, gone after 6.5 s; a second announcement
    // replaces it and gets a full 6.5 s of its own.
    void bubbleLifetime() {
        PetFixture f(true, QPointF(300, 300));
        auto &pet = f.make();
        pet.announceNotification(u"小林 @ 了你"_s, u"周五能发版吗？"_s, u"new-001"_s);
        QPointer<PetSpeechBubblePanel> first = pet.bubblePanel();
        QVERIFY(first && first->isVisible());
        QCOMPARE(first->windowTitle(), u"Burrowly Bubble"_s);
        QCOMPARE(first->size(), QSize(236, 64));
        QVERIFY(first->testAttribute(Qt::WA_ShowWithoutActivating));
        QVERIFY(first->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
        QVERIFY(!first->windowFlags().testFlag(Qt::NoDropShadowWindowHint));
        QCOMPARE(first->card()->title(), u"小林 @ 了你"_s);
        QCOMPARE(first->card()->body(), u"周五能发版吗？"_s);
        const QRect p = pet.panel()->geometry();
        QCOMPARE(first->pos(), QPoint(p.x() + 47 - 118, p.y() - 6 - 64));
        QCOMPARE(pet.animation().ringBurstRemaining(), 2.6);

        f.clock.advance(4000);
        pet.announceNotification(u"阿杰 @ 了你"_s, u"在吗"_s, std::nullopt);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!first);
        QPointer<PetSpeechBubblePanel> second = pet.bubblePanel();
        QVERIFY(second);
        QCOMPARE(second->card()->title(), u"阿杰 @ 了你"_s);
        f.clock.advance(6499);
        QVERIFY(pet.bubblePanel() && second->isVisible());
        f.clock.advance(1);
        QVERIFY(!pet.bubblePanel());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!second);
    }

    // A click on the bubble opens the inbox next to the pet on the announced item (or on
    // none); a click on the pet dismisses the bubble and opens the inbox without an item.
    void clicksOpenTheInbox() {
        PetFixture f;
        auto &pet = f.make();
        pet.announceNotification(u"t"_s, u"b"_s, u"new-007"_s);
        QTest::mouseClick(pet.bubblePanel()->card(), Qt::LeftButton);
        QVERIFY(!pet.bubblePanel());
        QCOMPARE(f.requests.size(), 1);
        QCOMPARE(f.requests.at(0).itemId, std::optional<QString>(u"new-007"_s));
        QCOMPARE(f.requests.at(0).anchor, pet.petView());
        QCOMPARE(f.requests.at(0).edge, Qt::TopEdge);

        pet.announceNotification(u"t"_s, u"b"_s, std::nullopt);
        QTest::mouseClick(pet.bubblePanel()->card(), Qt::LeftButton);
        QCOMPARE(f.requests.size(), 2);
        QCOMPARE(f.requests.at(1).itemId, std::nullopt);

        pet.announceNotification(u"t"_s, u"b"_s, u"new-001"_s);
        Q_EMIT pet.petView()->clicked();
        QVERIFY(!pet.bubblePanel());
        QCOMPARE(f.requests.size(), 3);
        QCOMPARE(f.requests.at(2).itemId, std::nullopt);
        // The dismissal timer of a bubble that is gone closes nothing later on.
        pet.announceNotification(u"t"_s, u"b"_s, u"new-002"_s);
        f.clock.advance(6499);
        QVERIFY(pet.bubblePanel());
    }

    // Near the top of the screen the inbox opens below the pet, and the bubble too.
    void nearTheTopEverythingGoesBelow() {
        PetFixture f(true, QPointF(200, area().top() + 40));
        auto &pet = f.make();
        Q_EMIT pet.petView()->clicked();
        QCOMPARE(f.requests.last().edge, Qt::BottomEdge);
        pet.announceNotification(u"t"_s, u"b"_s, std::nullopt);
        QCOMPARE(pet.bubblePanel()->y(), pet.panel()->geometry().bottom() + 1 + 6);
    }

    // Dragging moves the pet and its bubble; the release snaps it inside and saves it.
    void dragMovesClampsAndSaves() {
        PetFixture f(true, QPointF(300, 300));
        auto &pet = f.make();
        pet.announceNotification(u"t"_s, u"b"_s, std::nullopt);
        Q_EMIT pet.petView()->dragDelta(-100, 20);
        Q_EMIT pet.petView()->dragDelta(-0.5, 0.5);
        QCOMPARE(pet.panel()->pos(), QPoint(200, 321));
        QCOMPARE(pet.bubblePanel()->pos(), QPoint(200 + 47 - 118, 321 - 70));
        QCOMPARE(f.savedOrigin(), QPointF(300, 300));

        Q_EMIT pet.petView()->dragDelta(-400, 0);
        Q_EMIT pet.petView()->dragFinished();
        QCOMPARE(pet.panel()->pos(), QPoint(area().left() + 8, 321));
        QCOMPARE(f.savedOrigin(), QPointF(area().left() + 8, 321));
        QCOMPARE(pet.bubblePanel()->pos(), QPoint(area().left() + 12, 321 - 70));
    }

    // Native Wayland tells no client where its windows are: nothing is saved there (a 0,0
    // would spoil the next run on X), and a click still opens the inbox.
    void withoutPositionsNothingIsSaved() {
        PetFixture f(true);
        RecordingWindowSystem wayland(true);
        wayland.positions = false;
        auto &pet = f.make(&wayland);
        QVERIFY(pet.panel()->isVisible());
        Q_EMIT pet.petView()->dragDelta(-100, 20);
        Q_EMIT pet.petView()->dragFinished();
        f.clock.advance(1000);
        QVERIFY(!f.hasSavedOrigin());
        Q_EMIT pet.petView()->clicked();
        QCOMPARE(f.requests.size(), 1);
    }

    void contextMenu() {
        PetFixture f(true, QPointF(100, 100));
        auto &pet = f.make();
        Q_EMIT pet.petView()->rightClicked(QPoint(150, 150));
        QPointer<QMenu> menu = pet.contextMenu();
        QVERIFY(menu && menu->isVisible());
        QStringList titles;
        for (QAction *a : menu->actions())
            titles << (a->isSeparator() ? u"-"_s : a->text());
        QCOMPARE(titles, (QStringList{u"打开 Inbox"_s, u"摇一摇铃铛"_s, u"发送测试通知"_s, u"-"_s,
                                      u"重置桌宠位置"_s, u"隐藏桌宠（仅菜单栏）"_s}));

        action(menu, u"打开 Inbox"_s)->trigger();
        QCOMPARE(f.requests.size(), 1);
        QCOMPARE(f.requests.at(0).itemId, std::nullopt);
        QCOMPARE(f.requests.at(0).edge, Qt::BottomEdge);

        action(menu, u"摇一摇铃铛"_s)->trigger();
        QCOMPARE(pet.animation().ringBurstRemaining(), 2.6);
        QVERIFY(!pet.bubblePanel());

        action(menu, u"重置桌宠位置"_s)->trigger();
        QCOMPARE(pet.panel()->pos(), defaultPlace());
        QCOMPARE(f.savedOrigin(), QPointF(defaultPlace()));

        action(menu, u"隐藏桌宠（仅菜单栏）"_s)->trigger();
        QVERIFY(!f.store->showDesktopPet());
        QVERIFY(!pet.panel()->isVisible());
        QCOMPARE(f.clock.activeTimerCount(), 0);

        // A fresh menu every time.
        menu->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!menu);
    }

    // Both windows get their hints each time they are shown (the bubble as a window that
    // speaks up); without a compositor they are cut to their shapes, with one they keep
    // their translucent edges.
    void windowSystemHints_data() {
        QTest::addColumn<bool>("compositor");
        QTest::newRow("compositor") << true;
        QTest::newRow("no compositor") << false;
    }
    void windowSystemHints() {
        QFETCH(bool, compositor);
        RecordingWindowSystem windows(compositor);
        PetFixture f;
        auto &pet = f.make(&windows);
        QCOMPARE(windows.stuck, QStringList{u"Burrowly Pet"_s});
        QCOMPARE(pet.petView()->isShapedByMask(), !compositor);
        QCOMPARE(pet.panel()->mask().isEmpty(), compositor);

        pet.announceNotification(u"t"_s, u"b"_s, std::nullopt);
        QCOMPARE(windows.stuck, QStringList{u"Burrowly Pet"_s});
        QCOMPARE(windows.notifications, QStringList{u"Burrowly Bubble"_s});
        const QRegion bubbleMask = pet.bubblePanel()->mask();
        QCOMPARE(bubbleMask.isEmpty(), compositor);
        if (!compositor) {
            QVERIFY(bubbleMask.contains(QPoint(118, 32)));
            QVERIFY(!bubbleMask.contains(QPoint(1, 1)));
        }

        f.store->setShowDesktopPet(false);
        f.store->setShowDesktopPet(true);
        QCOMPARE(windows.stuck.count(u"Burrowly Pet"_s), 2);
    }

    // The compositor stops and starts while both windows are shown: each is cut to its
    // shape without one and whole again with one. Both show tool tips without being
    // active.
    void compositorComesAndGoes() {
        RecordingWindowSystem windows(true);
        PetFixture f;
        auto &pet = f.make(&windows);
        pet.announceNotification(u"t"_s, u"b"_s, std::nullopt);
        QVERIFY(pet.panel()->testAttribute(Qt::WA_AlwaysShowToolTips));
        QVERIFY(pet.bubblePanel()->testAttribute(Qt::WA_AlwaysShowToolTips));
        QVERIFY(pet.panel()->mask().isEmpty());
        QVERIFY(pet.bubblePanel()->mask().isEmpty());

        windows.setCompositor(false);
        QVERIFY(pet.petView()->isShapedByMask());
        QVERIFY(!pet.panel()->mask().isEmpty());
        QVERIFY(!pet.panel()->mask().contains(QPoint(1, 1)));
        QVERIFY(pet.bubblePanel()->mask().contains(QPoint(118, 32)));
        QVERIFY(!pet.bubblePanel()->mask().contains(QPoint(1, 1)));

        windows.setCompositor(true);
        QVERIFY(!pet.petView()->isShapedByMask());
        QVERIFY(pet.panel()->mask().isEmpty());
        QVERIFY(pet.bubblePanel()->mask().isEmpty());
    }

    // Moved by someone else (the window manager, a script): once the window has rested
    // there, that is the pet's place, kept inside the screen and saved; a move of its own
    // is not mistaken for one.
    void adoptsWhereTheWindowEndsUp() {
        PetFixture f;
        auto &pet = f.make();
        const QPoint start = pet.panel()->pos();
        f.clock.advance(1000);
        QCOMPARE(f.savedOrigin().toPoint(), start);
        pet.panel()->move(300, 200);
        f.clock.advance(DesktopPetWindowController::settleMs - 1);
        QCOMPARE(f.savedOrigin().toPoint(), start);
        f.clock.advance(1);
        QCOMPARE(f.savedOrigin().toPoint(), QPoint(300, 200));
        // Half off the screen: back inside, 8 from the edge.
        pet.panel()->move(-50, 200);
        f.clock.advance(DesktopPetWindowController::settleMs);
        QCOMPARE(pet.panel()->pos(), QPoint(8, 200));
        QCOMPARE(f.savedOrigin().toPoint(), QPoint(8, 200));
    }

    // The card acts on a press and its release, not on a release alone (the rest of a
    // click that closed the inbox popover and was handed on as a click of its own).
    void bubbleClickNeedsItsPress() {
        ClickableBubbleCard card;
        card.resize(ClickableBubbleCard::cardWidth, ClickableBubbleCard::cardHeight);
        QSignalSpy clicked(&card, &ClickableBubbleCard::clicked);
        QTest::mouseRelease(&card, Qt::LeftButton, {}, QPoint(100, 30));
        QCOMPARE(clicked.size(), 0);
        QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(100, 30));
        QCOMPARE(clicked.size(), 1);
        QTest::mouseRelease(&card, Qt::LeftButton, {}, QPoint(100, 30));
        QCOMPARE(clicked.size(), 1);
    }

    // Hiding the pet takes its bubble and its timers with it.
    void hidingDismissesTheBubble() {
        PetFixture f;
        auto &pet = f.make();
        pet.announceNotification(u"t"_s, u"b"_s, std::nullopt);
        QVERIFY(pet.bubblePanel());
        f.store->setShowDesktopPet(false);
        QVERIFY(!pet.bubblePanel());
        QCOMPARE(f.clock.activeTimerCount(), 0);
    }

    // Gone with its timers: the controller's release leaves nothing running.
    void teardownStopsEverything() {
        PetFixture f;
        f.make().announceNotification(u"t"_s, u"b"_s, std::nullopt);
        QVERIFY(f.clock.activeTimerCount() >= 2);
        f.pet.reset();
        QCOMPARE(f.clock.activeTimerCount(), 0);
        f.store->setShowDesktopPet(false);
        f.store->refresh();
    }
};

QTEST_MAIN(TestDesktopPet)
#include "tst_desktoppet.moc"
