#include "DesktopSession.h"
#include "IconContrast.h"
#include "StatusNotifierWatcher.h"
#include "StoreFixtures.h"

#include <QCoreApplication>
#include <QPainter>
#include <QSettings>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

QString minutesAgo(int minutes) {
    return QDateTime::currentDateTimeUtc().addSecs(-60 * minutes).toString(Qt::ISODateWithMs);
}

QStringList labels(const QList<TrayItem::MenuEntry> &entries) {
    QStringList out;
    for (const TrayItem::MenuEntry &entry : entries)
        out << (entry.separator ? u"-"_s : entry.label);
    return out;
}

} // namespace

// The real companion's tray item as a StatusNotifierItem host sees it, on a private bus
// with a watcher of the test's own.
class TestTray : public QObject {
    Q_OBJECT

    std::unique_ptr<DesktopStack> m_stack;
    std::unique_ptr<StatusNotifierWatcher> m_watcher;
    storefixtures::StateTree m_tree;

    QString preferencesPath() const {
        return m_stack->homeDir() + u"/.config/burrowly-channel/companion.conf"_s;
    }
    void setPreference(const QString &key, const QVariant &value) {
        QSettings settings(preferencesPath(), QSettings::IniFormat);
        settings.setValue(key, value);
    }
    QVariant preference(const QString &key) const {
        return QSettings(preferencesPath(), QSettings::IniFormat).value(key);
    }

    void writeItems(int count, int from = 0) {
        for (int i = from; i < from + count; ++i)
            QVERIFY(m_tree.writeItem(
                storefixtures::item(u"item-%1"_s.arg(i, 3, 10, QLatin1Char('0')), minutesAgo(i))));
    }
    void removeItems() {
        QDir dir(m_tree.itemsDir());
        for (const QString &name : dir.entryList(QDir::Files))
            dir.remove(name);
    }

    // Starts the companion and waits for its item to register with the watcher.
    std::optional<TrayItem> startCompanion(CompanionProcess &companion, const QStringList &arguments) {
        if (!companion.start(arguments))
            return std::nullopt;
        const std::optional<QString> registered = m_watcher->waitForFirstItem(15000);
        if (!registered)
            return std::nullopt;
        return TrayItem::fromRegistration(m_stack->bus(), *registered);
    }

    static bool waitForToolTip(const TrayItem &item, const QString &expected, QString *last) {
        const QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            *last = item.toolTipTitle();
            if (*last == expected)
                return true;
            QTest::qWait(50);
        }
        return false;
    }

