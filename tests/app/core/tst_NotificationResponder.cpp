// Answers to our notifications: which line is written, what is opened, and when a
// click-handler process may end; dismissal runs through the stand-in daemon program.
#include "app/core/NotificationDelivery.h"
#include "app/core/NotificationResponder.h"
#include "app/core/OutputWriter.h"
#include "store/CLIRunner.h"
#include "store/InboxStoreBridge.h"

#include "LineCapture.h"
#include "RecordingWorkspace.h"
#include "TestSupport.h"

#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
// Shared by the user info, the expected clicked lines and the expected workspace calls, so these
// cannot drift apart.
const QString chatLink = u"https://chat.example.com/c/42"_s;

// The request id is fixed, and differs from the notificationId used in the table, so a row can
// tell which of the two ended up in the clicked line.
NotificationCenter::Response response(const QString &action, const QVariantMap &userInfo) {
    return {action, u"REQ-1"_s, userInfo};
}
} // namespace

// Each test builds its own responder, workspace record and output pipe. The home directory with
// the seeded inbox is shared, and the dismissal test changes it.
class TestNotificationResponder : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    // Held by pointer because the values depend on paths known only at run time and must stay in
    // force for all tests.
    std::unique_ptr<ScopedEnv> m_homeEnv, m_xdg, m_config, m_cli;

