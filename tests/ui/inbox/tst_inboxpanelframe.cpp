// The panel's frame over real state: header, connection line, banner, counts, footer and
// toasts, the more menu, the header actions and the flows they start.
#include "PanelFixture.h"

#include "ui/controls/WrappingLabel.h"
#include "ui/inbox/InboxPanelRules.h"
#include "ui/theme/BadgePillView.h"
#include "ui/theme/BurrowlyMouseBadgeView.h"
#include "ui/theme/SegmentItemButton.h"
#include "ui/theme/SegmentedPillControl.h"
#include "ui/theme/SurfaceBox.h"

#include <QCheckBox>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScopeGuard>

using namespace Qt::StringLiterals;
using namespace panelfixture;
using Token = BurrowlyTheme::Token;

// Runs the inbox panel against real files: a test writes status and item JSON into a PanelHome,
// builds a Panel over it, then clicks widgets or changes the store and compares texts, colours and
// recorded calls. Files written before the Panel are picked up as it is built; later writes show
// only after store.refresh(). The footer label carries both the hint line and the toasts, so many
// checks read it. Toasts expire on panel.clock, which moves only when a test advances it, while
// restarts and test notifications take real time and are polled. The appearance is shared by the
// whole process, so tests that change it set it back to light.
Q_DECLARE_METATYPE(Token)
Q_DECLARE_METATYPE(MouseEyeExpression)

