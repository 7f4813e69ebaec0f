#include "ManualClock.h"
#include "RecordingWorkspace.h"
#include "StateHome.h"

#include "store/InboxStoreBridge.h"
#include "store/Preferences.h"
#include "ui/inbox/InboxPopoverViewController.h"
#include "ui/theme/BurrowlyTheme.h"
#include "ui/tray/BellRing.h"
#include "ui/tray/InboxPopover.h"
#include "ui/tray/MenuBarController.h"
#include "ui/tray/TrayIconEngine.h"

#include <QApplication>
#include <QMenu>
#include <QScreen>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

struct TrayFixture {
    TrayFixture() {
        store = std::make_unique<InboxStoreBridge>(&workspace, home.preferencesPath());
        store->refresh();
        tray = std::make_unique<MenuBarController>(store.get());
    }
    ~TrayFixture() {
        tray.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QImage icon(int size = 22) const {
        return tray->statusItem()->icon().pixmap(QSize(size, size)).toImage();
    }

    QStringList menuTitles() const {
        Q_EMIT tray->menu()->aboutToShow();
        QStringList titles;
        for (QAction *a : tray->menu()->actions())
            titles << (a->isSeparator() ? u"-"_s : a->text());
        return titles;
    }
    QAction *action(int index) const { return tray->menu()->actions().at(index); }

    ManualClock clock;
    StateHome home;
    RecordingWorkspace workspace;
    std::unique_ptr<InboxStoreBridge> store;
    std::unique_ptr<MenuBarController> tray;
};

} // namespace

