// The reply composer: its enabled rules and titles, typing without rebuilds, the mention
// memory, send with its confirmation bar, the confirmed reply and the dismiss, down to
// the item file the stand-in daemon writes.
#include "PanelFixture.h"

#include "ui/controls/WrappingLabel.h"
#include "ui/inbox/InboxReplyComposerCard.h"
#include "ui/theme/SurfaceBox.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

using namespace Qt::StringLiterals;
using namespace panelfixture;

namespace {

// Works on its own copy, so the fixture passed in stays as it was; an existing key is replaced.
QJsonObject with(QJsonObject object, const QString &key, const QJsonValue &value) {
    object.insert(key, value);
    return object;
}

// A run that ended two minutes ago. The draft key is present even for an empty draft, which is
// what the "empty draft" row needs.
QJsonObject agentWithDraft(const QString &draft) {
    return QJsonObject{
        {u"startedAt"_s, minutesAgo(3)}, {u"finishedAt"_s, minutesAgo(2)}, {u"draft"_s, draft}};
}

} // namespace

// Tests that show a panel make the PanelHome first, because the store takes its paths from the
// environment that PanelHome sets. Declared in that order, the panel is also destroyed before the
// environment is restored and the temporary directory goes.
class TestInboxComposer : public QObject {
    Q_OBJECT

    // Opens the item in a fresh panel; the composer of its detail.
    InboxReplyComposerCard *open(Panel &panel, const QString &id) {
        // The returned card belongs to the current detail column. An action that rebuilds the
        // column replaces it, so tests fetch the card again after such a step. It is null for an
        // item without a composer, such as one already replied to.
        panel.view->openItem(id);
        return panel.detail()->composerCard();
    }

private Q_SLOTS:
    // Values in a row follow the order of the columns added here. Each row uses the id c-1, since
    // composerRules() opens that one.
    void composerRules_data() {
        QTest::addColumn<QJsonObject>("itemFile");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("editable");
        QTest::addColumn<bool>("dismissEnabled");
        QTest::addColumn<QString>("dismissTitle");
        QTest::addColumn<bool>("sendEnabled");
        // No agent object at all: the plain title, an empty editor, and nothing to send until the
        // user types.
        QTest::newRow("new, nothing drafted")
            << item(u"c-1"_s) << u"回复内容"_s << QString() << true << true << u"忽略"_s << false;
        QTest::newRow("draft") << with(item(u"c-1"_s, u"drafted"_s), u"agent"_s, agentWithDraft(u"好的"_s))
                               << u"回复草稿（可修改后发送）"_s << u"好的"_s << true << true << u"忽略"_s
                               << true;
        // Present and not empty, so the title says draft; nothing to send once trimmed.
        QTest::newRow("blank draft") << with(item(u"c-1"_s, u"drafted"_s), u"agent"_s,
                                             agentWithDraft(u"   "_s))
                                     << u"回复草稿（可修改后发送）"_s << u"   "_s << true << true << u"忽略"_s
                                     << false;
        // An empty string counts as no draft for the title, unlike the three spaces of the row
        // above.
        QTest::newRow("empty draft") << with(item(u"c-1"_s, u"drafted"_s), u"agent"_s,
                                             agentWithDraft(QString()))
                                     << u"回复内容"_s << QString() << true << true << u"忽略"_s << false;
        // Dismissing does not close the conversation: the draft can still be edited and sent, and
        // only the dismiss button is off.
        QTest::newRow("dismissed") << with(item(u"c-1"_s, u"dismissed"_s), u"agent"_s,
                                           agentWithDraft(u"好的"_s))
                                   << u"回复草稿（可修改后发送）"_s << u"好的"_s << true << false
                                   << u"已忽略"_s << true;
        // A start without a finish, under the pid of this living process, stands for a run in
        // progress. The earlier draft is still shown, but editing, sending and dismissing are all
        // locked.
        QTest::newRow("agent running")
            << with(with(item(u"c-1"_s, u"dispatched"_s), u"agent"_s,
                         QJsonObject{
                             {u"startedAt"_s, minutesAgo(1)}, {u"pid"_s, ownPid()}, {u"draft"_s, u"旧稿"_s}}),
                    u"status"_s, u"dispatched"_s)
            << u"回复草稿（可修改后发送）"_s << u"旧稿"_s << false << false << u"忽略"_s << false;
    }