private Q_SLOTS:
    void init() {
        m_stack = std::make_unique<DesktopStack>();
        QVERIFY2(m_stack->start(), qPrintable(m_stack->errorString()));
        m_watcher = std::make_unique<StatusNotifierWatcher>(m_stack->bus());
        QVERIFY(m_watcher->start());
        m_tree.home = m_stack->homeDir();
        QVERIFY(m_tree.makeItemsDir());
    }

    void cleanup() {
        m_watcher.reset();
        m_stack.reset();
    }

    // The tool tip says how many items wait, uncapped, and whether the daemon is connected.
    void toolTipFollowsTheInbox() {
        CompanionProcess companion(m_stack->environment());
        const std::optional<TrayItem> item = startCompanion(companion, {u"--ui"_s});
        QVERIFY(item);
        QString last;
        QVERIFY2(waitForToolTip(*item, u"Burrowly Channel · Burrowly 已连接"_s, &last), qPrintable(last));
        const QList<QImage> empty = item->iconPixmaps();
        QVERIFY(!empty.isEmpty());

        writeItems(3);
        QVERIFY2(waitForToolTip(*item, u"Burrowly Channel · 3 条待处理"_s, &last), qPrintable(last));
        QVERIFY(item->iconPixmaps() != empty);
        writeItems(96, 3);
        QVERIFY2(waitForToolTip(*item, u"Burrowly Channel · 99 条待处理"_s, &last), qPrintable(last));
        writeItems(1, 99);
        QVERIFY2(waitForToolTip(*item, u"Burrowly Channel · 100 条待处理"_s, &last), qPrintable(last));

        removeItems();
        const QJsonObject spaces{{u"s1"_s, storefixtures::space(u"产品组"_s, false)}};
        QVERIFY(testsupport::writeFileAtomically(
            m_tree.statusPath(), storefixtures::bytes(storefixtures::status(
                                     QCoreApplication::applicationPid(), minutesAgo(0), spaces))));
        QVERIFY2(waitForToolTip(*item, u"Burrowly Channel · 产品组 未连接"_s, &last), qPrintable(last));
    }

    // A notify line rings the bell: the exported icon changes while it swings and comes
    // back to rest afterwards.
    void notifyRingsTheIcon() {
        CompanionProcess companion(m_stack->environment());
        const std::optional<TrayItem> item = startCompanion(companion, {u"--daemon"_s});
        QVERIFY(item);
        const QList<QImage> rest = item->iconPixmaps();
        QVERIFY(!rest.isEmpty());

        companion.writeLine(R"({"cmd":"notify","id":"n1","title":"小林","body":"在吗","inboxItemId":"x"})");
        int changed = 0;
        QElapsedTimer elapsed;
        elapsed.start();
        while (elapsed.elapsed() < 2000) {
            if (item->iconPixmaps() != rest)
                ++changed;
            QTest::qWait(40);
        }
        QVERIFY2(changed >= 5, qPrintable(QString::number(changed)));
        QTRY_VERIFY_WITH_TIMEOUT(item->iconPixmaps() == rest, 3000);
    }

    // Activate is the left click: it opens the popover, and a second one closes it. A D-Bus
    // tray reports no icon geometry: the panel goes by the click position the host passed,
    // and without one (0,0) under the top right corner, never to where the pointer is.
    void activateTogglesThePopover() {
        CompanionProcess companion(m_stack->environment());
        const std::optional<TrayItem> item = startCompanion(companion, {u"--ui"_s});
        QVERIFY(item);
        desktop::xdotool(*m_stack, {u"mousemove"_s, u"400"_s, u"400"_s});
        QVERIFY(desktop::visibleWindows(*m_stack, u"Burrowly Inbox"_s).isEmpty());
        QVERIFY(item->activate());
        QVERIFY(desktop::waitForWindow(*m_stack, u"Burrowly Inbox"_s));
        std::optional<QRect> at = desktop::windowGeometry(*m_stack, u"Burrowly Inbox"_s);
        QVERIFY(at);
        QCOMPARE(at->topLeft(), QPoint(1280 - 8 - 416, 8));
        QVERIFY(item->activate());
        QVERIFY(desktop::waitForWindow(*m_stack, u"Burrowly Inbox"_s, false));

        QVERIFY(item->activate(900, 780));
        QVERIFY(desktop::waitForWindow(*m_stack, u"Burrowly Inbox"_s));
        at = desktop::windowGeometry(*m_stack, u"Burrowly Inbox"_s);
        QVERIFY(at);
        QCOMPARE(at->topLeft(), QPoint(900 - 207, 780 - 6 - at->height()));
    }

    // The menu's labels follow the preferences, also as the tray host reads them, and
    // its entries act on the preferences file.
    void menuOverDBus() {
        setPreference(u"burrowly.showDesktopPet"_s, true);
        setPreference(u"burrowly.showDockIcon"_s, true);
        CompanionProcess companion(m_stack->environment());
        const std::optional<TrayItem> item = startCompanion(companion, {u"--ui"_s});
        QVERIFY(item);
        QList<TrayItem::MenuEntry> entries = item->menu();
        QCOMPARE(labels(entries),
                 (QStringList{u"打开 Inbox (Ctrl+Alt+P)"_s, u"隐藏桌宠（仅菜单栏）"_s, u"隐藏 Dock 图标"_s,
                              u"-"_s, u"打开 Burrowly 网页"_s, u"发送测试通知"_s, u"系统通知设置…"_s,
                              u"查看运行日志"_s, u"-"_s, u"重启后台服务"_s}));

        QVERIFY(item->clickMenuEntry(entries.at(1).id));
        QTRY_COMPARE_WITH_TIMEOUT(preference(u"burrowly.showDesktopPet"_s).toBool(), false, 5000);
        QCOMPARE(labels(item->menu()).at(1), u"显示桌宠"_s);
        QVERIFY(item->clickMenuEntry(entries.at(1).id));
        QTRY_COMPARE_WITH_TIMEOUT(preference(u"burrowly.showDesktopPet"_s).toBool(), true, 5000);

        QVERIFY(item->clickMenuEntry(entries.at(2).id));
        QTRY_COMPARE_WITH_TIMEOUT(preference(u"burrowly.showDockIcon"_s).toBool(), false, 5000);
        QCOMPARE(labels(item->menu()).mid(1, 2),
                 (QStringList{u"隐藏桌宠（仅菜单栏）"_s, u"在 Dock 显示图标"_s}));
    }

    // The icon a tray host gets reads on a dark panel and on a light one, at every size
    // the item exports, with nothing open and with the "99+" badge; the item is titled
    // with the application's name.
    void exportedIconReadsOnAnyPanel() {
        CompanionProcess companion(m_stack->environment());
        const std::optional<TrayItem> item = startCompanion(companion, {u"--ui"_s});
        QVERIFY(item);
        QCOMPARE(item->title(), u"Burrowly Channel"_s);
        QString last;
        QVERIFY2(waitForToolTip(*item, u"Burrowly Channel · Burrowly 已连接"_s, &last), qPrintable(last));
        const QList<QImage> idle = item->iconPixmaps();
        writeItems(100);
        QVERIFY2(waitForToolTip(*item, u"Burrowly Channel · 100 条待处理"_s, &last), qPrintable(last));
        const QList<QImage> capped = item->iconPixmaps();
        QVERIFY(idle.size() >= 4);
        QCOMPARE(capped.size(), idle.size());
        const QString shots = qEnvironmentVariable("BURROWLY_SCREENSHOT_DIR");
        for (const auto &[name, icons] : {std::pair{u"idle"_s, idle}, std::pair{u"99plus"_s, capped}}) {
            for (const QImage &icon : icons) {
                for (const QColor &panel : {iconcontrast::darkPanel(), iconcontrast::lightPanel()}) {
                    const double share = iconcontrast::shareReadable(icon, panel);
                    QVERIFY2(share >= 0.4,
                             qPrintable(u"%1 px on %2: %3"_s.arg(icon.width()).arg(panel.name()).arg(share)));
                    if (!shots.isEmpty()) {
                        QImage onPanel(icon.size() * 4, QImage::Format_RGB32);
                        onPanel.fill(panel);
                        QPainter(&onPanel).drawImage(onPanel.rect(), icon);
                        onPanel.save(u"%1/tray-%2-%3-%4.png"_s.arg(shots, name)
                                         .arg(icon.width())
                                         .arg(panel.name().mid(1)));
                    }
                }
            }
        }
    }

    // A tray host that starts after the companion still gets the item: the companion
    // waits for a StatusNotifierWatcher with a host and puts the icon up then.
    void watcherStartedLater() {
        m_watcher.reset();
        CompanionProcess companion(m_stack->environment());
        QVERIFY(companion.start({u"--ui"_s}));
        // Up and running without a tray: it has said so.
        QByteArray errors;
        const QDeadlineTimer deadline(10000);
        while (!errors.contains("no system tray") && !deadline.hasExpired()) {
            QTest::qWait(50);
            errors += companion.standardError();
        }
        QVERIFY2(errors.contains("no system tray"), errors.constData());
        QTest::qWait(500);
        m_watcher = std::make_unique<StatusNotifierWatcher>(m_stack->bus());
        QVERIFY(m_watcher->start());
        const std::optional<QString> registered = m_watcher->waitForFirstItem(15000);
        QVERIFY(registered);
        const TrayItem item = TrayItem::fromRegistration(m_stack->bus(), *registered);
        QString last;
        QVERIFY2(waitForToolTip(item, u"Burrowly Channel · Burrowly 已连接"_s, &last), qPrintable(last));
        QVERIFY(!item.iconPixmaps().isEmpty());
        QVERIFY(item.activate());
        QVERIFY(desktop::waitForWindow(*m_stack, u"Burrowly Inbox"_s));
    }

    // Without a tray host the companion runs on, and says so once.
    void noTrayHost() {
        m_watcher.reset();
        setPreference(u"burrowly.showDesktopPet"_s, true);
        CompanionProcess companion(m_stack->environment());
        QVERIFY(companion.start({u"--ui"_s}));
        QVERIFY(desktop::waitForWindow(*m_stack, u"Burrowly Pet"_s));
        QTest::qWait(300);
        QVERIFY(companion.isRunning());
        const QByteArray errors = companion.standardError();
        QCOMPARE(errors.count("no system tray"), 1);
    }
};

QTEST_GUILESS_MAIN(TestTray)
#include "tst_Tray.moc"
