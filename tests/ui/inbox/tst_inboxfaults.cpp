// The panel when the daemon's command-line program misbehaves in the middle of a reply:
// it dies by a signal, or floods its output. What the user wrote stays in the editor, the
// failure is shown, and the interface keeps answering.
#include "PanelFixture.h"

#include "store/CLICommandResult.h"
#include "ui/inbox/InboxReplyComposerCard.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace panelfixture;

namespace {

// A stand-in program that hands everything to the stand-in daemon except a reply, during
// which it writes what it is told and then kills itself with SIGKILL.
bool writeDyingCli(const QString &path, const QString &realCli, const QString &beforeDying) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QString script = uR"JS('use strict';
const args = process.argv.slice(2);
if (args[0] === 'inbox' && args[1] === 'reply') {
  %2
  setTimeout(() => process.kill(process.pid, 'SIGKILL'), 300);
} else {
  const run = require('node:child_process').spawnSync(process.execPath, [%1, ...args], { stdio: 'inherit' });
  process.exit(run.status === null ? 1 : run.status);
}
)JS"_s.arg(u"'"_s + realCli + u"'"_s, beforeDying);
    return file.write(script.toUtf8()) > 0;
}

// A stand-in program whose reply writes `bytes` bytes to one stream, shaped as one line or
// as many, and then exits with `exitCode`.
bool writeFloodingCli(const QString &path, const QString &stream, bool oneLine, qint64 bytes, int exitCode) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QString script = uR"JS('use strict';
const unit = %3 ? 'e'.repeat(65536) : 'progress 0123456789\n'.repeat(3277);
let left = %2;
const out = process.%1;
(function more() {
  while (left > 0) {
    const piece = unit.slice(0, Math.min(left, unit.length));
    left -= piece.length;
    if (!out.write(piece)) return out.once('drain', more);
  }
  process.exitCode = %4;
})();
)JS"_s.arg(stream, QString::number(bytes), oneLine ? u"true"_s : u"false"_s, QString::number(exitCode));
    return file.write(script.toUtf8()) > 0;
}

// The longest the main thread went without running a 10 ms timer, while it lives.
class StallWatch : public QObject {
public:
    StallWatch() {
        m_sinceTick.start();
        connect(&m_timer, &QTimer::timeout, this,
                [this] { m_longest = qMax(m_longest, m_sinceTick.restart()); });
        m_timer.start(10);
    }
    qint64 longestMs() const { return qMax(m_longest, m_sinceTick.elapsed()); }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    qint64 m_longest = 0;
};

constexpr qint64 hangMs = 1000;

// Types `typed` as the reply to demo-001, sends it and confirms; true once the reply runs.
bool startReply(Panel &panel, const QString &typed) {
    panel.view->openItem(u"demo-001"_s);
    InboxReplyComposerCard *composer = panel.detail()->composerCard();
    if (!composer)
        return false;
    typeText(composer->editor(), typed);
    click(composer->sendButton());
    click(panel.detail()->composerCard()->confirmButton());
    return QTest::qWaitFor([&] { return panel.store.replyingIds().contains(u"demo-001"_s); });
}

} // namespace