class TestInboxPanelFrame : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Tool tips are listed in their order on screen, left to right. The window row takes the four
    // of the popover and adds the close button at the right end, so five are expected there.
    void headerButtonRow_data() {
        QTest::addColumn<bool>("showCloseButton");
        QTest::addColumn<QStringList>("toolTips");
        const QStringList popover{InboxPanelRules::petButtonToolTip, u"刷新 Inbox"_s, u"更多操作"_s,
                                  u"拟稿设置"_s};
        QTest::newRow("popover") << false << popover;
        QTest::newRow("window") << true << popover + QStringList{u"关闭窗口 (Esc / Ctrl+Alt+P)"_s};
    }

    void headerButtonRow() {
        QFETCH(bool, showCloseButton);
        QFETCH(QStringList, toolTips);
        PanelHome home;
        Panel panel(showCloseButton);
        QCOMPARE(panel.view->size(), QSize(416, 590));
        QCOMPARE(panel.view->header()->height(), 50);
        QCOMPARE(panel.view->footer()->height(), 36);

        // findChildren() also returns hidden buttons, and in the order of the object tree rather
        // than on screen. Filtering by visibility and sorting by x gives the row as the user sees
        // it.
        QList<PillButton *> buttons;
        for (PillButton *button : panel.view->header()->findChildren<PillButton *>()) {
            if (button->isVisible())
                buttons << button;
        }
        std::sort(buttons.begin(), buttons.end(), [](auto *a, auto *b) { return a->x() < b->x(); });
        QStringList shown;
        for (PillButton *button : buttons)
            shown << button->toolTip();
        // This comparison has to come before the name checks. Once it holds, there are as many
        // buttons as tool tips, so first() finds a button and at(i) stays in range in both lists.
        QCOMPARE(shown, toolTips);
        // Icon-only buttons are named by their tool tip, the pet button by its title.
        QCOMPARE(buttons.first()->accessibleName(), u"桌宠"_s);
        // Starts at 1 because the pet button at index 0 takes its name from its title, which was
        // checked just above.
        for (qsizetype i = 1; i < buttons.size(); ++i)
            QCOMPARE(buttons.at(i)->accessibleName(), toolTips.at(i));
        // The accessor gives null in the popover form, so callers must know which form they built
        // before using it.
        QCOMPARE(panel.view->header()->closeButton() != nullptr, showCloseButton);
    }

    void closeButtonAsksTheHost() {
        PanelHome home;
        Panel panel(true);
        int requests = 0;
        connect(panel.view.get(), &InboxPopoverViewController::requestClose, panel.view.get(),
                [&] { ++requests; });
        click(panel.view->header()->closeButton());
        QCOMPARE(requests, 1);
    }

    // An empty object means that no status file is written at all, which is a different case from
    // a file that reports a stopped daemon.
    void connectionLine_data() {
        QTest::addColumn<QJsonObject>("statusFile");
        QTest::addColumn<Token>("dot");
        QTest::addColumn<QString>("text");
        // One connected space of two is enough for the success line: the disconnected second space
        // and its error text do not show up in it.
        const QJsonObject twoSpaces{{u"a"_s, storefixtures::space(u"云雀产品组"_s, true)},
                                    {u"b"_s, storefixtures::space(u"鹪鹩设计组"_s, false, u"断开"_s)}};
        const QJsonObject noneConnected{{u"a"_s, storefixtures::space(u"云雀产品组"_s, false)}};
        QTest::newRow("no status file") << QJsonObject() << Token::mutedForeground << u"等待守护进程状态"_s;
        QTest::newRow("connected") << status(true, twoSpaces) << Token::success << u"云雀产品组 · 已连接"_s;
        QTest::newRow("alive, reconnecting")
            << status(true, noneConnected) << Token::warning << u"云雀产品组 · 重连中"_s;
        // A daemon that is gone never counts as connected, whatever its file says.
        QTest::newRow("not running") << status(false, twoSpaces) << Token::destructive << u"后台服务未运行"_s;
    }

    void connectionLine() {
        QFETCH(QJsonObject, statusFile);
        QFETCH(Token, dot);
        QFETCH(QString, text);
        PanelHome home;
        // The file must exist before the Panel is built, since the test never refreshes the store
        // afterwards.
        if (!statusFile.isEmpty())
            QVERIFY(home.writeStatus(statusFile));
        Panel panel;
        QCOMPARE(panel.view->header()->statusLabel()->text(), text);
        QVERIFY(panel.view->header()->statusDot()->fillColor() == ThemeColor(dot));
    }

    // Rows with shown set to false carry filler colours and empty texts; banner() returns before
    // it would compare them.
    void banner_data() {
        QTest::addColumn<QJsonObject>("statusFile");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<Token>("fill");
        QTest::addColumn<Token>("textColor");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("button");
        const QJsonObject connected{{u"a"_s, storefixtures::space(u"云雀产品组"_s, true)}};
        // The first space has no error text and the second has one, so the expected "SSE 401"
        // proves that the banner looks past spaces without an error instead of reading just the
        // first.
        const QJsonObject lostWithError{{u"a"_s, storefixtures::space(u"云雀产品组"_s, false)},
                                        {u"b"_s, storefixtures::space(u"鹪鹩设计组"_s, false, u"SSE 401"_s)}};
        const QJsonObject lostQuietly{{u"a"_s, storefixtures::space(u"云雀产品组"_s, false)}};
        // Takes the status by value, so adding the denied flag does not touch the object that was
        // passed in.
        const auto denied = [](QJsonObject s) {
            s.insert(u"notifierAuthStatus"_s, u"denied"_s);
            return s;
        };
        const QString permission = u"系统通知权限未开启，点击跳转受限。"_s;
        QTest::newRow("no status file")
            << QJsonObject() << false << Token::warningBg << Token::warningText << QString() << QString();
        QTest::newRow("connected") << status(true, connected) << false << Token::warningBg
                                   << Token::warningText << QString() << QString();
        QTest::newRow("denied, connected") << denied(status(true, connected)) << true << Token::warningBg
                                           << Token::warningText << permission << u"打开设置"_s;
        // Both conditions hold here. The permission warning wins and the error text stays hidden,
        // although the same status without the denied flag gives the red banner in the next row.
        QTest::newRow("denied outranks disconnected")
            << denied(status(true, lostWithError)) << true << Token::warningBg << Token::warningText
            << permission << u"打开设置"_s;
        QTest::newRow("disconnected, first error")
            << status(true, lostWithError) << true << Token::destructiveBg << Token::destructive
            << u"SSE 401"_s << u"重启服务"_s;
        QTest::newRow("disconnected, no error")
            << status(true, lostQuietly) << true << Token::destructiveBg << Token::destructive
            << u"SSE 实时通道当前未连接"_s << u"重启服务"_s;
        // The file still lists a connected space, but the daemon is not running, so the banner
        // appears with its general text, there being no error to quote.
        QTest::newRow("daemon gone") << status(false, connected) << true << Token::destructiveBg
                                     << Token::destructive << u"SSE 实时通道当前未连接"_s << u"重启服务"_s;
    }

    void banner() {
        QFETCH(QJsonObject, statusFile);
        QFETCH(bool, shown);
        QFETCH(Token, fill);
        QFETCH(Token, textColor);
        QFETCH(QString, text);
        QFETCH(QString, button);
        PanelHome home;
        if (!statusFile.isEmpty())
            QVERIFY(home.writeStatus(statusFile));
        Panel panel;
        InboxBanner *banner = panel.view->banner();
        QCOMPARE(banner->isVisible(), shown);
        // A hidden banner has no defined text or colours to compare, so those rows end here.
        if (!shown)
            return;
        QVERIFY(banner->fillColor() == ThemeColor(fill));
        QVERIFY(banner->label()->textColor() == ThemeColor(textColor));
        QCOMPARE(banner->label()->text(), text);
        QCOMPARE(banner->actionButton()->titleText(), button);
        // The banner sits 12 in from either side of the panel.
        QCOMPARE(banner->mapTo(panel.view.get(), QPoint(0, 0)).x(), 12);
        // The panel is 416 wide; 12 on each side leaves 392.
        QCOMPARE(banner->width(), 416 - 24);
    }

    // The banner has a single button whose effect depends on the state shown: it restarts the
    // service when the connection is lost and opens the notification settings when permission is
    // denied. Both are tried on one panel, in that order.
    void bannerActions() {
        PanelHome home;
        QVERIFY(home.writeStatus(status(true, {{u"a"_s, storefixtures::space(u"云雀产品组"_s, false)}})));
        Panel panel;
        // Taken before the click, because a change in these bytes is the only sign the test has
        // that the restart went through.
        const QByteArray before = testsupport::readFile(home.tree.statusPath());
        click(panel.view->banner()->actionButton());
        QCOMPARE(panel.toastText(), u"正在重启后台服务…"_s);
        // The stand-in restarts (and rewrites the status file); success adds nothing.
        QTRY_VERIFY_WITH_TIMEOUT(testsupport::readFile(home.tree.statusPath()) != before, 20000);
        // Gives a late success toast time to appear before the text is compared again. The first
        // toast cannot expire meanwhile, however long the waiting takes, because panel.clock is
        // not advanced.
        QTest::qWait(300);
        QCOMPARE(panel.toastText(), u"正在重启后台服务…"_s);
        // The restart does not go through the workspace, so nothing may be recorded yet. This also
        // lets the comparison at the end expect exactly one call.
        QVERIFY(panel.workspace.calls.isEmpty());

        QJsonObject deniedStatus = status(true, {{u"a"_s, storefixtures::space(u"云雀产品组"_s, true)}});
        deniedStatus.insert(u"notifierAuthStatus"_s, u"denied"_s);
        QVERIFY(home.writeStatus(deniedStatus));
        // The panel is already built, so it learns of the rewritten file only through this
        // refresh. Without it the button would still be the restart button.
        panel.store.refresh();
        click(panel.view->banner()->actionButton());
        QCOMPARE(panel.workspace.calls, QStringList{u"notification-settings"_s});
    }

    void restartFailureIsAnErrorToast() {
        PanelHome home;
        // Points the command line tool at a file that does not exist, so the restart fails. It is
        // set before the click and stays in force until the test returns.
        ScopedEnv brokenCli("BURROWLY_CLI_PATH", home.tree.home.toUtf8() + "/no-such-cli.js");
        // A daemon that is not running brings up the banner with the restart button, which the
        // click below needs.
        QVERIFY(home.writeStatus(status(false, {})));
        Panel panel;
        click(panel.view->banner()->actionButton());
        QCOMPARE(panel.toastText(), u"正在重启后台服务…"_s);
        // The progress toast is in place from the click on and is not an error, so this polls
        // until the failure replaces it. With the clock standing still there is a toast to read at
        // every poll.
        QTRY_VERIFY_WITH_TIMEOUT(panel.view->toastMessage()->isError, 20000);
        // The wording of the failure is left open; it just must not be empty.
        QVERIFY(!panel.toastText().isEmpty());
        QVERIFY(panel.view->footer()->label()->textColor() == ThemeColor(Token::destructive));
    }

    // Replied and dismissed items count as closed, the other statuses used here as open. In the
    // mixed row one of five is dismissed, which gives 4 open of 5. A count of zero drops the
    // brackets from a filter title, while the footer still prints the 0.
    void countsInFilterAndFooter_data() {
        QTest::addColumn<QStringList>("statuses");
        QTest::addColumn<QString>("openTitle");
        QTest::addColumn<QString>("allTitle");
        QTest::addColumn<QString>("footer");
        QTest::newRow("nothing") << QStringList() << u"待处理"_s << u"全部"_s
                                 << u"Ctrl+Alt+P 唤出 · 待处理 0 / 共 0"_s;
        QTest::newRow("only closed") << QStringList{u"replied"_s, u"dismissed"_s, u"replied"_s} << u"待处理"_s
                                     << u"全部 (3)"_s << u"Ctrl+Alt+P 唤出 · 待处理 0 / 共 3"_s;
        QTest::newRow("mixed") << QStringList{u"new"_s, u"failed"_s, u"dispatched"_s, u"drafted"_s,
                                              u"dismissed"_s}
                               << u"待处理 (4)"_s << u"全部 (5)"_s << u"Ctrl+Alt+P 唤出 · 待处理 4 / 共 5"_s;
    }

    void countsInFilterAndFooter() {
        QFETCH(QStringList, statuses);
        QFETCH(QString, openTitle);
        QFETCH(QString, allTitle);
        QFETCH(QString, footer);
        PanelHome home;
        // The ids it-0, it-1 and so on keep the items apart, and i + 1 gives each one its own age.
        for (qsizetype i = 0; i < statuses.size(); ++i)
            QVERIFY(home.writeItem(item(u"it-%1"_s.arg(i), statuses.at(i), int(i + 1))));
        Panel panel;
        // The filter's first segment is the open items and the second is all items; the titles are
        // compared by these positions.
        const QList<SegmentItemButton *> segments = panel.list()->filterControl()->buttons();
        QCOMPARE(segments.at(0)->rawTitle(), openTitle);
        QCOMPARE(segments.at(1)->rawTitle(), allTitle);
        QCOMPARE(segments.at(1)->accessibleName(), allTitle);
        QCOMPARE(panel.footerText(), footer);
        QVERIFY(panel.view->footer()->label()->textColor() == ThemeColor(Token::mutedForeground));
    }

    // The footer says whether the key works in this session, and follows when that changes.
    void footerSaysWhetherTheHotKeyIsActive() {
        PanelHome home;
        QVERIFY(home.writeItem(item(u"it-0"_s, u"new"_s, 1)));
        Panel panel;
        QCOMPARE(panel.footerText(), u"Ctrl+Alt+P 唤出 · 待处理 1 / 共 1"_s);
        // The setter alone updates the footer, with no refresh in between. Only the wording about
        // the key changes; the counts stay as they were.
        panel.store.setHotKeyActive(false);
        QCOMPARE(panel.footerText(), u"Ctrl+Alt+P 未启用 · 待处理 1 / 共 1"_s);
        panel.store.setHotKeyActive(true);
        QCOMPARE(panel.footerText(), u"Ctrl+Alt+P 唤出 · 待处理 1 / 共 1"_s);
    }

    // The rows also fix which mood wins when several apply: a new item beats a drafted one, and a
    // running agent beats a new item. The sound waves belong to the alert mood alone, so the
    // working row expects none although a new item is present.
    void headerMascotFollowsMood_data() {
        QTest::addColumn<QStringList>("statuses");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<MouseEyeExpression>("eyes");
        QTest::addColumn<bool>("waves");
        QTest::newRow("alert") << QStringList{u"drafted"_s, u"new"_s} << true << MouseEyeExpression::normal
                               << true;
        QTest::newRow("drafted") << QStringList{u"drafted"_s, u"replied"_s} << true
                                 << MouseEyeExpression::happy << false;
        QTest::newRow("idle") << QStringList{u"replied"_s} << true << MouseEyeExpression::normal << false;
        QTest::newRow("offline") << QStringList() << false << MouseEyeExpression::sleepy << false;
        QTest::newRow("working") << QStringList{u"alive"_s, u"new"_s} << true << MouseEyeExpression::thinking
                                 << false;
    }

    void headerMascotFollowsMood() {
        QFETCH(QStringList, statuses);
        QFETCH(bool, connected);
        QFETCH(MouseEyeExpression, eyes);
        QFETCH(bool, waves);
        PanelHome home;
        QVERIFY(home.writeStatus(status(true, {{u"a"_s, storefixtures::space(u"云雀产品组"_s, connected)}})));
        for (qsizetype i = 0; i < statuses.size(); ++i) {
            // "alive" is not an item status but a marker of this table. It is turned into a
            // dispatched item with an agent that has a start time and a process id, which makes
            // the mascot show work in progress. Other values are written as the status itself.
            if (statuses.at(i) == u"alive"_s) {
                QJsonObject running = item(u"it-%1"_s.arg(i), u"dispatched"_s);
                running.insert(u"agent"_s,
                               QJsonObject{{u"startedAt"_s, minutesAgo(1)}, {u"pid"_s, ownPid()}});
                QVERIFY(home.writeItem(running));
            } else {
                QVERIFY(home.writeItem(item(u"it-%1"_s.arg(i), statuses.at(i))));
            }
        }
        Panel panel;
        const MouseDrawState state = panel.view->header()->iconView()->drawState();
        QCOMPARE(state.eyeExpression, eyes);
        QCOMPARE(state.showSoundWaves, waves);
        QCOMPARE(state.waveAlpha, waves ? 0.95 : 0.0);
        // The bell is drawn at the same angle in every row; the mood shows in the eyes and the
        // waves only.
        QVERIFY(state.showBell);
        QCOMPARE(state.bellAngle, -0.35);
    }

    void toastsReplaceEachOtherAndKeepTheirFullTime() {
        PanelHome home;
        Panel panel;
        // Read before the first toast, because toasts take over the same label and the hint must
        // come back unchanged afterwards.
        const QString hint = panel.footerText();
        click(panel.view->header()->refreshButton());
        QCOMPARE(panel.footerText(), u"已刷新"_s);
        QVERIFY(panel.view->footer()->label()->textColor() == ThemeColor(Token::primaryTintedText));
        // At 2000 ms the refresh toast has 1000 ms left. The error toast starts here and should
        // end at 7000 ms; a timer left over from the first toast would clear it at 3000 ms.
        panel.clock.advance(2000);
        panel.view->showToast(u"出错了"_s, true);
        QCOMPARE(panel.footerText(), u"出错了"_s);
        QVERIFY(panel.view->footer()->label()->textColor() == ThemeColor(Token::destructive));
        // The first toast's timer would have fired at 3 s; the error stays its own 5 s.
        panel.clock.advance(4999);
        QCOMPARE(panel.footerText(), u"出错了"_s);
        panel.clock.advance(1);
        QCOMPARE(panel.footerText(), hint);
        // The stored message has to be gone as well, not just its text in the label.
        QVERIFY(!panel.view->toastMessage());

        // An ordinary toast lasts 3000 ms, so it is still there at 2999 and gone one step later.
        panel.view->showToast(u"好"_s);
        panel.clock.advance(2999);
        QCOMPARE(panel.footerText(), u"好"_s);
        panel.clock.advance(1);
        QCOMPARE(panel.footerText(), hint);
    }

    // One click changes the stored preference, the highlight, the title, the accessible name and
    // the toast together. The second click shows that the way back restores the title. The toast
    // texts are longer than those of the same switch in the more menu.
    void petButtonFlipsThePreference() {
        PanelHome home;
        Panel panel;
        PillButton *pet = panel.view->header()->petToggleButton();
        QVERIFY(!pet->isActiveHighlight());
        click(pet);
        QVERIFY(panel.store.showDesktopPet());
        QVERIFY(pet->isActiveHighlight());
        QCOMPARE(pet->titleText(), u"桌宠开"_s);
        QCOMPARE(pet->accessibleName(), u"桌宠开"_s);
        QCOMPARE(panel.toastText(), u"桌宠已显示，拖动可调整位置"_s);
        click(pet);
        QVERIFY(!panel.store.showDesktopPet());
        QCOMPARE(pet->titleText(), u"桌宠"_s);
        QCOMPARE(panel.toastText(), u"已隐藏桌宠（仅菜单栏模式）"_s);
    }

    void dockCheckBox() {
        PanelHome home;
        Panel panel;
        QCheckBox *dock = panel.view->footer()->dockToggleButton();
        QCOMPARE(dock->text(), u"显示 Dock 图标"_s);
        QCOMPARE(dock->toolTip(), InboxPanelRules::dockToolTip);
        // The preference starts off, so the first click shows the Dock icon and the second hides
        // it again.
        click(dock);
        QVERIFY(panel.store.showDockIcon());
        QCOMPARE(panel.toastText(), u"已在 Dock 显示图标"_s);
        click(dock);
        QVERIFY(!panel.store.showDockIcon());
        QCOMPARE(panel.toastText(), u"已隐藏 Dock 图标"_s);
        // A change made elsewhere only moves the box.
        panel.clock.advance(3000);
        panel.store.setShowDockIcon(true);
        QVERIFY(dock->isChecked());
        QVERIFY(!panel.view->toastMessage());
    }

    void moreMenu_data() {
        QTest::addColumn<bool>("petShown");
        QTest::addColumn<bool>("dockShown");
        QTest::addColumn<QStringList>("titles");
        // Empty strings stand for separators. With the two switches in front, the positions are 0
        // pet, 1 Dock, 2 separator, 3 web page, 4 test notification, 5 notification settings, 6
        // log, 7 separator, 8 restart. The test triggers entries by these numbers, so a new entry
        // shifts them.
        const QStringList rest{
            QString(), u"打开 Burrowly 网页"_s, u"发送测试通知"_s, u"系统通知设置…"_s, u"查看运行日志"_s,
            QString(), u"重启后台监听服务"_s};
        QTest::newRow("both hidden") << false << false
                                     << QStringList{u"显示桌宠"_s, u"在 Dock 显示图标"_s} + rest;
        QTest::newRow("both shown") << true << true
                                    << QStringList{u"隐藏桌宠（仅菜单栏）"_s, u"隐藏 Dock 图标"_s} + rest;
    }

    void moreMenu() {
        QFETCH(bool, petShown);
        QFETCH(bool, dockShown);
        QFETCH(QStringList, titles);
        PanelHome home;
        Panel panel;
        // Set before the click, since the titles are fixed when the menu is built: each switch
        // names what it would do, not the present state.
        panel.store.setShowDesktopPet(petShown);
        panel.store.setShowDockIcon(dockShown);
        PillButton *more = panel.view->header()->moreButton();
        click(more);
        QMenu *menu = panel.view->moreMenu();
        QVERIFY(menu);
        QTRY_VERIFY(menu->isVisible());
        QStringList shown;
        for (QAction *action : menu->actions()) {
            QVERIFY(action->shortcut().isEmpty());
            // Separators are mapped to empty strings so that their places are compared along with
            // the titles.
            shown << (action->isSeparator() ? QString() : action->text());
        }
        QCOMPARE(shown, titles);
        // The menu is a window of its own, so its position is in screen coordinates: 4 below the
        // button, with left edges aligned.
        QCOMPARE(menu->pos(), more->mapToGlobal(QPoint(0, more->height() + 4)));

        // trigger() runs an action without a mouse click and does not close the menu. That is why
        // both switches can be used on the same menu and why it is closed by hand afterwards.
        menu->actions().at(0)->trigger();
        QCOMPARE(panel.store.showDesktopPet(), !petShown);
        QCOMPARE(panel.toastText(), petShown ? u"已隐藏桌宠"_s : u"桌宠已显示"_s);
        menu->actions().at(1)->trigger();
        QCOMPARE(panel.store.showDockIcon(), !dockShown);
        QCOMPARE(panel.toastText(), dockShown ? u"已隐藏 Dock 图标"_s : u"已在 Dock 显示图标"_s);
        menu->close();

        // Built anew on every click, from the state of that moment.
        click(more);
        // The old pointer serves only to tell the new menu from the first one. The pet switch was
        // flipped above, so a menu that opened with the show title must now offer to hide the pet.
        QTRY_VERIFY(panel.view->moreMenu() && panel.view->moreMenu() != menu);
        // The log folder is created before the log action runs, so that there is a folder for it
        // to open.
        QVERIFY(QDir().mkpath(home.tree.logDir()));
        QCOMPARE(panel.view->moreMenu()->actions().at(0)->text(),
                 petShown ? u"显示桌宠"_s : u"隐藏桌宠（仅菜单栏）"_s);
        panel.view->moreMenu()->actions().at(3)->trigger();
        panel.view->moreMenu()->actions().at(5)->trigger();
        panel.view->moreMenu()->actions().at(6)->trigger();
        // Exactly three calls, in the order of the triggers. The pet and Dock switches used
        // earlier must have left none.
        QCOMPARE(panel.workspace.calls.size(), 3);
        // Only the start of the address is compared, so whatever follows it does not matter here.
        QVERIFY(panel.workspace.calls.at(0).startsWith(u"url https://app.burrowly.example"_s));
        QCOMPARE(panel.workspace.calls.at(1), u"notification-settings"_s);
        QCOMPARE(panel.workspace.calls.at(2), u"dir "_s + home.tree.logDir());
        panel.view->moreMenu()->close();
    }

    // In the dark appearance the menu is dark too: its background and text come from the
    // tokens, not from the desktop's light palette.
    void moreMenuFollowsTheAppearance_data() {
        QTest::addColumn<int>("appearance");
        QTest::newRow("light") << int(Appearance::light);
        QTest::newRow("dark") << int(Appearance::dark);
    }

    void moreMenuFollowsTheAppearance() {
        QFETCH(int, appearance);
        PanelHome home;
        BurrowlyTheme::setAppearance(Appearance(appearance));
        // A failed check returns from the test at once. The guard still runs then, so the dark
        // appearance does not leak into the tests that follow.
        const auto backToLight = qScopeGuard([] { BurrowlyTheme::setAppearance(Appearance::light); });
        Panel panel;
        click(panel.view->header()->moreButton());
        QMenu *menu = panel.view->moreMenu();
        QVERIFY(menu);
        QTRY_VERIFY(menu->isVisible());
        const QColor background = BurrowlyTheme::color(Token::background, Appearance(appearance));
        QCOMPARE(menu->palette().color(QPalette::Window), background);
        QCOMPARE(menu->palette().color(QPalette::WindowText),
                 BurrowlyTheme::color(Token::foreground, Appearance(appearance)));
        // The palette alone does not prove what is painted, since a style may draw a menu in other
        // colours. Reading a pixel of the grabbed menu checks the result itself.
        const QImage image = menu->grab().toImage();
        const QRect item = menu->actionGeometry(menu->actions().at(0));
        // Four pixels in from the right end of the first entry at half its height, a spot meant to
        // lie beside the text on plain background.
        const QColor beside = image.pixelColor(item.right() - 4, item.center().y());
        // Lightness runs from 0 to 255. A difference under 40 leaves room for shading by the style
        // but still tells a light menu from a dark one.
        QVERIFY2(qAbs(beside.lightness() - background.lightness()) < 40,
                 qPrintable(beside.name() + u" on a "_s + background.name() + u" menu"_s));
        menu->close();
    }

    void testNotificationFromTheEmptyList() {
        PanelHome home;
        Panel panel;
        PillButton *button = panel.list()->emptyState()->testNotificationButton();
        click(button);
        QCOMPARE(panel.toastText(), u"正在发送测试通知…"_s);
        // The message is sent in the background, so the success text is polled. It replaces the
        // progress toast, which does not expire by itself while the clock stands still.
        QTRY_COMPARE_WITH_TIMEOUT(panel.toastText(), u"测试通知已发送"_s, 20000);
        // The stand-in filed a test item; the next refresh lists it.
        panel.store.refresh();
        QCOMPARE(panel.list()->model()->rowCount(), 1);
        QCOMPARE(panel.list()->model()->row(0).item.conversationTitle, u"测试通知"_s);
    }

    // Showing refreshes the store and brings the panel up to date once, the open detail
    // rebuilt once; everyone else watching the store still hears of the refresh.
    void showingSyncsOnce_data() {
        QTest::addColumn<bool>("detail");
        QTest::addColumn<bool>("openedWhileHidden");
        QTest::newRow("list") << false << false;
        QTest::newRow("detail") << true << false;
        // As the window and the popover do for a notification's item.
        QTest::newRow("item opened, then shown") << true << true;
    }

    void showingSyncsOnce() {
        QFETCH(bool, detail);
        QFETCH(bool, openedWhileHidden);
        PanelHome home;
        QVERIFY(home.writeItem(item(u"a-1"_s)));
        Panel panel;
        // In the plain detail row the item is opened while the panel is visible, so this work is
        // done before counting starts.
        if (detail && !openedWhileHidden)
            panel.view->openItem(u"a-1"_s);
        panel.view->hide();
        // Created after hiding, so the syncs and rebuilds of construction and of the earlier
        // opening are not counted. The notice counter is likewise connected only from here on.
        const SyncCounter counter(panel);
        int notices = 0;
        QObject::connect(&panel.store, &InboxStoreBridge::changed, &counter, [&] { ++notices; });
        // Opening an item in a hidden panel and then showing it must still add up to one sync and
        // one rebuild, not one for each step.
        if (openedWhileHidden)
            panel.view->openItem(u"a-1"_s);
        panel.view->show();
        QCOMPARE(notices, 1);
        QCOMPARE(counter.syncs, 1);
        QCOMPARE(counter.rebuilds, detail ? 1 : 0);
        QCOMPARE(panel.isShowingDetail(), detail);
        // Runs whatever was queued while showing, so that a second sync put off to the event loop
        // would be noticed.
        QCoreApplication::processEvents();
        QCOMPARE(counter.syncs, 1);
    }

    void selectedItemThatVanishesReturnsToTheList() {
        PanelHome home;
        QVERIFY(home.writeItem(item(u"a-1"_s)));
        QVERIFY(home.writeItem(item(u"a-2"_s)));
        Panel panel;
        panel.view->openItem(u"a-2"_s);
        QVERIFY(panel.isShowingDetail());
        QVERIFY(home.removeItem(u"a-2"_s));
        panel.store.refresh();
        QVERIFY(!panel.isShowingDetail());
        QVERIFY(!panel.view->selectedItemId());
        // The return to the list is silent: the selection is cleared, but the user gets no message
        // about the item.
        QVERIFY(!panel.view->toastMessage());
        QCOMPARE(panel.list()->model()->rowCount(), 1);
    }

    // Working with the mouse, going back from a detail puts the focus on the list without
    // a ring; the first key shows it.
    void noFocusRingAfterMouseUse() {
        PanelHome home;
        QVERIFY(home.writeItem(item(u"a-1"_s)));
        // A second card gives the Down key at the end somewhere to go.
        QVERIFY(home.writeItem(item(u"a-2"_s, u"new"_s, 10)));
        Panel panel;
        panel.view->activateWindow();
        // A widget has keyboard focus only inside an active window, and activation takes a moment,
        // so the focus checks below depend on this wait.
        QTRY_VERIFY(panel.view->isActiveWindow());
        InboxCardListView *view = panel.list()->listView();
        // Looks for the ring in the painted pixels, as the flag alone would not show that it is
        // drawn. The sample lies 2 pixels left of the current card. The differences in red, green
        // and blue to the primary colour are added up and must stay below 60; being off by 20 in
        // each channel gives 60 and no longer counts. The current card is looked up on each call,
        // so the check follows the selection.
        const auto ringShown = [view] {
            const QImage image = view->viewport()->grab().toImage();
            const QRect card = view->cardVisualRect(view->currentIndex().row());
            const QColor c = image.pixelColor(card.left() - 2, card.center().y());
            const QColor ring = BurrowlyTheme::primary();
            return qAbs(c.red() - ring.red()) + qAbs(c.green() - ring.green()) +
                       qAbs(c.blue() - ring.blue()) <
                   60;
        };
        // Scroll areas take mouse events on their viewport, so the click goes there, with the
        // card's rectangle in the same coordinates.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->cardVisualRect(0).center());
        QVERIFY(panel.isShowingDetail());
        QPlainTextEdit *reply = panel.detail()->activeReplyTextView();
        // Moves the focus into the reply field by mouse, so that going back has to hand it over
        // from a widget that is about to be hidden.
        QTest::mouseClick(reply->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
        QTRY_VERIFY(reply->hasFocus());
        click(panel.detail()->backButton());
        QVERIFY(!panel.isShowingDetail());
        // The list must have the focus even though nothing shows it; otherwise the Down key would
        // go elsewhere for a real user.
        QVERIFY(view->hasFocus());
        QVERIFY(!view->showsFocusRing());
        QVERIFY(!ringShown());
        QTest::keyClick(view, Qt::Key_Down);
        QVERIFY(view->showsFocusRing());
        QVERIFY(ringShown());
    }

    // When the item on show disappears, focus in its detail goes to the list (never to the
    // pet button, which Enter would toggle), with a ring only if the keyboard was in use.
    void focusInAVanishingDetailGoesToTheList_data() {
        QTest::addColumn<bool>("keyboard");
        QTest::newRow("mouse") << false;
        QTest::newRow("keyboard") << true;
    }

    void focusInAVanishingDetailGoesToTheList() {
        QFETCH(bool, keyboard);
        PanelHome home;
        QVERIFY(home.writeItem(item(u"a-1"_s)));
        QVERIFY(home.writeItem(item(u"a-2"_s, u"new"_s, 10)));
        Panel panel;
        panel.view->activateWindow();
        QTRY_VERIFY(panel.view->isActiveWindow());
        panel.view->openItem(u"a-1"_s);
        QPlainTextEdit *reply = panel.detail()->activeReplyTextView();
        QTest::mouseClick(reply->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
        QTRY_VERIFY(reply->hasFocus());
        // Typing makes the keyboard the last input used before the item vanishes. The text entered
        // in the reply does not keep the detail open either.
        if (keyboard)
            typeText(reply, u"好"_s);
        QVERIFY(home.removeItem(u"a-1"_s));
        panel.store.refresh();
        QVERIFY(!panel.isShowingDetail());
        InboxCardListView *view = panel.list()->listView();
        // Asks the application rather than the view. When a focused widget is hidden, Qt by itself
        // passes the focus on along the tab order, so the panel has to place it deliberately.
        QCOMPARE(QApplication::focusWidget(), view);
        QVERIFY(!panel.view->header()->petToggleButton()->hasFocus());
        QCOMPARE(view->showsFocusRing(), keyboard);
    }

    void selectionIsByExactId() {
        PanelHome home;
        // demo-10 is newer, so it comes first and also begins with "demo-1".
        QJsonObject older = item(u"demo-1"_s, u"new"_s, 30);
        older.insert(u"conversationTitle"_s, u"旧的"_s);
        QJsonObject newer = item(u"demo-10"_s, u"new"_s, 1);
        newer.insert(u"conversationTitle"_s, u"新的"_s);
        QVERIFY(home.writeItem(older));
        QVERIFY(home.writeItem(newer));
        Panel panel;
        // Secures the premise: a search by prefix from the top would meet demo-10 first and
        // wrongly take it for demo-1.
        QCOMPARE(panel.list()->model()->row(0).item.id, u"demo-10"_s);
        panel.view->openItem(u"demo-1"_s);
        QCOMPARE(panel.detail()->titleLabel()->text(), u"旧的"_s);
        // A refresh looks the open item up again, so the exact match has to hold there as well.
        panel.store.refresh();
        QCOMPARE(panel.detail()->titleLabel()->text(), u"旧的"_s);
        // A prefix still finds an item, as a notification's short id would.
        panel.view->openItem(u"demo-"_s);
        QCOMPARE(panel.view->selectedItemId().value_or(QString()), u"demo-10"_s);
    }

    void followsAnAppearanceSwitch() {
        PanelHome home;
        QVERIFY(home.writeItem(item(u"a-1"_s)));
        BurrowlyTheme::setAppearance(Appearance::light);
        Panel panel;
        panel.view->openItem(u"a-1"_s);
        BadgePillView *badge = panel.detail()->statusBadge();
        // Resolving for dark while light is active still gives the light colour: the badge holds a
        // fixed colour chosen for the current appearance, not one that adapts. The switch
        // therefore has to assign it a new one, which the mirrored check below confirms.
        QCOMPARE(badge->bgColor().resolve(Appearance::dark),
                 BurrowlyTheme::statusColors(InboxStatus::newItem, Appearance::light).bg);
        // Found by object name, and only after the item is opened. The label and the badge are
        // used again after the switch, so the detail must be recoloured in place and not rebuilt.
        auto *body = panel.detail()->document()->findChild<WrappingLabel *>(u"messageBody"_s);
        QVERIFY(body);
        BurrowlyTheme::setAppearance(Appearance::dark);
        QCOMPARE(badge->bgColor().resolve(Appearance::light),
                 BurrowlyTheme::statusColors(InboxStatus::newItem, Appearance::dark).bg);
        QCOMPARE(body->palette().color(QPalette::WindowText),
                 BurrowlyTheme::color(Token::foreground, Appearance::dark));
        const QImage dark = panel.view->grab().toImage();
        // A point 4 from the left edge and about halfway down lies in the margin of the panel,
        // where plain background is expected.
        QCOMPARE(dark.pixelColor(4, 300), BurrowlyTheme::color(Token::background, Appearance::dark));
        // Checks the way back and leaves the light appearance in place for whatever runs next.
        BurrowlyTheme::setAppearance(Appearance::light);
        QCOMPARE(body->palette().color(QPalette::WindowText),
                 BurrowlyTheme::color(Token::foreground, Appearance::light));
    }
};

// Supplies main() with an application object and runs the slots. The class is declared in a source
// file, so its generated meta-object code has to be included below it.
QTEST_MAIN(TestInboxPanelFrame)
#include "tst_inboxpanelframe.moc"
