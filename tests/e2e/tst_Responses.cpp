// Answers to notifications in the real notifier child: dunst clicks and menu actions reach
// the process that posted, which reports the click, opens the link through xdg-open and
// dismisses through the daemon's program.
#include "DesktopSession.h"
#include "DesktopStack.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString chatLink = u"https://chat.example.com/c/42"_s;

// A notifier child whose input stays open while the test talks to it.
class Daemon {
public:
    explicit Daemon(const QProcessEnvironment &env) {
        m_process.setProcessEnvironment(env);
        m_process.start(companionPath(), {u"--daemon"_s});
    }
    // End of input is the child's cue to exit; kill comes only after ten seconds without that. The
    // last wait reaps a killed child before the QProcess member is destroyed. After finish() has
    // succeeded, these calls find no running process and do nothing.
    ~Daemon() {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(3000);
    }
    bool started() { return m_process.waitForStarted(5000); }
    void send(const QByteArray &line) { m_process.write(line + '\n'); }
    // Returns all the output since the start, not just what is new, because m_buffer is never
    // trimmed. A last line that has only half arrived parses to an empty object here and is parsed
    // again, whole, on a later call.
    QList<QJsonObject> lines() {
        m_buffer += m_process.readAllStandardOutput();
        QList<QJsonObject> out;
        for (const QByteArray &line : m_buffer.split('\n'))
            if (!line.isEmpty())
                out << QJsonDocument::fromJson(line).object();
        return out;
    }
    // Counts from here are cumulative, so a test waits for 1, then 2, then 3 results. A half-read
    // line has no type yet and is left out until the rest arrives.
    QList<QJsonObject> linesOfType(const QString &type) {
        QList<QJsonObject> out;
        for (const QJsonObject &line : lines())
            if (line.value(u"type"_s).toString() == type)
                out << line;
        return out;
    }
    // Gives -1 if the child is still running ten seconds after its input closed, so comparing with
    // 0 also catches a hang.
    int finish() {
        m_process.closeWriteChannel();
        return m_process.waitForFinished(10000) ? m_process.exitCode() : -1;
    }

private:
    QProcess m_process;
    QByteArray m_buffer;
};

// An item that can't be opened or parsed gives an empty string, so a caller that polls simply
// tries again.
QString itemStatus(const QString &home, const QString &id) {
    QFile file(home + u"/.local/state/burrowly-channel/inbox/items/"_s + id + u".json"_s);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value(u"status"_s).toString();
}

} // namespace

class TestResponses : public QObject {
    Q_OBJECT

    std::unique_ptr<DesktopStack> m_stack;
    QTemporaryDir m_tools;
    QProcessEnvironment m_env;

private Q_SLOTS:
    void initTestCase() {
        m_stack = std::make_unique<DesktopStack>();
        QVERIFY2(m_stack->start(), qPrintable(m_stack->errorString()));
        // The environment is taken from the running stack, and before any Daemon is built, since
        // each one hands m_env to its child at construction.
        m_env = m_stack->environment();
        QVERIFY(installRecordingOpener(m_tools.path(), m_env));
        QVERIFY(seedDemoDaemon(m_env));
    }

    void cleanupTestCase() { m_stack.reset(); }

    void clickOpensTheLinkAndDismissRunsTheCommand() {
        Daemon daemon(m_env);
        QVERIFY(daemon.started());
        // The first raw string ends just inside the opening quote of the url value. The link is
        // spliced in unescaped, which works as it holds no quote or backslash.
        daemon.send(R"({"cmd":"notify","id":"n1","title":"小林 提到了你","body":"看一下","url":")" +
                    chatLink.toUtf8() + R"(","inboxItemId":"demo-001"})");
        QTRY_COMPARE_WITH_TIMEOUT(daemon.linesOfType(u"result"_s).size(), 1, 10000);
        QCOMPARE(daemon.linesOfType(u"result"_s).first().value(u"ok"_s), QJsonValue(true));

        // A click on the notification itself.
        QCOMPARE(dunstctl(m_env, {u"action"_s, u"0"_s}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(daemon.linesOfType(u"clicked"_s).size(), 1, 10000);
        // Compares the whole object, so an extra or missing field fails too.
        QCOMPARE(daemon.linesOfType(u"clicked"_s).first(),
                 QJsonObject({{u"type"_s, u"clicked"_s}, {u"id"_s, u"n1"_s}, {u"url"_s, chatLink}}));
        QFile opened(m_tools.filePath(u"opened"_s));
        QTRY_VERIFY_WITH_TIMEOUT(opened.exists(), 10000);
        QVERIFY(opened.open(QIODevice::ReadOnly));
        QCOMPARE(opened.readAll().trimmed(), chatLink.toUtf8());

        // 忽略 through the server's menu.
        daemon.send(
            R"({"cmd":"notify","id":"n2","title":"阿杰 提到了你","body":"?","inboxItemId":"demo-002"})");
        QTRY_COMPARE_WITH_TIMEOUT(daemon.linesOfType(u"result"_s).size(), 2, 10000);
        // Without this check, an item already dismissed at the start would satisfy the wait below
        // at once.
        QVERIFY(itemStatus(m_stack->homeDir(), u"demo-002"_s) != u"dismissed"_s);
        QVERIFY(m_stack->chooseMenuAction(u"DISMISS_ITEM"_s));
        QCOMPARE(dunstctl(m_env, {u"context"_s}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(itemStatus(m_stack->homeDir(), u"demo-002"_s), u"dismissed"_s, 15000);

        // 在 Inbox 查看 brings up the inbox window.
        QVERIFY(desktop::visibleWindows(*m_stack, u"Burrowly Inbox"_s).isEmpty());
        daemon.send(
            R"({"cmd":"notify","id":"n3","title":"苏禾 提到了你","body":"?","inboxItemId":"demo-003"})");
        QTRY_COMPARE_WITH_TIMEOUT(daemon.linesOfType(u"result"_s).size(), 3, 10000);
        QVERIFY(m_stack->chooseMenuAction(u"OPEN_INBOX"_s));
        QCOMPARE(dunstctl(m_env, {u"context"_s}), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!desktop::visibleWindows(*m_stack, u"Burrowly Inbox"_s).isEmpty(), 10000);

        // Once the child has exited no more output can come, so the count below is final: still 1,
        // meaning neither menu action was reported as a click.
        QCOMPARE(daemon.finish(), 0);
        QCOMPARE(daemon.linesOfType(u"clicked"_s).size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestResponses)
#include "tst_Responses.moc"
