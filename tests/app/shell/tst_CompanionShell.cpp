// The interactive shell offscreen, over a real store in a temporary home: the hot key, the
// Dock icon's taskbar presence, control requests and the Ctrl+0 shortcut.
#include "app/shell/CompanionShell.h"
#include "store/InboxStoreBridge.h"
#include "ui/inbox/FloatingInboxWindow.h"
#include "ui/inbox/InboxPopoverViewController.h"
#include "ui/inbox/InboxWindowController.h"

#include "ManualClock.h"
#include "RecordingWorkspace.h"
#include "StandInHotKey.h"
#include "TestSupport.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QTemporaryFile>

#include <algorithm>
#include <cstdio>
#include <memory>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Standard error redirected into a temporary file for as long as it lives.
class StderrCapture {
public:
    StderrCapture() {
        m_file.open();
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(m_file.handle(), STDERR_FILENO);
    }
    ~StderrCapture() { restore(); }

    QByteArray text() {
        restore();
        m_file.seek(0);
        return m_file.readAll();
    }

private:
    void restore() {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }

    QTemporaryFile m_file;
    int m_saved = -1;
};

} // namespace

class TestCompanionShell : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<ScopedEnv> m_homeEnv, m_xdg, m_config;
    RecordingWorkspace m_workspace;
    StandInHotKey m_hotKey;

    std::unique_ptr<CompanionShell> makeShell() {
        return std::make_unique<CompanionShell>(
            PlatformServices{nullptr, &m_workspace, nullptr, nullptr, &m_hotKey});
    }

    bool writeItem(const QString &id) {
        const QJsonObject item{{u"schemaVersion"_s, 1},
                               {u"id"_s, id},
                               {u"createdAt"_s, u"2026-12-16T09:00:00Z"_s},
                               {u"updatedAt"_s, u"2026-12-16T09:00:00Z"_s},
                               {u"status"_s, u"new"_s},
                               {u"spaceId"_s, u"s"_s},
                               {u"spaceName"_s, u"产品组"_s},
                               {u"conversationId"_s, u"c"_s},
                               {u"conversationTitle"_s, u"发布计划"_s},
                               {u"conversationUrl"_s, u"https://chat.example/c"_s},
                               {u"firstNumber"_s, 1},
                               {u"lastNumber"_s, 1},
                               {u"matchedReasons"_s, QJsonArray{}},
                               {u"messages"_s, QJsonArray{}}};
        return testsupport::writeFile(m_home->path() + u"/.local/state/burrowly-channel/inbox/items/"_s + id +
                                          u".json"_s,
                                      QJsonDocument(item).toJson());
    }