class TestMenuBar : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { BurrowlyTheme::setAppearance(Appearance::light); }

    // The tool tip and the badge follow the store on every change.
    void followsTheStore() {
        TrayFixture f;
        QCOMPARE(f.tray->statusItem()->toolTip(), u"Burrowly Channel · Burrowly 已连接"_s);
        QCOMPARE(f.tray->appearance().badge, QString());
        QVERIFY(f.home.writeItems(100));
        QVERIFY(f.home.writeStatus(true));
        f.store->refresh();
        QCOMPARE(f.tray->statusItem()->toolTip(), u"Burrowly Channel · 100 条待处理"_s);
        QCOMPARE(f.tray->appearance().badge, u"99+"_s);

        f.home.clearItems();
        QVERIFY(f.home.writeStatus(false));
        f.store->refresh();
        QCOMPARE(f.tray->statusItem()->toolTip(), u"Burrowly Channel · 产品组 未连接"_s);
    }

    // Each tick of a ring draws a new icon; at the end the bell is back at rest, and the
    // icon with it.
    void ringRedrawsTheIcon() {
        TrayFixture f;
        const QImage rest = f.icon();
        f.tray->triggerBellRing();
        QSet<QByteArray> seen;
        for (int tick = 1; tick < BellRing::tickCount; ++tick) {
            f.clock.advance(BellRing::tickMs);
            QCOMPARE(f.tray->bellSwing(), BellRing::swingAt(tick));
            const QImage frame = f.icon();
            seen.insert(QByteArray(reinterpret_cast<const char *>(frame.constBits()), frame.sizeInBytes()));
        }
        QVERIFY2(seen.size() > 20, qPrintable(QString::number(seen.size())));
        f.clock.advance(BellRing::tickMs);
        QVERIFY(!f.tray->bellRing().isRinging());
        QCOMPARE(f.icon(), rest);

        // Restarted halfway: full amplitude again from the first tick.
        f.tray->triggerBellRing();
        f.clock.advance(BellRing::tickMs * 10);
        f.tray->triggerBellRing();
        f.clock.advance(BellRing::tickMs);
        QCOMPARE(f.tray->bellSwing(), BellRing::swingAt(1));
    }

    // The panel's colour is not the application's appearance: the icon is the same in
    // both, in the mascot's colours at a lightness that stands out from dark and light
    // panels.
    void iconIgnoresTheAppearance() {
        TrayFixture f;
        const QImage light = f.icon();
        BurrowlyTheme::setAppearance(Appearance::dark);
        QCOMPARE(f.icon(), light);
        for (const QColor &colour : {MenuBarController::trayInk(), MenuBarController::trayBadgeFill()}) {
            QVERIFY(TrayIconEngine::contrast(colour, QColor(0x35, 0x35, 0x35)) >= 3);
            QVERIFY(TrayIconEngine::contrast(colour, QColor(0xf0, 0xf0, 0xf0)) >= 3);
        }
    }

    // Labels come from the preferences at every show, also after another writer changed
    // them; each entry does what it says.
    void menu() {
        TrayFixture f;
        QCOMPARE(f.menuTitles(),
                 (QStringList{u"打开 Inbox (Ctrl+Alt+P)"_s, u"显示桌宠"_s, u"在 Dock 显示图标"_s, u"-"_s,
                              u"打开 Burrowly 网页"_s, u"发送测试通知"_s, u"系统通知设置…"_s,
                              u"查看运行日志"_s, u"-"_s, u"重启后台服务"_s}));
        f.action(1)->trigger();
        f.action(2)->trigger();
        QVERIFY(f.store->showDesktopPet());
        QVERIFY(f.store->showDockIcon());
        QCOMPARE(f.menuTitles().mid(1, 2), (QStringList{u"隐藏桌宠（仅菜单栏）"_s, u"隐藏 Dock 图标"_s}));

        // Another instance writes the file; nothing tells this one, but the next show reads it.
        Preferences(f.store->preferencesFilePath())
            .setValue(InboxStoreBridge::showDesktopPetDefaultsKey, false);
        QCOMPARE(f.menuTitles().at(1), u"显示桌宠"_s);

        QVERIFY(testsupport::writeFile(f.home.tree.logDir() + u"/daemon.log"_s, "started\n"));
        f.action(4)->trigger();
        f.action(6)->trigger();
        f.action(7)->trigger();
        QCOMPARE(f.workspace.calls.size(), 3);
        QVERIFY(f.workspace.calls.at(0).startsWith(u"url "_s + f.store->webAppUrl()));
        QCOMPARE(f.workspace.calls.at(1), u"notification-settings"_s);
        QCOMPARE(f.workspace.calls.at(2), u"file "_s + f.home.tree.logDir() + u"/daemon.log"_s);

        f.action(0)->trigger();
        QVERIFY(f.tray->popover()->isVisible());
    }

    // A click opens the popover, another closes it; it is the panel without a close
    // button, titled so it can be found, with the keyboard on the panel.
    void clicksToggleThePopover() {
        TrayFixture f;
        InboxPopover *popover = f.tray->popover();
        QCOMPARE(popover->windowTitle(), u"Burrowly Inbox"_s);
        QVERIFY(popover->windowFlags().testFlag(Qt::Popup));
        QVERIFY(!popover->panel()->showCloseButton());
        Q_EMIT f.tray->statusItem()->activated(QSystemTrayIcon::Trigger);
        QVERIFY(popover->isVisible());
        QVERIFY(QApplication::screens().first()->availableGeometry().contains(popover->geometry()));
        QTRY_VERIFY(popover->panel()->hasFocus() ||
                    popover->panel()->isAncestorOf(QApplication::focusWidget()));
        Q_EMIT f.tray->statusItem()->activated(QSystemTrayIcon::Trigger);
        QVERIFY(!popover->isVisible());
        // The context reason belongs to the menu; a double click's first click already
        // toggled.
        Q_EMIT f.tray->statusItem()->activated(QSystemTrayIcon::Context);
        Q_EMIT f.tray->statusItem()->activated(QSystemTrayIcon::DoubleClick);
        QVERIFY(!popover->isVisible());
    }

    // Where popups get no keyboard (XWayland), the panel is a managed window: shown active
    // with the keyboard on the panel, and hidden once another window takes the focus, but
    // not when a window of its own does.
    void aManagedPanelHidesWhenItLosesTheFocus() {
        TrayFixture f;
        InboxPopover *popover = f.tray->popover();
        popover->setManagedWindow(true);
        QCOMPARE(popover->windowType(), Qt::Dialog);
        f.tray->openPopover(std::nullopt, nullptr, Qt::BottomEdge);
        QVERIFY(QTest::qWaitForWindowActive(popover));
        QTRY_VERIFY(popover->panel()->isAncestorOf(QApplication::focusWidget()));

        QWidget dialog(popover, Qt::Dialog);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QTest::qWait(50);
        QVERIFY(popover->isVisible());
        dialog.hide();

        popover->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(popover));
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QTRY_VERIFY(!popover->isVisible());
    }

    // Opened at the tray and asked for an item: it stays and shows the item. Asked with
    // the pet as anchor: it moves next to the pet, on the pet's side.
    void reanchoring() {
        TrayFixture f;
        QVERIFY(f.home.writeItems(2));
        f.store->refresh();
        InboxPopover *popover = f.tray->popover();
        f.tray->openPopover(std::nullopt, nullptr, Qt::BottomEdge);
        const QPoint atTray = popover->pos();
        f.tray->openPopover(u"new-001"_s, nullptr, Qt::BottomEdge);
        QVERIFY(popover->isVisible());
        QCOMPARE(popover->pos(), atTray);
        QCOMPARE(popover->panel()->selectedItemId(), std::optional<QString>(u"new-001"_s));

        const QRect area = QApplication::primaryScreen()->availableGeometry();
        QWidget pet;
        pet.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
        pet.setGeometry(area.x() + 20, area.bottom() - 110, 94, 94);
        pet.show();
        f.tray->openPopover(u"new-000"_s, &pet, Qt::TopEdge);
        QVERIFY(popover->isVisible());
        QCOMPARE(popover->geometry().bottom() + 1 + 6, pet.geometry().top());
        QCOMPARE(popover->x(), area.x() + 8);
        QCOMPARE(popover->panel()->selectedItemId(), std::optional<QString>(u"new-000"_s));
    }
};

QTEST_MAIN(TestMenuBar)
#include "tst_menubar.moc"
