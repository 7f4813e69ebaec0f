// What a screen reader finds of the interface: the panels run in this process on a
// private desktop (session bus, Xvfb, openbox) with the accessibility bus up and the
// screen-reader flag on, and a libatspi listener (tests/support/atspi_probe.py) reads the
// tree and the events from outside, as Orca does.
#include "AccessibilityProbe.h"
#include "DesktopStack.h"
#include "PanelFixture.h"
#include "TestSupport.h"

#include "app/shell/CompanionShell.h"
#include "store/InboxStoreBridge.h"
#include "ui/controls/WrappingLabel.h"
#include "ui/inbox/InboxReplyComposerCard.h"
#include "ui/inbox/InboxWindowController.h"
#include "ui/settings/DraftSettingsWindowController.h"
#include "ui/settings/SettingsModePicker.h"
#include "ui/theme/PillButton.h"
#include "ui/theme/SegmentItemButton.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace panelfixture;

namespace {

const char *const insideDesktopVariable = "BURROWLY_ACCESSIBLE_DESKTOP";
const QString customTitle = u"自定义 API"_s;
const QString typedKey = u"sk-live-K3y"_s;

QProcessEnvironment ownEnvironment() {
    return QProcessEnvironment::systemEnvironment();
}

bool activate(QWidget &w) {
    w.activateWindow();
    return QTest::qWaitForWindowActive(&w);
}

// Text that arrives with an event, or describes its source.
QString eventTexts(const QJsonObject &event) {
    const QJsonObject source = event.value(u"source"_s).toObject();
    return QStringList{event.value(u"data"_s).toVariant().toString(), source.value(u"name"_s).toString(),
                       source.value(u"description"_s).toString(), source.value(u"text"_s).toString()}
        .join(u'\n');
}

bool isFocusEvent(const QJsonObject &event) {
    return event.value(u"event"_s).toString() == u"object:state-changed:focused"_s &&
           event.value(u"detail1"_s).toInt() == 1;
}

QString sourceName(const QJsonObject &event) {
    return event.value(u"source"_s).toObject().value(u"name"_s).toString();
}

bool isFocusOn(const QJsonObject &event, const QString &name) {
    return event.value(u"event"_s).toString() == u"object:state-changed:focused"_s &&
           event.value(u"detail1"_s).toInt() == 1 &&
           event.value(u"source"_s).toObject().value(u"name"_s).toString() == name;
}

// With a screen reader listening, Qt's bridge hands every key press to the registry's
// device event controller first (a screen reader may take it) and delivers it only when
// the answer comes back, as a posted event. These send a key as the user's keyboard
// does and wait for that delivery.
class KeyDelivery : public QObject {
public:
    KeyDelivery() { qApp->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::KeyRelease && !event->spontaneous())
            ++delivered;
        return false;
    }
    int delivered = 0;
};

KeyDelivery &keyDelivery() {
    static KeyDelivery *delivery = new KeyDelivery;
    return *delivery;
}

bool waitDelivered(int before) {
    return AtspiProbe::waitUntil([before] { return keyDelivery().delivered > before; }, 10000);
}

void press(QWidget *widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const QPointer<QWidget> target(widget);
    const int before = keyDelivery().delivered;
    QTest::keyClick(widget, key, modifiers);
    // A key whose press takes its widget away has no release to deliver.
    QVERIFY2(AtspiProbe::waitUntil(
                 [&] { return keyDelivery().delivered > before || !target || !target->isVisible(); }),
             "the key never came back from the accessibility bus");
}

void type(QWidget *widget, const QString &text) {
    for (const QChar ch : text) {
        const int before = keyDelivery().delivered;
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        QVERIFY2(waitDelivered(before), "the key never came back from the accessibility bus");
    }
}