private Q_SLOTS:
    void init() {
        // The old variables go first: each restores what it found when it is destroyed.
        m_config.reset();
        m_xdg.reset();
        m_homeEnv.reset();
        m_home = std::make_unique<QTemporaryDir>();
        m_homeEnv = std::make_unique<ScopedEnv>("HOME", m_home->path().toUtf8());
        m_xdg = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", m_home->filePath(u"xdg"_s).toUtf8());
        m_config = std::make_unique<ScopedEnv>("BURROWLY_CONFIG_PATH", std::nullopt);
        m_hotKey.registered = false;
        m_hotKey.registrations = 0;
    }

    void hotKeyRefreshesAndToggles() {
        auto shell = makeShell();
        QCOMPARE(m_hotKey.registrations, 1);
        InboxWindowController *window = shell->inboxWindow();
        QVERIFY(window && !window->isVisible());
        QVERIFY(writeItem(u"it-1"_s));
        m_hotKey.press();
        QVERIFY(window->isVisible());
        QCOMPARE(shell->store()->items().size(), 1); // refreshed before showing
        m_hotKey.press();
        QVERIFY(!window->isVisible());
    }

    void refusedHotKeyLeavesTheRestWorking() {
        m_hotKey.grantRegistration = false;
        auto shell = makeShell();
        m_hotKey.grantRegistration = true;
        m_hotKey.press();
        QVERIFY(!shell->inboxWindow()->isVisible());
        shell->showInbox(std::nullopt);
        QVERIFY(shell->inboxWindow()->isVisible());
    }

    // Offscreen there is no tray: the journal names the ways in that work, the hot key and
    // the pet only when they do, and the footer says whether the key is active.
    void waysInOnStandardError_data() {
        QTest::addColumn<bool>("granted");
        QTest::addColumn<bool>("petShown");
        QTest::newRow("hot key registered, pet off") << true << false;
        QTest::newRow("hot key refused, pet shown") << false << true;
    }

    void waysInOnStandardError() {
        QFETCH(bool, granted);
        QFETCH(bool, petShown);
        QVERIFY(testsupport::writeFile(m_home->filePath(u"xdg/burrowly-channel/companion.conf"_s),
                                       petShown ? "[General]\nburrowly.showDesktopPet=true\n"
                                                : "[General]\nburrowly.showDesktopPet=false\n"));
        m_hotKey.grantRegistration = granted;
        StderrCapture capture;
        auto shell = makeShell();
        m_hotKey.grantRegistration = true;
        const QByteArray errors = capture.text();
        QCOMPARE(errors.count("no system tray found"), 1);
        QCOMPARE(errors.count("could not be registered"), granted ? 0 : 1);
        const QList<QByteArray> lines = errors.split('\n');
        const auto trayLine = std::find_if(lines.cbegin(), lines.cend(), [](const QByteArray &line) {
            return line.contains("no system tray");
        });
        QVERIFY(trayLine != lines.cend());
        QCOMPARE(trayLine->contains("Ctrl+Alt+P"), granted);
        QCOMPARE(trayLine->contains("desktop pet"), petShown);
        QVERIFY(trayLine->contains("burrowly-companion --open"));
        QCOMPARE(shell->store()->hotKeyActive(), granted);
    }

    // Without a tray an --ui launch shows the window: the icon is nowhere to be seen.
    void aLaunchWithoutATrayShowsTheWindow() {
        auto shell = makeShell();
        QVERIFY(!shell->inboxWindow()->isVisible());
        shell->applyLaunchFlags(false, false, false);
        QVERIFY(shell->inboxWindow()->isVisible());
    }

    // Hiding the pet where no tray shows the icon leaves the window up, saying where the
    // inbox is now (the hot key only when it works).
    void hidingThePetWithoutATraySaysWhereTheInboxIs_data() {
        QTest::addColumn<bool>("granted");
        QTest::addColumn<QString>("toast");
        QTest::newRow("with the hot key") << true << u"已隐藏桌宠 · 按 Ctrl+Alt+P 打开 Inbox"_s;
        QTest::newRow("without") << false << u"已隐藏桌宠 · 从应用菜单“打开 Inbox”"_s;
    }

    void hidingThePetWithoutATraySaysWhereTheInboxIs() {
        QFETCH(bool, granted);
        QFETCH(QString, toast);
        m_hotKey.grantRegistration = granted;
        auto shell = makeShell();
        m_hotKey.grantRegistration = true;
        shell->store()->setShowDesktopPet(true);
        QVERIFY(!shell->inboxWindow()->isVisible());
        shell->store()->setShowDesktopPet(false);
        QVERIFY(shell->inboxWindow()->isVisible());
        QTRY_VERIFY(shell->inboxWindow()->viewController()->toastMessage());
        QCOMPARE(shell->inboxWindow()->viewController()->toastMessage()->text, toast);
    }

    // The Dock icon is the window's taskbar presence. Switching it while the window is
    // open re-shows the window 60 ms later; while it is closed only the kind changes.
    void dockIconSwitchesTaskbarPresence() {
        ManualClock clock;
        auto shell = makeShell();
        FloatingInboxWindow *window = shell->inboxWindow()->window();
        QVERIFY(!window->hasTaskbarPresence());
        QVERIFY(window->windowFlags().testFlag(Qt::Tool));

        shell->inboxWindow()->show();
        shell->store()->setShowDockIcon(true);
        QVERIFY(window->hasTaskbarPresence());
        QVERIFY(!window->windowFlags().testFlag(Qt::Tool));
        QVERIFY(!window->isVisible());
        clock.advance(59);
        QVERIFY(!window->isVisible());
        clock.advance(1);
        QVERIFY(window->isVisible());

        // A change that leaves the preference as it is touches nothing.
        shell->store()->setShowDesktopPet(true);
        QVERIFY(window->isVisible());

        shell->inboxWindow()->hide();
        shell->store()->setShowDockIcon(false);
        QVERIFY(!window->hasTaskbarPresence());
        clock.advance(100);
        QVERIFY(!window->isVisible());
    }

    // An --ui launch's flags: each toggle flips the stored pet preference, so two launches
    // leave it as it was; enableDock only ever turns the taskbar presence on.
    void launchFlags() {
        auto shell = makeShell();
        const bool petBefore = shell->store()->showDesktopPet();
        shell->applyLaunchFlags(true, false, false);
        QCOMPARE(shell->store()->showDesktopPet(), !petBefore);
        QVERIFY(!shell->store()->showDockIcon());
        shell->applyLaunchFlags(true, true, false);
        QCOMPARE(shell->store()->showDesktopPet(), petBefore);
        QVERIFY(shell->store()->showDockIcon());
        shell->applyLaunchFlags(false, false, false);
        QVERIFY(shell->store()->showDockIcon());
    }

    void controlRequests_data() {
        QTest::addColumn<QVariantMap>("request");
        QTest::addColumn<bool>("petFlipped");
        QTest::addColumn<bool>("dockOn");
        QTest::addColumn<bool>("windowShown");
        QTest::addColumn<QString>("selected"); // empty: nothing selected
        QTest::newRow("nothing: the inbox") << QVariantMap{} << false << false << true << QString();
        QTest::newRow("pet only opens no window")
            << QVariantMap{{u"togglePet"_s, true}, {u"enableDock"_s, false}} << true << false << false
            << QString();
        QTest::newRow("pet and an item") << QVariantMap{{u"togglePet"_s, true}, {u"itemId"_s, u"it-1"_s}}
                                         << true << false << true << u"it-1"_s;
        QTest::newRow("Dock wins over a pure pet toggle")
            << QVariantMap{{u"togglePet"_s, true}, {u"enableDock"_s, true}} << true << true << true
            << QString();
        QTest::newRow("toggle the inbox: nothing else")
            << QVariantMap{{u"toggleInbox"_s, true}, {u"togglePet"_s, true}, {u"itemId"_s, u"it-1"_s}}
            << false << false << true << QString();
        QTest::newRow("malformed values read as absent")
            << QVariantMap{{u"togglePet"_s, u"yes"_s}, {u"enableDock"_s, 1}, {u"itemId"_s, 5}} << false
            << false << true << QString();
    }

    void controlRequests() {
        QFETCH(QVariantMap, request);
        QFETCH(bool, petFlipped);
        QFETCH(bool, dockOn);
        QFETCH(bool, windowShown);
        QFETCH(QString, selected);
        QVERIFY(writeItem(u"it-1"_s));
        auto shell = makeShell();
        shell->handleControlRequest(request);
        QCOMPARE(shell->store()->showDesktopPet(), petFlipped);
        QCOMPARE(shell->store()->showDockIcon(), dockOn);
        QTRY_COMPARE(shell->inboxWindow()->isVisible(), windowShown);
        QCOMPARE(shell->inboxWindow()->viewController()->selectedItemId().value_or(QString()), selected);
    }

    // Hiding the pet and turning the Dock icon on in one request, without a tray: the
    // window ends up shown, whatever order the changes arrive in.
    void hidingThePetWithTheDockOn() {
        ManualClock clock;
        auto shell = makeShell();
        shell->store()->setShowDesktopPet(true);
        shell->handleControlRequest({{u"togglePet"_s, true}, {u"enableDock"_s, true}});
        clock.advance(100);
        QVERIFY(!shell->store()->showDesktopPet());
        QVERIFY(shell->inboxWindow()->window()->hasTaskbarPresence());
        QTRY_VERIFY(shell->inboxWindow()->isVisible());
    }

    // The command GNOME's shortcut runs toggles the window like the hot key.
    void toggleRequestsShowAndHide() {
        auto shell = makeShell();
        const QVariantMap toggle{{u"toggleInbox"_s, true}};
        shell->handleControlRequest(toggle);
        QVERIFY(shell->inboxWindow()->isVisible());
        shell->handleControlRequest(toggle);
        QVERIFY(!shell->inboxWindow()->isVisible());
    }

    void controlZeroOpensTheInbox() {
        auto shell = makeShell();
        shell->inboxWindow()->show();
        QVERIFY(QTest::qWaitForWindowActive(shell->inboxWindow()->window()));
        shell->inboxWindow()->hide();
        QWidget other;
        other.show();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QTest::keyClick(&other, Qt::Key_0, Qt::ControlModifier);
        QVERIFY(shell->inboxWindow()->isVisible());
    }
};

QTEST_MAIN(TestCompanionShell)
#include "tst_CompanionShell.moc"
