// The panel when the daemon's command-line program dies by a signal in the middle of a
// reply: what the user wrote stays in the editor and the failure is shown.
#include "PanelFixture.h"

#include "ui/inbox/InboxReplyComposerCard.h"

#include <QFile>
#include <QPlainTextEdit>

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
        panel.view->openItem(u"demo-001"_s);
        InboxReplyComposerCard *composer = panel.detail()->composerCard();
        QVERIFY(composer);
        const QString typed = u"周五前发，第二段我再改改\n谢谢"_s;
        typeText(composer->editor(), typed);
        click(composer->sendButton());
        click(panel.detail()->composerCard()->confirmButton());
        QTRY_VERIFY(panel.store.replyingIds().contains(u"demo-001"_s));

        QTRY_VERIFY_WITH_TIMEOUT(panel.view->toastMessage() && panel.view->toastMessage()->isError, 20000);
        QVERIFY(!panel.toastText().trimmed().isEmpty());
        if (!toast.isEmpty())
            QCOMPARE(panel.toastText(), toast);
        QVERIFY(!panel.store.replyingIds().contains(u"demo-001"_s));
        QCOMPARE(panel.view->draftEditsByItem().value(u"demo-001"_s), typed);
        QVERIFY(panel.detail()->composerCard());
        QCOMPARE(panel.detail()->composerCard()->editor()->toPlainText(), typed);
        // Nothing was recorded as sent, and the same text can be sent again.
        QVERIFY(!home.readItem(u"demo-001"_s).contains(u"reply"_s));
        QVERIFY(panel.detail()->composerCard()->sendButton()->isEnabled());
    }
};

QTEST_MAIN(TestInboxFaults)
#include "tst_inboxfaults.moc"