QString describe(const QJsonObject &object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

class TestAccessibility : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    std::unique_ptr<AtspiProbe> m_probe;
    int m_marker = 0;

    QString settingsPath() const {
        return m_home.filePath(u".config/burrowly-channel/agent-settings.json"_s);
    }

    // The focused object as the screen reader reads it, once it is named as expected.
    QJsonObject waitForFocusNamed(const QString &name) {
        QJsonObject focused;
        (void)AtspiProbe::waitUntil(
            [&] {
                focused = m_probe->focused(ownPid());
                return focused.value(u"name"_s).toString() == name;
            },
            10000);
        return focused;
    }

    // The object a screen reader last heard take the focus, once the events up to now
    // have arrived: every key is delivered after the registry saw it, so a focus change
    // it caused has been sent by the time the key is delivered.
    QJsonObject lastFocus() {
        // A marker: the name change of a scratch label goes out after everything before.
        static QLabel *marker = [] {
            auto *label = new QLabel;
            label->setAccessibleName(u"marker"_s);
            return label;
        }();
        const QString token = u"marker-"_s + QString::number(++m_marker);
        marker->setAccessibleName(token);
        (void)m_probe->waitForEvent(
            [&](const QJsonObject &e) { return e.value(u"data"_s).toString() == token; });
        QJsonObject focus;
        for (const QJsonObject &e : m_probe->events())
            if (isFocusEvent(e))
                focus = e.value(u"source"_s).toObject();
        return focus;
    }

    // Focus stays in the item's column, on something a screen reader can name.
    void expectFocusInDetail(Panel &panel) {
        QWidget *focused = QApplication::focusWidget();
        QVERIFY2(focused && panel.detail()->isAncestorOf(focused),
                 qPrintable(u"focus is on "_s + (focused ? focused->objectName() : u"nothing"_s)));
        // What the reader finds focused when it looks, once the column has settled.
        QJsonObject seen;
        QString expected;
        AtspiProbe::waitUntil(
            [&] {
                seen = m_probe->focused(ownPid());
                QWidget *now = QApplication::focusWidget();
                expected =
                    now ? QAccessible::queryAccessibleInterface(now)->text(QAccessible::Name) : QString();
                return !expected.isEmpty() && seen.value(u"name"_s).toString() == expected;
            },
            5000);
        focused = QApplication::focusWidget();
        QVERIFY2(focused && panel.detail()->isAncestorOf(focused),
                 qPrintable(u"focus is on "_s + (focused ? focused->objectName() : u"nothing"_s)));
        QVERIFY2(!expected.isEmpty(), qPrintable(focused->objectName()));
        QCOMPARE(seen.value(u"name"_s).toString(), expected);
    }

    // Focus lands on a named object and on the one expected; never on the footer.
    void expectFocus(QWidget *expected, const QString &name) {
        QVERIFY2(AtspiProbe::waitUntil([&] { return QApplication::focusWidget() == expected; }),
                 qPrintable(u"focus is on "_s + (QApplication::focusWidget()
                                                     ? QApplication::focusWidget()->objectName()
                                                     : u"nothing"_s)));
        const QJsonObject heard = lastFocus();
        QVERIFY2(heard.value(u"name"_s).toString().startsWith(name), qPrintable(describe(heard)));
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_home.isValid());
        qputenv("HOME", m_home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", m_home.filePath(u"xdg"_s).toUtf8());
        qunsetenv("BURROWLY_CONFIG_PATH");
        qputenv("BURROWLY_CLI_PATH",
                (testsupport::sourceDir() + u"/tools/demo-daemon/dist/src/cli.js"_s).toUtf8());
        m_probe = std::make_unique<AtspiProbe>();
        QVERIFY(m_probe->start(ownEnvironment()));
        // The application joins the bus once something first asks for accessibility, as
        // showing a window does.
        QAccessible::isActive();
        QVERIFY(AtspiProbe::waitUntil(
            [this] {
                for (const QJsonValue &app : m_probe->applications())
                    if (app.toObject().value(u"pid"_s).toInteger() == ownPid())
                        return true;
                return false;
            },
            10000));
    }

    void cleanupTestCase() { m_probe.reset(); }

    void init() {
        m_probe->clearEvents();
        QFile::remove(settingsPath());
    }

    // Space on 显示 Dock 图标 re-creates the window for the taskbar; the window is active
    // again once shown, the focus stays on the check box, and Tab goes on from there.
    void dockToggleKeepsTheFocus() {
        PanelHome home;
        QVERIFY(home.seed());
        RecordingWorkspace workspace;
        InboxStoreBridge store(&workspace);
        InboxWindowController window(&store, nullptr);
        window.show(std::nullopt);
        QWidget *panel = window.viewController();
        QVERIFY(QTest::qWaitForWindowActive(panel->window()));
        QCheckBox *dock = window.viewController()->footer()->dockToggleButton();
        // On, then off again: the window becomes a taskbar window and then a tool window.
        for (const bool on : {true, false}) {
            dock->setFocus(Qt::TabFocusReason);
            press(dock, Qt::Key_Space);
            QCOMPARE(store.showDockIcon(), on);
            // What the shell does when the preference changes.
            window.setTaskbarPresence(on);
            QTest::qWait(CompanionShell::reshowAfterPolicyChangeMs);
            window.show(std::nullopt);
            // The window manager focuses the re-created window; the widgets know it too.
            QVERIFY(AtspiProbe::waitUntil([&] { return panel->window()->isActiveWindow(); }, 5000));
            expectFocus(dock, u"显示 Dock 图标"_s);
            press(dock, Qt::Key_Tab, Qt::ShiftModifier);
            QVERIFY(QApplication::focusWidget() != dock);
            QVERIFY(panel->isAncestorOf(QApplication::focusWidget()));
            QVERIFY(!lastFocus().value(u"name"_s).toString().isEmpty());
        }
        window.hide();
    }

    // Every key typed into the API key field and the whole key cleared on save reach the
    // bus only as mask characters, while the base URL next to it is reported as typed.
    void apiKeyNeverReachesTheBus() {
        InboxStoreBridge store;
        DraftSettingsWindowController w(&store);
        w.present();
        QVERIFY(activate(w));
        QVERIFY(AtspiProbe::waitUntil([&] { return !w.isLoading(); }, 30000));
        QVERIFY2(w.errorLabel()->text().isEmpty(), qPrintable(w.errorLabel()->text()));
        QVERIFY(w.modePicker()->isEnabled());
        press(w.modePicker(), Qt::Key_Down);
        QCOMPARE(w.modePicker()->currentText(), customTitle);
        QVERIFY(!w.gatewayFields()->isHidden());

        w.baseUrlField()->setFocus();
        type(w.baseUrlField(), u"https://llm.example"_s);
        w.apiKeyField()->setFocus();
        QVERIFY(!m_probe->waitForEvent([](const QJsonObject &e) { return isFocusOn(e, u"API Key"_s); })
                     .isEmpty());
        type(w.apiKeyField(), typedKey);
        QCOMPARE(w.apiKeyField()->text(), typedKey);

        // The listener does hear the fields: the URL's last character, and one mask
        // character for each key character.
        QVERIFY(!m_probe
                     ->waitForEvent([](const QJsonObject &e) {
                         return e.value(u"event"_s).toString() == u"object:text-changed:insert"_s &&
                                e.value(u"data"_s).toString() == u"e"_s;
                     })
                     .isEmpty());
        const auto keyInserts = [this] {
            QList<QJsonObject> inserts;
            for (const QJsonObject &e : m_probe->events())
                if (e.value(u"event"_s).toString() == u"object:text-changed:insert"_s &&
                    e.value(u"source"_s).toObject().value(u"name"_s).toString() == u"API Key"_s)
                    inserts << e;
            return inserts;
        };
        QVERIFY(AtspiProbe::waitUntil([&] { return keyInserts().size() == typedKey.size(); }, 10000));
        for (const QJsonObject &e : keyInserts()) {
            const QString data = e.value(u"data"_s).toString();
            QCOMPARE(data.size(), 1);
            QVERIFY2(!typedKey.contains(data), qPrintable(describe(e)));
        }

        // What a screen reader finds when it looks at the field itself.
        const QJsonObject focused = m_probe->focused(ownPid());
        QCOMPARE(focused.value(u"name"_s).toString(), u"API Key"_s);
        QCOMPARE(focused.value(u"role"_s).toString(), u"password text"_s);
        for (const QJsonObject &node : AtspiProbe::flatten(m_probe->tree(ownPid())))
            QVERIFY2(!describe(node).contains(u"K3y"_s), qPrintable(describe(node)));

        press(w.apiKeyField(), Qt::Key_Return);
        QVERIFY(AtspiProbe::waitUntil([&] { return !w.isSaving() && !w.isVisible(); }, 30000));
        QVERIFY(w.apiKeyField()->text().isEmpty());
        // The clearing after the save is reported, masked.
        QVERIFY(!m_probe
                     ->waitForEvent([](const QJsonObject &e) {
                         return e.value(u"event"_s).toString() == u"object:text-changed:delete"_s &&
                                e.value(u"source"_s).toObject().value(u"name"_s).toString() == u"API Key"_s &&
                                e.value(u"detail2"_s).toInt() == typedKey.size();
                     })
                     .isEmpty());
        for (const QJsonObject &e : m_probe->events()) {
            const QString texts = eventTexts(e);
            QVERIFY2(!texts.contains(u"K3y"_s) && !texts.contains(u"sk-"_s), qPrintable(describe(e)));
        }
    }

    // Every rebuild of the item's column keeps the focus on the control acted on or moves
    // it to the next thing to do, never to the footer.
    void rebuildsKeepTheFocus() {
        PanelHome home;
        QVERIFY(home.seed());
        Panel panel;
        QVERIFY(activate(*panel.view));
        panel.view->openItem(u"demo-003"_s);
        InboxReplyComposerCard *composer = panel.detail()->composerCard();
        QVERIFY(composer->sendButton()->isEnabled());

        // 发送回复 opens the question; its answer takes the focus and carries the question.
        composer->sendButton()->setFocus(Qt::TabFocusReason);
        press(composer->sendButton(), Qt::Key_Space);
        composer = panel.detail()->composerCard();
        QVERIFY(composer->confirmBar()->isVisible());
        expectFocus(composer->confirmButton(), composer->confirmButton()->accessibleName());
        QVERIFY(lastFocus()
                    .value(u"description"_s)
                    .toString()
                    .startsWith(u"确认以你的身份发送到「接口变更通知」"_s));

        // Escape in the bar, and 取消, go back to 发送回复.
        press(composer->confirmButton(), Qt::Key_Escape);
        composer = panel.detail()->composerCard();
        QVERIFY(!composer->confirmBar()->isVisible());
        expectFocus(composer->sendButton(), composer->sendButton()->accessibleName());
        press(composer->sendButton(), Qt::Key_Space);
        composer = panel.detail()->composerCard();
        composer->cancelButton()->setFocus(Qt::TabFocusReason);
        press(composer->cancelButton(), Qt::Key_Space);
        composer = panel.detail()->composerCard();
        expectFocus(composer->sendButton(), composer->sendButton()->accessibleName());

        // 确认发送: while the reply goes out nothing in the column can be used but 返回.
        press(composer->sendButton(), Qt::Key_Space);
        composer = panel.detail()->composerCard();
        press(composer->confirmButton(), Qt::Key_Space);
        expectFocusInDetail(panel);
        QVERIFY(AtspiProbe::waitUntil([&] { return panel.toastText().startsWith(u"已回复"_s); }, 20000));
        // The column now shows the reply sent, without the composer that had the focus.
        expectFocus(panel.detail()->backButton(), u"返回"_s);

        // Dispatching another item: the focus stays in the column.
        panel.view->openItem(u"demo-001"_s);
        PillButton *dispatch = panel.detail()->dispatchCard()->button();
        dispatch->setFocus(Qt::TabFocusReason);
        press(dispatch, Qt::Key_Space);
        expectFocusInDetail(panel);
        QVERIFY(AtspiProbe::waitUntil([&] { return panel.toastText().contains(u"草稿已就绪"_s); }, 20000));
        expectFocusInDetail(panel);

        // 忽略 takes the item away: the list takes the focus, at the current card.
        panel.view->openItem(u"demo-007"_s);
        composer = panel.detail()->composerCard();
        composer->dismissButton()->setFocus(Qt::TabFocusReason);
        press(composer->dismissButton(), Qt::Key_Space);
        QVERIFY(AtspiProbe::waitUntil([&] { return !panel.isShowingDetail(); }, 20000));
        expectFocus(panel.list()->listView(), QString());
        QVERIFY(!lastFocus().value(u"name"_s).toString().isEmpty());
    }

    // 查看全部 in the empty list moves the focus to the cards it brings.
    void showAllKeepsTheFocusInTheList() {
        PanelHome home;
        QVERIFY(home.writeItem(item(u"done-1"_s, u"replied"_s)));
        Panel panel;
        QVERIFY(activate(*panel.view));
        QVERIFY(panel.list()->isShowingEmptyState());
        QWidget *showAll = panel.list()->findChild<QWidget *>(u"showAllButton"_s);
        QVERIFY(showAll);
        showAll->setFocus(Qt::TabFocusReason);
        press(showAll, Qt::Key_Space);
        QVERIFY(!panel.list()->isShowingEmptyState());
        expectFocus(panel.list()->listView(), QString());
        QVERIFY(!lastFocus().value(u"name"_s).toString().isEmpty());
    }

    // Tab into the list announces the card Enter would open, with its preview, selected.
    void currentCardIsAnnouncedOnTab() {
        PanelHome home;
        QVERIFY(home.seed());
        Panel panel;
        QVERIFY(activate(*panel.view));
        QList<SegmentItemButton *> segments = panel.list()->filterControl()->buttons();
        segments.last()->setFocus(Qt::TabFocusReason);
        press(segments.last(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), panel.list()->listView());
        const QJsonObject card = lastFocus();
        QVERIFY2(card.value(u"name"_s).toString().startsWith(u"周五发版排期"_s), qPrintable(describe(card)));
        QVERIFY2(card.value(u"description"_s).toString().contains(u"测试报告在这里"_s),
                 qPrintable(describe(card)));
        QJsonObject cell;
        for (const QJsonObject &node : AtspiProbe::flatten(m_probe->tree(ownPid())))
            if (node.value(u"name"_s).toString().startsWith(u"周五发版排期"_s))
                cell = node;
        QVERIFY2(AtspiProbe::hasState(cell, u"selected"_s), qPrintable(describe(cell)));
    }

    // The filter is a pair of radio buttons in the Tab order; the chosen one is checked, and
    // Ctrl+1 / Ctrl+2 are mentioned and heard.
    void filterSegmentsAreAToggledPair() {
        PanelHome home;
        QVERIFY(home.seed());
        Panel panel;
        QVERIFY(activate(*panel.view));
        const QList<SegmentItemButton *> segments = panel.list()->filterControl()->buttons();
        QVERIFY(segments.first()->focusPolicy() & Qt::TabFocus);
        QList<QJsonObject> found;
        for (const QJsonObject &node : AtspiProbe::flatten(m_probe->tree(ownPid())))
            if (node.value(u"description"_s).toString().startsWith(u"快捷键 Ctrl+"_s))
                found << node;
        QCOMPARE(found.size(), 2);
        QVERIFY2(found.at(0).value(u"name"_s).toString().startsWith(u"待处理"_s),
                 qPrintable(describe(found.at(0))));
        // One of two, like radio buttons: the chosen one is checked.
        QCOMPARE(found.at(0).value(u"role"_s).toString(), u"radio button"_s);
        QVERIFY(AtspiProbe::hasState(found.at(0), u"checked"_s));
        QVERIFY(!AtspiProbe::hasState(found.at(1), u"checked"_s));
        QVERIFY(AtspiProbe::hasState(found.at(1), u"focusable"_s));

        panel.list()->listView()->setFocus(Qt::TabFocusReason);
        press(panel.list()->listView(), Qt::Key_2, Qt::ControlModifier);
        QVERIFY(panel.view->showAllItems());
        QVERIFY(!m_probe
                     ->waitForEvent([](const QJsonObject &e) {
                         return e.value(u"event"_s).toString() == u"object:state-changed:showing"_s &&
                                e.value(u"source"_s).toObject().value(u"role"_s).toString() ==
                                    u"notification"_s &&
                                sourceName(e).startsWith(u"全部"_s);
                     })
                     .isEmpty());
    }

    // A toast, an error banner and the agent's working card are spoken where they appear.
    void toastsAreAnnounced() {
        PanelHome home;
        QVERIFY(home.seed());
        Panel panel;
        QVERIFY(activate(*panel.view));
        const auto announced = [this](const QString &text) {
            return !m_probe
                        ->waitForEvent([&](const QJsonObject &e) {
                            return e.value(u"event"_s).toString() == u"object:state-changed:showing"_s &&
                                   e.value(u"detail1"_s).toInt() == 1 &&
                                   e.value(u"source"_s).toObject().value(u"role"_s).toString() ==
                                       u"notification"_s &&
                                   sourceName(e) == text;
                        })
                        .isEmpty();
        };
        panel.view->showToast(u"已刷新"_s);
        QVERIFY(announced(u"已刷新"_s));
        panel.view->showToast(u"无法连接后台服务"_s, true);
        QVERIFY(announced(u"无法连接后台服务"_s));

        panel.view->openItem(u"demo-001"_s);
        PillButton *dispatch = panel.detail()->dispatchCard()->button();
        click(dispatch);
        QVERIFY(announced(u"本地 Agent 正在阅读群聊上下文并撰写摘要与草稿（无工具只读模式）…"_s));
        QVERIFY(AtspiProbe::waitUntil([&] { return panel.toastText().contains(u"草稿已就绪"_s); }, 20000));
        QVERIFY(announced(panel.toastText()));
    }

    // The settings window is a dialog to a screen reader, and the picker is labelled.
    void settingsWindowIsALabelledDialog() {
        InboxStoreBridge store;
        DraftSettingsWindowController w(&store);
        w.present();
        QVERIFY(activate(w));
        QVERIFY(AtspiProbe::waitUntil([&] { return !w.isLoading(); }, 30000));
        const QList<QJsonObject> nodes = AtspiProbe::flatten(m_probe->tree(ownPid()));
        QJsonObject dialog;
        QJsonObject picker;
        for (const QJsonObject &node : nodes) {
            if (node.value(u"name"_s).toString() == w.windowTitle())
                dialog = node;
            if (node.value(u"role"_s).toString() == u"combo box"_s)
                picker = node;
        }
        QCOMPARE(dialog.value(u"role"_s).toString(), u"dialog"_s);
        QVERIFY2(
            picker.value(u"relations"_s).toObject().value(u"labelled-by"_s).toArray().contains(u"拟稿方式"_s),
            qPrintable(describe(picker)));
    }

    // A screen reader that starts after the companion still finds it: the whole program
    // on a desktop of its own, its accessibility bus up but no reader yet.
    void screenReaderStartedLaterFindsTheCompanion() {
        QVERIFY(!companionPath().isEmpty());
        DesktopStack desktop(DesktopStack::Options{true, false, false, true});
        QVERIFY2(desktop.start(), qPrintable(desktop.errorString()));
        AccessibilityBus bus(desktop.environment());
        QVERIFY2(bus.start(), qPrintable(bus.errorString()));
        QProcessEnvironment env = desktop.environment();
        env.insert(u"BURROWLY_CLI_PATH"_s,
                   testsupport::sourceDir() + u"/tools/demo-daemon/dist/src/cli.js"_s);
        env.remove(u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON"_s);
        QProcess companion;
        companion.setProcessEnvironment(env);
        companion.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        companion.setStandardOutputFile(QProcess::nullDevice());
        companion.start(companionPath(), {u"--ui"_s, u"--open-on-launch"_s});
        QVERIFY(companion.waitForStarted(10000));
        // Up and showing its window before anyone asks for a screen reader.
        const QString instance =
            u"cn.larkspan.burrowly_channel.instance_"_s + QString::number(companion.processId());
        QVERIFY(AtspiProbe::waitUntil(
            [&] { return desktop.bus().interface()->isServiceRegistered(instance).value(); }, 20000));
        QTest::qWait(500);

        QVERIFY(bus.setScreenReaderEnabled(true));
        AtspiProbe reader;
        QVERIFY(reader.start(env));
        const auto listed = [&] {
            for (const QJsonValue &app : reader.applications())
                if (app.toObject().value(u"pid"_s).toInteger() == companion.processId())
                    return true;
            return false;
        };
        QVERIFY(AtspiProbe::waitUntil(listed, 15000));
        bool windowFound = false;
        for (const QJsonObject &node : AtspiProbe::flatten(reader.tree(companion.processId())))
            windowFound = windowFound || node.value(u"name"_s).toString() == u"Burrowly Inbox"_s;
        QVERIFY(windowFound);

        companion.terminate();
        if (!companion.waitForFinished(5000)) {
            companion.kill();
            companion.waitForFinished(5000);
        }
    }

    // Return in the picker's open list picks the entry and nothing more; Return in the
    // window afterwards saves the pick.
    void returnInTheOpenPickerOnlyPicks() {
        InboxStoreBridge store;
        DraftSettingsWindowController w(&store);
        w.present();
        QVERIFY(activate(w));
        QVERIFY(AtspiProbe::waitUntil([&] { return !w.isLoading(); }, 30000));
        QComboBox *picker = w.modePicker();
        QCOMPARE(QApplication::focusWidget(), picker);
        press(picker, Qt::Key_F4);
        QVERIFY(AtspiProbe::waitUntil([&] { return picker->view()->isVisible(); }));
        press(picker->view(), Qt::Key_Down);
        press(picker->view(), Qt::Key_Return);
        QVERIFY(AtspiProbe::waitUntil([&] { return !picker->view()->isVisible(); }));
        QCOMPARE(picker->currentText(), customTitle);
        QVERIFY(!w.isSaving());
        QVERIFY(w.isVisible());
        QVERIFY(!w.gatewayFields()->isHidden());
        QVERIFY(!QFile::exists(settingsPath()));

        // Return in the window saves what was picked, with the URL typed next; Escape in
        // the open list only closes the list.
        press(picker, Qt::Key_F4);
        QVERIFY(AtspiProbe::waitUntil([&] { return picker->view()->isVisible(); }));
        press(picker->view(), Qt::Key_Escape);
        QVERIFY(AtspiProbe::waitUntil([&] { return !picker->view()->isVisible(); }));
        QTest::qWait(SettingsModePicker::listKeyGraceMs);
        QVERIFY(w.isVisible());
        QCOMPARE(picker->currentText(), customTitle);
        w.baseUrlField()->setFocus();
        type(w.baseUrlField(), u"https://llm.example"_s);
        w.apiKeyField()->setFocus();
        type(w.apiKeyField(), typedKey);
        press(w.apiKeyField(), Qt::Key_Return);
        QVERIFY2(AtspiProbe::waitUntil([&] { return !w.isSaving() && !w.isVisible(); }, 30000),
                 qPrintable(w.errorLabel()->text()));
        QCOMPARE(QJsonDocument::fromJson(testsupport::readFile(settingsPath())).object().value(u"mode"_s),
                 u"custom"_s);
    }
};

// The test runs twice over: started plainly, it brings up the private desktop and the
// accessibility bus and runs itself again inside it with the same arguments, so that
// every test function also runs alone.
int main(int argc, char **argv) {
    if (!qEnvironmentVariableIsSet(insideDesktopVariable)) {
        QCoreApplication app(argc, argv);
        DesktopStack stack(DesktopStack::Options{true, true, false, true});
        if (!stack.start()) {
            qCritical("desktop: %s", qPrintable(stack.errorString()));
            return 1;
        }
        AccessibilityBus a11y(stack.environment());
        if (!a11y.start() || !a11y.setScreenReaderEnabled(true)) {
            qCritical("accessibility bus: %s", qPrintable(a11y.errorString()));
            return 1;
        }
        QProcessEnvironment env = stack.environment();
        env.insert(QString::fromLatin1(insideDesktopVariable), u"1"_s);
        env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        QProcess inside;
        inside.setProcessEnvironment(env);
        inside.setProcessChannelMode(QProcess::ForwardedChannels);
        inside.start(QCoreApplication::applicationFilePath(), app.arguments().mid(1));
        if (!inside.waitForStarted(10000))
            return 1;
        inside.waitForFinished(-1);
        return inside.exitStatus() == QProcess::NormalExit ? inside.exitCode() : 1;
    }
    QApplication app(argc, argv);
    TestAccessibility test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_Accessibility.moc"