    void composerRules() {
        QFETCH(QJsonObject, itemFile);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(bool, editable);
        QFETCH(bool, dismissEnabled);
        QFETCH(QString, dismissTitle);
        QFETCH(bool, sendEnabled);
        PanelHome home;
        QVERIFY(home.writeItem(itemFile));
        Panel panel;
        InboxReplyComposerCard *composer = open(panel, u"c-1"_s);
        QVERIFY(composer);
        QCOMPARE(composer->findChild<TruncatingLabel *>(u"composerTitle"_s)->text(), title);
        QCOMPARE(composer->editor()->toPlainText(), text);
        QCOMPARE(composer->editor()->isReadOnly(), !editable);
        QCOMPARE(composer->mentionCheckbox()->isEnabled(), editable);
        QCOMPARE(composer->dismissButton()->isEnabled(), dismissEnabled);
        QCOMPARE(composer->dismissButton()->titleText(), dismissTitle);
        QCOMPARE(composer->sendButton()->isEnabled(), sendEnabled);
        // From here on the expectations hold for every row, whatever the item's state: the
        // confirmation bar starts hidden and the mention starts checked, even where the check box
        // is disabled.
        QCOMPARE(composer->sendButton()->titleText(), u"发送回复"_s);
        QVERIFY(!composer->confirmBar()->isVisible());
        QCOMPARE(composer->editor()->parentWidget()->height(), InboxReplyComposerCard::editorHeight);
        QCOMPARE(composer->mentionCheckbox()->text(), u"@ 原发言人"_s);
        QVERIFY(composer->mentionCheckbox()->isChecked());
    }

    void typingTogglesSendWithoutARebuild() {
        PanelHome home;
        QVERIFY(home.writeItem(item(u"c-1"_s)));
        Panel panel;
        InboxReplyComposerCard *composer = open(panel, u"c-1"_s);
        // A rebuild would put another document widget in place, so finding the same pointer at the
        // end shows that typing only updated the existing widgets.
        QWidget *doc = panel.detail()->document();
        QVERIFY(!composer->sendButton()->isEnabled());
        typeText(composer->editor(), u"x"_s);
        QVERIFY(composer->sendButton()->isEnabled());
        // The text is kept in the reply session under the item's id as it is typed, not only in
        // the editor.
        QCOMPARE(panel.view->replySession()->replyEdits().value(u"c-1"_s), u"x"_s);
        QTest::keyClick(composer->editor(), Qt::Key_Backspace);
        QVERIFY(!composer->sendButton()->isEnabled());
        // Space, Return, space: three characters that trim to nothing, so the send button has to
        // stay off.
        typeText(composer->editor(), u" \n "_s);
        QVERIFY(!composer->sendButton()->isEnabled());
        QCOMPARE(panel.detail()->document(), doc);
        // Undo takes the typing back.
        QTest::keyClick(composer->editor(), Qt::Key_Z, Qt::ControlModifier);
        // Three characters were in the editor, so fewer than three proves the undo worked without
        // fixing how many keystrokes one undo step covers.
        QVERIFY(composer->editor()->toPlainText().size() < 3);
    }

    void mentionIsRememberedPerItem() {
        PanelHome home;
        QVERIFY(home.writeItem(item(u"a-1"_s)));
        QVERIFY(home.writeItem(item(u"b-1"_s)));
        Panel panel;
        click(open(panel, u"a-1"_s)->mentionCheckbox());
        // The fallback is true, so a missing entry would fail here; the click must have stored
        // false.
        QCOMPARE(panel.view->replySession()->mentionFlags().value(u"a-1"_s, true), false);
        // The other item keeps its checked default, and going back to a-1 must bring back the
        // unchecked box in a newly opened detail.
        QVERIFY(open(panel, u"b-1"_s)->mentionCheckbox()->isChecked());
        QVERIFY(!open(panel, u"a-1"_s)->mentionCheckbox()->isChecked());
    }