class TestInboxFaults : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void replyCliKilledBySignal_data() {
        QTest::addColumn<QString>("beforeDying");
        QTest::addColumn<QString>("toast"); // empty: any text
        QTest::newRow("silent") << QString() << u"命令执行失败（退出码 9）"_s;
        QTest::newRow("half a line on stdout") << u"process.stdout.write('正在发');"_s << QString();
        QTest::newRow("a line on stderr") << u"process.stderr.write('sending\\n');"_s << u"sending"_s;
    }

    void replyCliKilledBySignal() {
        QFETCH(QString, beforeDying);
        QFETCH(QString, toast);
        PanelHome home;
        QVERIFY(home.seed());
        const QString dying = home.tree.home + u"/dying-cli.js"_s;
        QVERIFY(writeDyingCli(dying, cliPath(), beforeDying));
        ScopedEnv cli("BURROWLY_CLI_PATH", dying.toUtf8());

        Panel panel;
        const QString typed = u"周五前发，第二段我再改改\n谢谢"_s;
        QVERIFY(startReply(panel, typed));

        QTRY_VERIFY_WITH_TIMEOUT(panel.view->toastMessage() && panel.view->toastMessage()->isError, 20000);
        QVERIFY(!panel.toastText().trimmed().isEmpty());
        if (!toast.isEmpty())
            QCOMPARE(panel.toastText(), toast);
        QVERIFY(!panel.store.replyingIds().contains(u"demo-001"_s));
        QCOMPARE(panel.view->replySession()->replyEdits().value(u"demo-001"_s), typed);
        QVERIFY(panel.detail()->composerCard());
        QCOMPARE(panel.detail()->composerCard()->editor()->toPlainText(), typed);
        // Nothing was recorded as sent, and the same text can be sent again.
        QVERIFY(!home.readItem(u"demo-001"_s).contains(u"reply"_s));
        QVERIFY(panel.detail()->composerCard()->sendButton()->isEnabled());
    }

    void replyCliFloodsItsOutput_data() {
        QTest::addColumn<QString>("stream");
        QTest::addColumn<bool>("oneLine");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("toastStart");
        const qint64 mb = 1000 * 1000;
        QTest::newRow("600 kB line on stderr") << u"stderr"_s << true << 600 * 1000LL << 1 << u"eeee"_s;
        QTest::newRow("50 MB line on stderr") << u"stderr"_s << true << 50 * mb << 1 << u"eeee"_s;
        QTest::newRow("50 MB of lines on stdout")
            << u"stdout"_s << false << 50 * mb << 1 << u"progress 0123456789"_s;
        QTest::newRow("50 MB on stdout, success") << u"stdout"_s << false << 50 * mb << 0 << QString();
    }

    void replyCliFloodsItsOutput() {
        QFETCH(QString, stream);
        QFETCH(bool, oneLine);
        QFETCH(qint64, bytes);
        QFETCH(int, exitCode);
        QFETCH(QString, toastStart);
        PanelHome home;
        QVERIFY(home.seed());
        const QString flooding = home.tree.home + u"/flooding-cli.js"_s;
        QVERIFY(writeFloodingCli(flooding, stream, oneLine, bytes, exitCode));
        ScopedEnv cli("BURROWLY_CLI_PATH", flooding.toUtf8());

        Panel panel;
        const QString typed = u"周五前发"_s;
        QVERIFY(startReply(panel, typed));

        StallWatch watch;
        QTRY_VERIFY_WITH_TIMEOUT(!panel.store.replyingIds().contains(u"demo-001"_s), 60000);
        // Let the outcome reach the footer and be painted.
        QTest::qWait(100);
        qInfo("longest main-thread stall: %lld ms", watch.longestMs());
        QVERIFY2(watch.longestMs() < hangMs, qPrintable(QString::number(watch.longestMs())));

        QVERIFY(panel.view->toastMessage());
        QCOMPARE(panel.view->toastMessage()->isError, exitCode != 0);
        if (!toastStart.isEmpty()) {
            QVERIFY2(panel.toastText().startsWith(toastStart), qPrintable(panel.toastText().left(80)));
            // One line for the eye, not the whole flood.
            QVERIFY2(panel.toastText().size() <= CLICommandResult::maxMessageLength,
                     qPrintable(QString::number(panel.toastText().size())));
            QCOMPARE(panel.view->replySession()->replyEdits().value(u"demo-001"_s), typed);
            QCOMPARE(panel.detail()->composerCard()->editor()->toPlainText(), typed);
        }
    }
};

QTEST_MAIN(TestInboxFaults)
#include "tst_inboxfaults.moc"