private Q_SLOTS:
    // Points the environment at a temporary home and fills it through the daemon's own seed
    // command. The variables are set before the process starts, because a QProcess passes on the
    // environment as it is at that moment.
    void initTestCase() {
        const QString cli = testsupport::sourceDir() + u"/tools/demo-daemon/dist/src/cli.js"_s;
        m_homeEnv = std::make_unique<ScopedEnv>("HOME", m_home.path().toUtf8());
        m_xdg = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", m_home.filePath(u"xdg"_s).toUtf8());
        m_config = std::make_unique<ScopedEnv>("BURROWLY_CONFIG_PATH", std::nullopt);
        m_cli = std::make_unique<ScopedEnv>("BURROWLY_CLI_PATH", cli.toUtf8());
        QProcess seed;
        // Gives the command an empty input, so it cannot sit waiting for someone to type.
        seed.setStandardInputFile(QProcess::nullDevice());
        seed.start(QStandardPaths::findExecutable(u"node"_s), {cli, u"seed"_s});
        // Also fails when node is not found: the process then never starts and there is nothing to
        // wait for.
        QVERIFY(seed.waitForFinished(30000));
        QVERIFY2(seed.exitCode() == 0, seed.readAllStandardError().constData());
    }

    // Each row is one answer from the user and all its visible effects: the line written, the
    // workspace calls, the items presented, and the delay reported when the response is handled.
    void respondsAsItsTableSays_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QVariantMap>("userInfo");
        QTest::addColumn<bool>("hasWindow");
        QTest::addColumn<QString>("clickedLine"); // empty: none
        QTest::addColumn<QStringList>("opened");
        QTest::addColumn<QStringList>("presented");
        QTest::addColumn<int>("delayMs");

        const QVariantMap full{
            {u"notificationId"_s, u"N-1"_s}, {u"url"_s, chatLink}, {u"inboxItemId"_s, u"it-1"_s}};
        const QVariantMap noLink{{u"notificationId"_s, u"N-1"_s}, {u"inboxItemId"_s, u"it-1"_s}};
        // Built as text but compared as a parsed object, so key order and spacing in the real
        // output do not matter.
        const QString clicked = u"{\"id\":\"N-1\",\"type\":\"clicked\",\"url\":\""_s + chatLink + u"\"}"_s;
        // The text RecordingWorkspace keeps for a link opened with activation. The inbox row
        // without a window expects the same text with an empty last part, so the two ways of
        // opening are told apart.
        const QString opened = u"url "_s + chatLink + u" activate"_s;

        // A reported click is given 400 ms; every row without a clicked line expects 200 ms, even
        // the one that opens the link from the inbox action.
        QTest::newRow("click with a chatLink")
            << u"default"_s << full << true << clicked << QStringList{opened} << QStringList{} << 400;
        QTest::newRow("打开对话 with a chatLink") << u"OPEN_CONVERSATION"_s << full << true << clicked
                                                  << QStringList{opened} << QStringList{} << 400;
        QTest::newRow("click without a chatLink")
            << u"default"_s << noLink << true << QString() << QStringList{} << QStringList{} << 200;
        // The link is checked again when the answer arrives: user info may hold a text that is not
        // an http link, and then nothing is opened or reported.
        QTest::newRow("a file chatLink is no chatLink")
            << u"default"_s << QVariantMap{{u"url"_s, u"file:///etc/passwd"_s}} << true << QString()
            << QStringList{} << QStringList{} << 200;
        // Falls back to the request identifier, so the clicked line has an id even when user info
        // lacks one.
        QTest::newRow("no notificationId: the request's id")
            << u"default"_s << QVariantMap{{u"url"_s, chatLink}} << true
            << u"{\"id\":\"REQ-1\",\"type\":\"clicked\",\"url\":\""_s + chatLink + u"\"}"_s
            << QStringList{opened} << QStringList{} << 400;
        // The link is present but not used, because the window took the item.
        QTest::newRow("在 Inbox 查看 with a window")
            << u"OPEN_INBOX"_s << full << true << QString() << QStringList{} << QStringList{u"it-1"_s} << 200;
        QTest::newRow("在 Inbox 查看 without a window opens the chatLink")
            << u"OPEN_INBOX"_s << full << false << QString() << QStringList{u"url "_s + chatLink + u" "_s}
            << QStringList{} << 200;
        QTest::newRow("在 Inbox 查看, no window, no chatLink")
            << u"OPEN_INBOX"_s << noLink << false << QString() << QStringList{} << QStringList{} << 200;
        // Without an item there is no command to run, so the response is finished at once, unlike
        // the dismissal test below.
        QTest::newRow("忽略 without an item") << u"DISMISS_ITEM"_s << QVariantMap{{u"url"_s, chatLink}}
                                              << true << QString() << QStringList{} << QStringList{} << 200;
        // The number is treated as an absent item and not converted to "7". The inbox is still
        // presented, only without a particular item.
        QTest::newRow("an item id that is not a string")
            << u"OPEN_INBOX"_s << QVariantMap{{u"inboxItemId"_s, 7}} << true << QString() << QStringList{}
            << QStringList{u"<none>"_s} << 200;
        // An unknown action has no effect of its own but must still be reported as handled, or a
        // process waiting for that signal would not learn that it may end.
        QTest::newRow("unknown action")
            << u"SOMETHING"_s << full << true << QString() << QStringList{} << QStringList{} << 200;
    }

    // Plays one row against a fresh responder. The presenter, link opener and output are all
    // recorded, so an effect that should not happen is noticed as well as a missing one.
    void respondsAsItsTableSays() {
        QFETCH(QString, action);
        QFETCH(QVariantMap, userInfo);
        QFETCH(bool, hasWindow);
        QFETCH(QString, clickedLine);
        QFETCH(QStringList, opened);
        QFETCH(QStringList, presented);
        QFETCH(int, delayMs);

        LineCapture capture;
        OutputWriter output(capture.writeFd());
        RecordingWorkspace workspace;
        const CLIRunner runner(m_home.path());
        NotificationResponder responder(output, &workspace, runner);
        QStringList shown;
        // Returns whether a window took the item; false is what sends the responder on to its
        // fallback.
        responder.setInboxPresenter([&](const std::optional<QString> &itemId) {
            if (hasWindow)
                shown << itemId.value_or(u"<none>"_s);
            return hasWindow;
        });
        QSignalSpy handled(&responder, &NotificationResponder::responseHandled);

        responder.handle(response(action, userInfo));
        // Checked without turning the event loop: for these actions the signal comes before handle
        // returns.
        QCOMPARE(handled.size(), 1);
        QCOMPARE(handled.first().first().toInt(), delayMs);
        QCOMPARE(workspace.calls, opened);
        QCOMPARE(shown, presented);
        // Gives an unexpected line time to arrive before the output is declared empty or single.
        QTest::qWait(50);
        const QList<QByteArray> lines = capture.rawLines();
        if (clickedLine.isEmpty()) {
            QVERIFY(lines.isEmpty());
        } else {
            QCOMPARE(lines.size(), 1);
            QCOMPARE(QJsonDocument::fromJson(lines.first()).object(),
                     QJsonDocument::fromJson(clickedLine.toUtf8()).object());
        }
    }

    // A click on a notification posted for another process opens its link but writes no
    // clicked line: this process's reader never asked for that notification.
    void clickPostedForAnotherIsNotReported() {
        LineCapture capture;
        OutputWriter output(capture.writeFd());
        RecordingWorkspace workspace;
        const CLIRunner runner(m_home.path());
        NotificationResponder responder(output, &workspace, runner);
        QSignalSpy handled(&responder, &NotificationResponder::responseHandled);

        // The false argument marks the answer as one this process must not report. All else equals
        // an ordinary click with a link, so a missing line can only come from that argument.
        responder.handle(response(u"default"_s, {{u"notificationId"_s, u"n1"_s}, {u"url"_s, chatLink}}),
                         false);
        QCOMPARE(workspace.calls.size(), 1);
        QCOMPARE(handled.size(), 1);
        QTest::qWait(50);
        QVERIFY(capture.rawLines().isEmpty());
    }

    // 在 Inbox 查看 in a process without a window goes to the one that shows the interface;
    // only when none takes it does the link open instead.
    void inboxGoesToTheInterfaceElsewhere_data() {
        QTest::addColumn<bool>("taken");
        QTest::newRow("taken") << true;
        QTest::newRow("nobody") << false;
    }
    // The forwarder keeps its callback instead of calling it, which lets the test look at the
    // responder while the answer is still outstanding.
    void inboxGoesToTheInterfaceElsewhere() {
        QFETCH(bool, taken);
        LineCapture capture;
        OutputWriter output(capture.writeFd());
        RecordingWorkspace workspace;
        const CLIRunner runner(m_home.path());
        NotificationResponder responder(output, &workspace, runner);
        // Declines every item, which is the condition for the forwarder to be asked.
        responder.setInboxPresenter([](const std::optional<QString> &) { return false; });
        QStringList forwarded;
        std::function<void(bool)> finish;
        responder.setInboxForwarder(
            [&](const std::optional<QString> &itemId, std::function<void(bool)> done) {
                forwarded << itemId.value_or(u"<none>"_s);
                finish = std::move(done);
            });
        QSignalSpy handled(&responder, &NotificationResponder::responseHandled);

        responder.handle(
            response(u"OPEN_INBOX"_s, {{u"inboxItemId"_s, u"demo-001"_s}, {u"url"_s, chatLink}}));
        QCOMPARE(forwarded, QStringList{u"demo-001"_s});
        // The process waits for the answer before it may end.
        QCOMPARE(handled.size(), 0);
        // Plays the other process's answer. True means it shows the item; false leaves this
        // process to open the link itself.
        finish(taken);
        QCOMPARE(handled.size(), 1);
        QCOMPARE(handled.first().first().toInt(), 200);
        // Taken gives no workspace call and nobody gives one, so the user never gets both the
        // inbox and the link.
        QCOMPARE(workspace.calls.size(), taken ? 0 : 1);
    }

    // 忽略 runs the daemon's dismiss command through the runner it was given, reads no
    // item itself, and the process may end only once the command has finished.
    void dismissRunsTheDaemonCommand() {
        LineCapture capture;
        OutputWriter output(capture.writeFd());
        const CLIRunner runner(m_home.path());
        // No workspace is passed, because a dismissal opens nothing.
        NotificationResponder responder(output, nullptr, runner);
        QSignalSpy handled(&responder, &NotificationResponder::responseHandled);
        QSignalSpy dismissed(&responder, &NotificationResponder::itemDismissed);

        responder.handle(response(u"DISMISS_ITEM"_s, {{u"inboxItemId"_s, u"demo-001"_s}}));
        // The command has only been started at this point. Reporting earlier could let the process
        // end before the item is dismissed.
        QCOMPARE(handled.size(), 0);
        // Waits on the signal itself, with a generous limit, since a real node process has to
        // start and finish.
        QVERIFY(handled.wait(20000));
        QCOMPARE(handled.first().first().toInt(), 200);
        QCOMPARE(dismissed.size(), 1);
        QCOMPARE(dismissed.first().first().toString(), u"demo-001"_s);

        // Reads the inbox anew through the store, so the check covers what the command saved and
        // not merely the signal.
        InboxStoreBridge store;
        store.refresh();
        // The item is dereferenced directly, so demo-001 has to be part of the seeded data.
        QCOMPARE(store.itemWithId(u"demo-001"_s)->status, InboxStatus::dismissed);
        QVERIFY(capture.rawLines().isEmpty());
    }
};

// The responder needs only an event loop here, so no graphical application is created.
QTEST_GUILESS_MAIN(TestNotificationResponder)
#include "tst_NotificationResponder.moc"