    void sendAsksForConfirmationAndCancelKeepsTheText() {
        PanelHome home;
        QVERIFY(home.writeItem(item(u"c-1"_s)));
        Panel panel;
        InboxReplyComposerCard *composer = open(panel, u"c-1"_s);
        typeText(composer->editor(), u"  周三前切换 \n"_s);
        click(composer->sendButton());
        // With value_or() a missing id shows up as a failed comparison, where dereferencing an
        // empty optional would be undefined.
        QCOMPARE(panel.view->awaitingReplyConfirmItemId().value_or(QString()), u"c-1"_s);
        composer = panel.detail()->composerCard();
        QVERIFY(composer->confirmBar()->isVisible());
        QCOMPARE(composer->confirmBar()->findChild<WrappingLabel *>(u"confirmPrompt"_s)->text(),
                 u"确认以你的身份发送到「发布计划」？"_s);
        QCOMPARE(composer->confirmButton()->titleText(), u"确认发送"_s);
        // The editor keeps the text as typed.
        QCOMPARE(composer->editor()->toPlainText(), u"  周三前切换 \n"_s);
        click(composer->cancelButton());
        composer = panel.detail()->composerCard();
        QVERIFY(!composer->confirmBar()->isVisible());
        // Cancelling has to clear the panel's pending id as well as hide the bar, and it leaves no
        // toast.
        QVERIFY(!panel.view->awaitingReplyConfirmItemId());
        QCOMPARE(composer->editor()->toPlainText(), u"  周三前切换 \n"_s);
        QVERIFY(!panel.view->toastMessage());
    }

    // Below a long conversation the bar opens out of sight: it is scrolled into view.
    void confirmationOfALongConversationIsBroughtIntoView() {
        PanelHome home;
        QJsonObject long_ = item(u"c-1"_s);
        QJsonArray messages;
        // Fourteen messages make the column taller than its viewport; with the fixture's usual two
        // the bar might be in view from the start.
        for (int n = 1; n <= 14; ++n)
            messages.append(
                storefixtures::message(n, u"小林"_s, u"第 %1 条：周五之前能看一下新版首页吗？"_s.arg(n)));
        long_[u"messages"_s] = messages;
        // Keeps the item consistent with its last message number.
        long_[u"lastNumber"_s] = 14;
        QVERIFY(home.writeItem(long_));
        Panel panel;
        InboxReplyComposerCard *composer = open(panel, u"c-1"_s);
        typeText(composer->editor(), u"好的"_s);
        QScrollArea *scroll = panel.detail()->scrollArea();
        // Typing may have scrolled to the editor, so the test goes back to the top. The send
        // button is then out of view, but isVisible() is still true for it and click() accepts it.
        scroll->verticalScrollBar()->setValue(0);
        click(composer->sendButton());
        QWidget *bar = panel.detail()->composerCard()->confirmBar();
        QVERIFY(bar->isVisible());
        // Maps the bar into viewport coordinates and asks for all of it; a bar that is cut off at
        // the edge does not count.
        const auto barInView = [&] {
            const QRect shown(bar->mapTo(scroll->viewport(), QPoint(0, 0)), bar->size());
            return scroll->viewport()->rect().contains(shown);
        };
        // Retried because the scrolling may happen on a later turn of the event loop, once the
        // layout knows the bar's place.
        QTRY_VERIFY(barInView());
        // The position was set to 0 above, so a positive value shows that the panel did the
        // scrolling.
        QVERIFY(scroll->verticalScrollBar()->value() > 0);
    }

