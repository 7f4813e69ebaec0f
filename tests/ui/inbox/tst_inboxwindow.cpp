// The floating inbox window offscreen: placement rules, the clamp, the keys that hide it,
// toggling and the saved position, over a real store in a temporary home.
#include "platform/WindowSystem.h"
#include "store/Preferences.h"
#include "ui/inbox/FloatingInboxWindow.h"
#include "ui/inbox/InboxWindowController.h"

#include "PanelFixture.h"

#include <QGuiApplication>
#include <QScreen>

using namespace Qt::StringLiterals;

// The tests share one temporary home. init() points the environment at it and deletes the
// preferences file before each test, so no window position carries over from the one before. Other
// files stay, such as the item toggleRules writes.
class TestInboxWindow : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    // Declared after m_home and so destroyed before it: the environment is restored while the
    // directory still exists.
    std::unique_ptr<ScopedEnv> m_homeEnv, m_xdg;

    static QRect available() { return QGuiApplication::primaryScreen()->availableGeometry(); }

private Q_SLOTS:
    void init() {
        // The old variables go first: each restores what it found when it is destroyed.
        m_xdg.reset();
        m_homeEnv.reset();
        // make_unique runs before the assignment drops the old object. Without the resets above,
        // the new guard would record the test's own value, and the old guard would then put the
        // original one back over it.
        m_homeEnv = std::make_unique<ScopedEnv>("HOME", m_home.path().toUtf8());
        m_xdg = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", m_home.filePath(u"xdg"_s).toUtf8());
        // Comes after both variables are set, so that the path is looked up in the temporary home
        // and not in the user's.
        QFile::remove(Preferences::defaultFilePath());
    }

    // The margin is 12 on each side. For a 416 × 596 window that leaves x from 12 to 1280 - 416 -
    // 12 = 852 and y from 30 + 12 = 42 to 800 - 596 - 12 = 192. Points inside are kept, others
    // move to the nearest limit.
    void clampRules_data() {
        QTest::addColumn<QPoint>("origin");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("expected");
        // The area is 1280 × 770 below a top panel of 30.
        QTest::newRow("inside stays") << QPoint(300, 100) << QSize(416, 596) << QPoint(300, 100);
        QTest::newRow("far off to the top left") << QPoint(-5000, -5000) << QSize(416, 596) << QPoint(12, 42);
        QTest::newRow("off the bottom right")
            << QPoint(5000, 5000) << QSize(416, 596) << QPoint(1280 - 416 - 12, 800 - 596 - 12);
        // When both limits cannot hold, x follows the right one, 1280 - 1400 - 12 = -132, and the
        // left edge is cut off. y follows the top one, 42, and the bottom is cut off.
        QTest::newRow("larger than the area: right and top win")
            << QPoint(0, 0) << QSize(1400, 900) << QPoint(1280 - 1400 - 12, 30 + 12);
        // The bottom limit would be 800 - 800 - 12 = -12, above the area, so the top limit of 42
        // decides. x is within its range and stays 300.
        QTest::newRow("taller than the area, stored below it")
            << QPoint(300, 700) << QSize(416, 800) << QPoint(300, 30 + 12);
        QTest::newRow("exactly at the margin") << QPoint(12, 42) << QSize(416, 596) << QPoint(12, 42);
    }

    void clampRules() {
        QFETCH(QPoint, origin);
        QFETCH(QSize, size);
        QFETCH(QPoint, expected);
        // The area's lower edge lies at 30 + 770 = 800, which the rows count from. QRect::bottom()
        // would give 799.
        QCOMPARE(InboxWindowController::clampedTopLeft(origin, size, QRect(0, 30, 1280, 770)), expected);
    }

    // The first placement keeps 16 from the right and 14 from the top, here (848, 44), which is
    // already inside the clamp's limits.
    void firstPlacementIsTopRight() {
        QCOMPARE(InboxWindowController::firstTopLeft(QSize(416, 596), QRect(0, 30, 1280, 770)),
                 QPoint(1280 - 416 - 16, 30 + 14));
        // With no stored position the constructor uses that same rule on the real screen. It
        // places the window without showing it.
        InboxStoreBridge store;
        InboxWindowController controller(&store, nullptr);
        QCOMPARE(controller.window()->pos(),
                 InboxWindowController::firstTopLeft(controller.window()->size(), available()));
        QVERIFY(!controller.isVisible());
    }

    void storedPositionIsClampedOnConstruction() {
        InboxStoreBridge store;
        // Stored before the controller exists, because the position is read while it is
        // constructed.
        store.preferences().setValue(InboxWindowController::windowXKey, -5000.0);
        store.preferences().setValue(InboxWindowController::windowYKey, -5000.0);
        InboxWindowController controller(&store, nullptr);
        QCOMPARE(controller.window()->pos(), QPoint(available().left() + 12, available().top() + 12));

        // One key alone is no stored position.
        QFile::remove(Preferences::defaultFilePath());
        // Removing the file took the y of the first part with it, so x stands alone now.
        store.preferences().setValue(InboxWindowController::windowXKey, 40.0);
        InboxWindowController half(&store, nullptr);
        QCOMPARE(half.window()->pos(),
                 InboxWindowController::firstTopLeft(half.window()->size(), available()));

        // Nor is a coordinate that is no finite number, as a hand edit may leave it.
        store.preferences().setValue(InboxWindowController::windowXKey, u"inf"_s);
        // This y is usable, so x alone is what sends the window to its first placement. The text
        // "inf" converts to a double without an error, which is why a successful conversion is not
        // enough.
        store.preferences().setValue(InboxWindowController::windowYKey, 40.0);
        InboxWindowController infinite(&store, nullptr);
        QCOMPARE(infinite.window()->pos(),
                 InboxWindowController::firstTopLeft(infinite.window()->size(), available()));
    }

    // Extra modifiers do not matter as long as Ctrl is held with W, while Escape is sent bare. Key
    // and modifiers are passed as int and cast back in the test.
    void keysHideAndSaveThePosition_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Escape") << int(Qt::Key_Escape) << int(Qt::NoModifier);
        QTest::newRow("Ctrl+W") << int(Qt::Key_W) << int(Qt::ControlModifier);
        QTest::newRow("Ctrl+Shift+W") << int(Qt::Key_W) << int(Qt::ControlModifier | Qt::ShiftModifier);
        QTest::newRow("Ctrl+Alt+W") << int(Qt::Key_W) << int(Qt::ControlModifier | Qt::AltModifier);
        QTest::newRow("Ctrl+Meta+W") << int(Qt::Key_W) << int(Qt::ControlModifier | Qt::MetaModifier);
        QTest::newRow("Ctrl+Shift+Alt+Meta+W")
            << int(Qt::Key_W)
            << int(Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    }

    void keysHideAndSaveThePosition() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        InboxStoreBridge store;
        InboxWindowController controller(&store, nullptr);
        controller.show();
        // The window must be up before it is moved and sent a key.
        QVERIFY(QTest::qWaitForWindowExposed(controller.window()));
        controller.window()->move(200, 150);
        QTest::keyClick(controller.window(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTRY_VERIFY(!controller.isVisible());
        // Hiding by key writes the window's last position, x and y under separate keys.
        QCOMPARE(store.preferences().value(InboxWindowController::windowXKey).toDouble(), 200.0);
        QCOMPARE(store.preferences().value(InboxWindowController::windowYKey).toDouble(), 150.0);
    }

    // Native Wayland reports no window positions: a move or a hide saves nothing.
    void withoutPositionsNothingIsSaved() {
        // Declared ahead of the controller, which is given its address, so it is destroyed after
        // it. The answer that matters here is reportsWindowPositions.
        struct WaylandWindows : WindowSystem {
            void showOnAllDesktops(QWindow *) override {}
            void prepareAccessoryWindow(QWindow *) override {}
            void prepareNotificationWindow(QWindow *) override {}
            bool hasCompositor() const override { return true; }
            bool reportsWindowPositions() const override { return false; }
        } wayland;
        InboxStoreBridge store;
        InboxWindowController controller(&store, &wayland);
        controller.show();
        QVERIFY(QTest::qWaitForWindowExposed(controller.window()));
        controller.window()->move(200, 150);
        controller.hide();
        // An invalid value means the key is absent, which is different from a stored 0.
        QVERIFY(!store.preferences().value(InboxWindowController::windowXKey).isValid());
        QVERIFY(!store.preferences().value(InboxWindowController::windowYKey).isValid());
    }

    // Visible and no item: hide. Visible with an item, or hidden: show (opening the item).
    void toggleRules() {
        // Written before the refresh, so that the store knows the item when toggle is asked to
        // open it.
        QVERIFY(storefixtures::StateTree{m_home.path()}.writeItem(panelfixture::item(u"it-1"_s)));
        InboxStoreBridge store;
        store.refresh();
        InboxWindowController controller(&store, nullptr);
        controller.toggle();
        QVERIFY(controller.isVisible());
        controller.toggle(u"it-1"_s);
        QVERIFY(controller.isVisible());
        QCOMPARE(controller.viewController()->selectedItemId(), std::optional<QString>(u"it-1"_s));
        // The plain toggle hides the window but does not clear the selection, which the last check
        // below depends on.
        controller.toggle();
        QVERIFY(!controller.isVisible());
        controller.toggle();
        QVERIFY(controller.isVisible());
        // Showing without an item keeps what the panel shows.
        QCOMPARE(controller.viewController()->selectedItemId(), std::optional<QString>(u"it-1"_s));
    }

    void closeButtonHides() {
        InboxStoreBridge store;
        InboxWindowController controller(&store, nullptr);
        controller.show();
        QVERIFY(controller.viewController()->showCloseButton());
        // Sends the panel's own signal in place of a click. The check follows with no wait, so the
        // window must hide within the emit.
        Q_EMIT controller.viewController()->requestClose();
        QVERIFY(!controller.isVisible());
        QCOMPARE(controller.window()->windowTitle(), u"Burrowly Inbox"_s);
    }
};

// A full application is needed here: the tests show windows and ask for the primary screen.
QTEST_MAIN(TestInboxWindow)
#include "tst_inboxwindow.moc"