    void refusals() {
        PanelHome home;
        QVERIFY(home.writeItem(with(item(u"c-1"_s, u"drafted"_s), u"agent"_s, agentWithDraft(u"草稿"_s))));
        Panel panel;
        InboxReplyComposerCard *composer = open(panel, u"c-1"_s);
        click(composer->sendButton());
        composer = panel.detail()->composerCard();
        QVERIFY(composer->confirmBar()->isVisible());
        // Emptied after the bar opened: confirming is refused and the bar stays.
        composer->editor()->selectAll();
        QTest::keyClick(composer->editor(), Qt::Key_Delete);
        // Only the send button follows the text. The confirm button can still be pressed, so
        // confirming has to check the text again.
        QVERIFY(!composer->sendButton()->isEnabled());
        click(composer->confirmButton());
        QCOMPARE(panel.toastText(), u"回复内容不能为空"_s);
        QVERIFY(panel.view->toastMessage()->isError);
        QVERIFY(panel.detail()->composerCard()->confirmBar()->isVisible());
        // The status on disk is unchanged, so the refused reply did not mark the item as replied.
        QCOMPARE(home.readItem(u"c-1"_s).value(u"status"_s).toString(), u"drafted"_s);

        // Ctrl+Enter with nothing to send presses nothing.
        QTest::keyClick(panel.detail()->activeReplyTextView(), Qt::Key_Escape);
        // Escape in the editor closes the bar. The card and the editor are looked up anew for each
        // step because the column may have been rebuilt.
        QVERIFY(!panel.detail()->composerCard()->confirmBar()->isVisible());
        QTest::keyClick(panel.detail()->activeReplyTextView(), Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(!panel.view->awaitingReplyConfirmItemId());
    }

    void sendWithNothingIsRefused() {
        PanelHome home;
        QVERIFY(home.writeItem(with(item(u"c-1"_s, u"drafted"_s), u"agent"_s, agentWithDraft(u"草稿"_s))));
        Panel panel;
        InboxReplyComposerCard *composer = open(panel, u"c-1"_s);
        // The button was enabled when built; the text went away since.
        composer->editor()->setPlainText(u"  "_s);
        // Switched on by hand, since a disabled button would ignore the click and the check behind
        // it would never run.
        composer->sendButton()->setEnabled(true);
        click(composer->sendButton());
        QCOMPARE(panel.toastText(), u"请先生成草稿或输入回复内容"_s);
        QVERIFY(panel.view->toastMessage()->isError);
        // The refusal comes before the confirmation step, so no item is left waiting for one.
        QVERIFY(!panel.view->awaitingReplyConfirmItemId());
    }

    // Both rows go through the same steps and must end in the same file; only the way of pressing
    // send and confirm differs.
    void confirmedReplyThroughTheStandIn_data() {
        QTest::addColumn<bool>("keyboard");
        QTest::newRow("mouse") << false;
        QTest::newRow("ctrl+enter") << true;
    }

    void confirmedReplyThroughTheStandIn() {
        QFETCH(bool, keyboard);
        PanelHome home;
        QVERIFY(home.seed());
        Panel panel;
        // A widget gets keyboard focus only in an active window, and activation may take a while,
        // hence the retried focus checks below.
        panel.view->activateWindow();
        InboxReplyComposerCard *composer = open(panel, u"demo-001"_s);
        composer->editor()->setFocus();
        QTRY_VERIFY(composer->editor()->hasFocus());
        // The spaces in front and the Return at the end are there to be trimmed: the item file
        // must hold just the sentence.
        typeText(composer->editor(), u"  收到，周五发。\n"_s);
        // Turns the mention off, which is why the list of mentioned users is expected to be empty
        // in the file.
        click(composer->mentionCheckbox());
        if (keyboard) {
            // The click left the focus on the check box; the keyboard user goes back.
            composer->editor()->setFocus();
            QTRY_VERIFY(composer->editor()->hasFocus());
            QTest::keyClick(composer->editor(), Qt::Key_Return, Qt::ControlModifier);
        } else {
            click(composer->sendButton());
        }
        composer = panel.detail()->composerCard();
        QVERIFY(composer->confirmBar()->isVisible());
        if (keyboard) {
            // The test has not set the focus since the bar opened: the panel itself must leave it
            // in the current editor, so that a second Ctrl+Enter confirms.
            QCOMPARE(QApplication::focusWidget(), composer->editor());
            QTest::keyClick(composer->editor(), Qt::Key_Return, Qt::ControlModifier);
        } else {
            click(composer->confirmButton());
        }
        // Compared without waiting, so the panel has to show the sending state within the click or
        // key press, before the CLI can answer.
        QCOMPARE(panel.toastText(), u"正在发送到「周五发版排期」…"_s);
        // While it goes out the composer is closed for input.
        composer = panel.detail()->composerCard();
        QVERIFY(!composer->confirmBar()->isVisible());
        QCOMPARE(composer->sendButton()->titleText(), u"发送中…"_s);
        QVERIFY(!composer->sendButton()->isEnabled());
        QVERIFY(composer->editor()->isReadOnly());
        QVERIFY(!composer->mentionCheckbox()->isEnabled());
        QVERIFY(!composer->dismissButton()->isEnabled());

        // The reply goes through a separate process, so the outcome gets up to 20 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(panel.toastText(), u"已回复到「周五发版排期」"_s, 20000);
        const QJsonObject file = home.readItem(u"demo-001"_s);
        QCOMPARE(file.value(u"status"_s).toString(), u"replied"_s);
        QCOMPARE(file.value(u"reply"_s).toObject().value(u"text"_s).toString(), u"收到，周五发。"_s);
        QCOMPARE(file.value(u"reply"_s).toObject().value(u"mentionedUserIds"_s).toArray(), QJsonArray());
        // A sent text is dropped from the session; aFailedReplyKeepsTheText() covers the opposite
        // outcome.
        QVERIFY(!panel.view->replySession()->replyEdits().contains(u"demo-001"_s));
        QVERIFY(panel.detail()->document()->findChild<QWidget *>(u"repliedSection"_s));
        // A replied item shows the reply section in place of the composer.
        QVERIFY(!panel.detail()->composerCard());
    }

    void aFailedReplyKeepsTheText() {
        PanelHome home;
        QVERIFY(home.seed());
        Panel panel;
        InboxReplyComposerCard *composer = open(panel, u"demo-001"_s);
        typeText(composer->editor(), u"留着"_s);
        click(composer->sendButton());
        // The daemon loses the item before the reply reaches it.
        QVERIFY(home.removeItem(u"demo-001"_s));
        click(panel.detail()->composerCard()->confirmButton());
        // The first toast only says that sending has begun, so waiting for just any toast would
        // end too early; this one must be an error.
        QTRY_VERIFY_WITH_TIMEOUT(panel.view->toastMessage() && panel.view->toastMessage()->isError, 20000);
        QCOMPARE(panel.toastText(), u"找不到条目 demo-001"_s);
        QCOMPARE(panel.view->replySession()->replyEdits().value(u"demo-001"_s), u"留着"_s);
    }

    // A run's start is one sync and its outcome another, each rebuilding the column at
    // most once: the store's notice and the completion that follows it are one sync.
    void eachRunSyncsThePanelOnce_data() {
        // The two numbers are what the click alone may cause; the outcome's share is added in the
        // test itself.
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("syncsAtStart");
        QTest::addColumn<int>("rebuildsAtStart");
        QTest::newRow("confirmed reply") << u"confirm"_s << 1 << 1;
        QTest::newRow("dispatch") << u"dispatch"_s << 1 << 1;
        // A dismissal announces no start; its outcome is the way back to the list.
        QTest::newRow("dismiss") << u"dismiss"_s << 0 << 0;
    }

    void eachRunSyncsThePanelOnce() {
        QFETCH(QString, action);
        QFETCH(int, syncsAtStart);
        QFETCH(int, rebuildsAtStart);
        PanelHome home;
        QVERIFY(home.seed());
        Panel panel;
        InboxReplyComposerCard *composer = open(panel, u"demo-001"_s);
        if (action == u"confirm"_s) {
            typeText(composer->editor(), u"收到"_s);
            click(composer->sendButton());
            composer = panel.detail()->composerCard();
        }
        // Made after the confirmation bar has opened, so only the run's own syncs are counted.
        // Being declared after the panel, it is destroyed before the widgets it observes.
        const SyncCounter counter(panel);
        if (action == u"confirm"_s)
            click(composer->confirmButton());
        else if (action == u"dispatch"_s)
            click(panel.detail()->dispatchCard()->button());
        else
            click(composer->dismissButton());
        // Read straight after the click, before the test waits on the event loop, so the outcome
        // is not mixed in.
        QCOMPARE(counter.syncs, syncsAtStart);
        QCOMPARE(counter.rebuilds, rebuildsAtStart);

        // Zero runs in flight means the session has taken in the outcome; only then is the second
        // sync due.
        QTRY_COMPARE_WITH_TIMEOUT(panel.view->replySession()->runsInFlight(), 0, 20000);
        QTRY_COMPARE(counter.syncs, syncsAtStart + 1);
        // Nothing else is left waiting for a later turn.
        QCoreApplication::processEvents();
        // The second turn handles what the first one may have posted, so a late extra sync would
        // show in the count.
        QCoreApplication::processEvents();
        QCOMPARE(counter.syncs, syncsAtStart + 1);
        // An upper bound, because an outcome such as a dismissal may leave the detail without
        // building a new column.
        QVERIFY(counter.rebuilds <= rebuildsAtStart + 1);
        if (action == u"confirm"_s) {
            QCOMPARE(panel.toastText(), u"已回复到「周五发版排期」"_s);
            // Here the bound is exact: the composer has to give way to the reply section, which
            // takes one rebuild, so the total is 1 + 1 = 2.
            QCOMPARE(counter.rebuilds, rebuildsAtStart + 1);
            QVERIFY(panel.detail()->document()->findChild<QWidget *>(u"repliedSection"_s));
        } else if (action == u"dismiss"_s) {
            QCOMPARE(panel.toastText(), u"已忽略 demo-001"_s);
            QVERIFY(!panel.isShowingDetail());
        } else {
            QCOMPARE(panel.toastText(), u"Agent 草稿已就绪，请审阅后发送"_s);
        }
    }

    void dismissReturnsToTheList() {
        PanelHome home;
        QVERIFY(home.seed());
        Panel panel;
        click(open(panel, u"demo-007"_s)->dismissButton());
        QTRY_VERIFY_WITH_TIMEOUT(!panel.isShowingDetail(), 20000);
        QCOMPARE(panel.toastText(), u"已忽略 demo-007"_s);
        QCOMPARE(home.readItem(u"demo-007"_s).value(u"status"_s).toString(), u"dismissed"_s);
        // The row is -1 because the list's current filter no longer includes the dismissed item,
        // even though its file still exists.
        QCOMPARE(panel.list()->model()->rowOfId(u"demo-007"_s), -1);
        // Moves the manual clock three seconds on, so the toast expires without a real wait.
        panel.clock.advance(3000);
        QVERIFY(!panel.view->toastMessage());
        // Dismissed now: the button says so and stays off.
        panel.list()->filterControl()->setSelectedIndex(1);
        // Opened again under the other filter, the item must show its dismissed state in a newly
        // fetched composer.
        InboxReplyComposerCard *composer = open(panel, u"demo-007"_s);
        QCOMPARE(composer->dismissButton()->titleText(), u"已忽略"_s);
        QVERIFY(!composer->dismissButton()->isEnabled());
    }
};

// The moc output is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_MAIN(TestInboxComposer)
#include "tst_inboxcomposer.moc"
