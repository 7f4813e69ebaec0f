// The reply session without any widget: the per-item edits, the send, confirm, cancel,
// dispatch and dismiss flows over the real store and the stand-in daemon CLI, and what it
// tells the panel (toasts, replaced text, dismissed items, syncs).
#include "PanelFixture.h"

#include "ui/inbox/InboxReplySession.h"

#include <QSignalSpy>

using namespace Qt::StringLiterals;
using namespace panelfixture;

// Both types travel through QVariant here: dispatchOutcomes_data puts AgentSetup in a data column,
// and dispatchOutcomes reads a CLICommandResult back out of a spy's arguments. The declarations
// have to stand at file scope ahead of those uses.
Q_DECLARE_METATYPE(CLICommandResult)
Q_DECLARE_METATYPE(CLICommandResult::AgentSetup)

namespace {

// Works on its own copy, so the caller's object stays as it was. The result looks like a finished
// agent run: started three minutes ago, finished two minutes ago, with the draft in the same agent
// object. An agent entry already present is replaced, not merged.
QJsonObject withDraft(QJsonObject object, const QString &draft) {
    object.insert(u"status"_s, u"drafted"_s);
    object.insert(
        u"agent"_s,
        QJsonObject{{u"startedAt"_s, minutesAgo(3)}, {u"finishedAt"_s, minutesAgo(2)}, {u"draft"_s, draft}});
    return object;
}

// The store over the current home and a session on it, with spies on what the session says.
struct Session {
    // Members are built before this body runs, so the spies are already listening during the first
    // refresh. A signal the session sent because of it would show up in the counts the tests
    // compare with 0 or 1.
    Session() { store.refresh(); }

    // Dereferences without a check, so the id must be in the store as of its last refresh. The
    // copy it returns outlives later changes: tests keep it as what the user saw, even after the
    // item's file is removed.
    InboxItem item(const QString &id) const { return *store.itemWithId(id); }
    // toastRequested carries the text as argument 0 and the error flag as argument 1. Without a
    // toast this gives a null string and the next helper gives false, so neither reads from an
    // empty spy.
    QString lastToast() const { return toasts.isEmpty() ? QString() : toasts.last().at(0).toString(); }
    bool lastToastIsError() const { return !toasts.isEmpty() && toasts.last().at(1).toBool(); }
    // qWaitFor keeps the event loop turning, which the command needs to report its end. After 20
    // seconds it gives up and returns false, hence the QVERIFY around each call.
    bool waitForRuns() const {
        return QTest::qWaitFor([this] { return session.runsInFlight() == 0; }, 20000);
    }

    // The order of these members matters. The session takes the store's address and the spies take
    // the session's, so they are built in this order and torn down in reverse: spies, session,
    // store.
    InboxStoreBridge store;
    InboxReplySession session{&store};
    QSignalSpy changed{&session, &InboxReplySession::changed};
    QSignalSpy toasts{&session, &InboxReplySession::toastRequested};
    QSignalSpy replaced{&session, &InboxReplySession::replyTextReplaced};
    QSignalSpy dismissed{&session, &InboxReplySession::itemDismissed};
    QSignalSpy setupNeeded{&session, &InboxReplySession::agentSetupNeeded};
};

} // namespace

// In the tests that use Session, the PanelHome is made and filled first, so the refresh in the
// Session constructor finds the items. Expected counts are totals since that constructor, not
// since the last step.
class TestInboxReplySession : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        // Registered ahead of the spies, so that a recorded CLICommandResult can be read back as
        // that type.
        qRegisterMetaType<CLICommandResult>();
        // The session is a plain object: no widget, not even an application that could make one.
        QVERIFY(!qobject_cast<QGuiApplication *>(QCoreApplication::instance()));
    }

    // Two items, one without a draft and one with, show that note, text and mention are stored
    // under the item's id: what is set on a-1 must not show on b-1.
    void editsAreKeptPerItem() {
        PanelHome home;
        QVERIFY(home.writeItem(item(u"a-1"_s)));
        QVERIFY(home.writeItem(withDraft(item(u"b-1"_s), u"草稿"_s)));
        Session s;
        // Nothing typed: the agent's draft, or nothing; the mention is on.
        QCOMPARE(s.session.replyText(s.item(u"a-1"_s)), QString());
        QCOMPARE(s.session.replyText(s.item(u"b-1"_s)), u"草稿"_s);
        QVERIFY(s.session.mention(u"a-1"_s));
        QCOMPARE(s.session.note(u"a-1"_s), QString());

        s.session.setNote(u"a-1"_s, u"短一点"_s);
        // The surrounding blanks and the newline are there on purpose: the text must come back
        // exactly as typed.
        s.session.setReplyText(u"a-1"_s, u" 好 \n"_s);
        s.session.setMention(u"a-1"_s, false);
        // An emptied editor is an edit too: the draft does not come back.
        s.session.setReplyText(u"b-1"_s, QString());
        QCOMPARE(s.session.note(u"a-1"_s), u"短一点"_s);
        QCOMPARE(s.session.replyText(s.item(u"a-1"_s)), u" 好 \n"_s);
        QVERIFY(!s.session.mention(u"a-1"_s));
        QCOMPARE(s.session.replyText(s.item(u"b-1"_s)), QString());
        // Only the text of b-1 was touched, so its note is still empty and its mention still on,
        // although both were changed for a-1.
        QCOMPARE(s.session.note(u"b-1"_s), QString());
        QVERIFY(s.session.mention(u"b-1"_s));
        // Edits are the user's own: nothing is announced for them.
        QCOMPARE(s.changed.size(), 0);
        QCOMPARE(s.replaced.size(), 0);
    }

    // A null draft stands for an item without an agent entry, and an empty optional for an editor
    // nobody touched. In the "blank typing" row the item does have a usable draft, yet the blank
    // edit wins over it and the send is refused.
    void sendOpensTheConfirmationOrRefuses_data() {
        QTest::addColumn<QString>("draft");
        QTest::addColumn<std::optional<QString>>("edit");
        QTest::addColumn<bool>("opens");
        QTest::newRow("typed text") << QString() << std::optional<QString>(u" 好 \n"_s) << true;
        QTest::newRow("the agent's draft, untouched") << u"草稿"_s << std::optional<QString>() << true;
        QTest::newRow("nothing at all") << QString() << std::optional<QString>() << false;
        QTest::newRow("blank typing") << u"草稿"_s << std::optional<QString>(u" \n\t"_s) << false;
        QTest::newRow("blank draft") << u"   "_s << std::optional<QString>() << false;
    }

    void sendOpensTheConfirmationOrRefuses() {
        QFETCH(QString, draft);
        QFETCH(std::optional<QString>, edit);
        QFETCH(bool, opens);
        PanelHome home;
        // isNull, not isEmpty, picks the plain item: the draft of three spaces is not null and
        // must reach the store as a draft.
        QVERIFY(home.writeItem(draft.isNull() ? item(u"c-1"_s) : withDraft(item(u"c-1"_s), draft)));
        Session s;
        if (edit)
            s.session.setReplyText(u"c-1"_s, *edit);
        s.session.send(s.item(u"c-1"_s));
        QCOMPARE(s.session.confirmingItemId().has_value(), opens);
        // Opening the confirmation is announced once. A refusal changes nothing on the panel and
        // speaks through the toast alone.
        QCOMPARE(s.changed.size(), opens ? 1 : 0);
        if (opens) {
            QCOMPARE(*s.session.confirmingItemId(), u"c-1"_s);
            QVERIFY(s.toasts.isEmpty());
        } else {
            QCOMPARE(s.lastToast(), u"请先生成草稿或输入回复内容"_s);
            QVERIFY(s.lastToastIsError());
        }
        // The edit stays as typed; only what goes out is trimmed.
        QCOMPARE(s.session.replyEdit(u"c-1"_s), edit);
        // Sending runs no command yet, since that waits for confirm.
        QCOMPARE(s.session.runsInFlight(), 0);

        // Cancelling is the second announcement, after the one for opening, and it leaves the
        // typed text for another try.
        if (opens) {
            s.session.cancel();
            QVERIFY(!s.session.confirmingItemId());
            QCOMPARE(s.changed.size(), 2);
            QCOMPARE(s.session.replyEdit(u"c-1"_s), edit);
        }
    }

    // Follows one reply to its end: send opens the bar, confirm closes it and starts the command,
    // and the finished command leaves its result in the item's file.
    void confirmSendsTheTrimmedTextOnce() {
        PanelHome home;
        QVERIFY(home.seed());
        Session s;
        const InboxItem shown = s.item(u"demo-001"_s);
        s.session.setReplyText(shown.id, u"  收到，周五发。\n"_s);
        s.session.setMention(shown.id, false);
        s.session.send(shown);
        s.session.confirm(shown);
        // These four checks come before the event loop turns again, so they show what confirm does
        // at once: the bar is closed, the progress toast is out, one run is counted and the store
        // marks the item as replying.
        QVERIFY(!s.session.confirmingItemId());
        QCOMPARE(s.lastToast(), u"正在发送到「周五发版排期」…"_s);
        QCOMPARE(s.session.runsInFlight(), 1);
        QVERIFY(s.store.replyingIds().contains(shown.id));
        QVERIFY(s.waitForRuns());

        QCOMPARE(s.lastToast(), u"已回复到「周五发版排期」"_s);
        QVERIFY(!s.lastToastIsError());
        const QJsonObject reply = home.readItem(shown.id).value(u"reply"_s).toObject();
        QCOMPARE(reply.value(u"text"_s).toString(), u"收到，周五发。"_s);
        // With the mention switched off, the stored reply names no users.
        QCOMPARE(reply.value(u"mentionedUserIds"_s).toArray(), QJsonArray());
        // A delivered reply drops the edit, unlike a failed one.
        QVERIFY(!s.session.replyEdit(shown.id));
        // The store's own notices bring the panel up to date; the session asks only for the
        // confirmation bar it opened.
        QCOMPARE(s.changed.size(), 1);
    }

    // The text can change while the confirmation is open, so confirm checks it again. Here send
    // passes on the draft, then a blank edit hides that draft. The bar stays open and no command
    // starts.
    void confirmRefusesBlankText() {
        PanelHome home;
        QVERIFY(home.writeItem(withDraft(item(u"c-1"_s), u"草稿"_s)));
        Session s;
        s.session.send(s.item(u"c-1"_s));
        s.session.setReplyText(u"c-1"_s, u"  "_s);
        s.session.confirm(s.item(u"c-1"_s));
        QCOMPARE(s.lastToast(), u"回复内容不能为空"_s);
        QVERIFY(s.lastToastIsError());
        QCOMPARE(s.session.confirmingItemId(), std::optional<QString>(u"c-1"_s));
        QCOMPARE(s.session.runsInFlight(), 0);
        QVERIFY(s.store.replyingIds().isEmpty());
    }

    // The item went away on the daemon's side after the user saw it: the command says so,
    // and the text waits for another try.
    void aFailedReplyKeepsTheEdit() {
        PanelHome home;
        QVERIFY(home.seed());
        Session s;
        const InboxItem shown = s.item(u"demo-001"_s);
        s.session.setReplyText(shown.id, u"留着"_s);
        QVERIFY(home.removeItem(shown.id));
        s.store.refresh();
        // Confirm is called without a send before it and with an item the refreshed store no
        // longer holds. It works from the item it is handed, so the command still runs and can
        // report the missing entry.
        s.session.confirm(shown);
        QVERIFY(s.waitForRuns());
        QCOMPARE(s.lastToast(), u"找不到条目 demo-001"_s);
        QVERIFY(s.lastToastIsError());
        QCOMPARE(s.session.replyEdit(shown.id), std::optional<QString>(u"留着"_s));
        QCOMPARE(s.replaced.size(), 0);
    }

    void dispatchOutcomes_data() {
        QTest::addColumn<QByteArray>("exitCode");
        QTest::addColumn<CLICommandResult::AgentSetup>("setup");
        QTest::addColumn<QString>("toast");
        using Setup = CLICommandResult::AgentSetup;
        QTest::newRow("answered") << QByteArray() << Setup::none << u"Agent 草稿已就绪，请审阅后发送"_s;
        QTest::newRow("needs a login") << QByteArray("78") << Setup::login << u"正在准备拟稿…"_s;
        QTest::newRow("not installed") << QByteArray("127") << Setup::install << u"正在准备拟稿…"_s;
        QTest::newRow("other failure") << QByteArray("3") << Setup::none << u"Agent 无法启动（退出码 3）"_s;
    }

    void dispatchOutcomes() {
        QFETCH(QByteArray, exitCode);
        QFETCH(CLICommandResult::AgentSetup, setup);
        QFETCH(QString, toast);
        PanelHome home;
        QVERIFY(home.seed());
        // Has to be in place before the dispatch starts the command, and lasts until the test
        // function returns.
        ScopedEnv refuse("BURROWLY_DEMO_DISPATCH_EXIT",
                         exitCode.isEmpty() ? std::nullopt : std::optional<QByteArray>(exitCode));
        Session s;
        const InboxItem shown = s.item(u"demo-003"_s);
        s.session.setReplyText(shown.id, u"我自己写的"_s);
        s.session.setNote(shown.id, u"再短一点"_s);
        // Opens the confirmation so that the dispatch below has one to close. This send raises no
        // toast, so the first toast recorded is the dispatch's own.
        s.session.send(shown);
        s.session.dispatch(shown);
        // A dispatch closes the confirmation.
        QVERIFY(!s.session.confirmingItemId());
        QCOMPARE(s.toasts.first().at(0).toString(), u"正在准备拟稿…"_s);
        QVERIFY(s.waitForRuns());
        QCOMPARE(s.lastToast(), toast);
        QCOMPARE(s.lastToastIsError(), exitCode == "3");
        QCOMPARE(s.setupNeeded.size(), setup == CLICommandResult::AgentSetup::none ? 0 : 1);
        // The signal carries the whole command result, and its agentSetup tells a login from an
        // install.
        if (!s.setupNeeded.isEmpty())
            QCOMPARE(s.setupNeeded.first().at(0).value<CLICommandResult>().agentSetup(), setup);
        // The note survives success and failure alike, so the user can dispatch again with it.
        QCOMPARE(s.session.note(shown.id), u"再短一点"_s);
        if (exitCode.isEmpty()) {
            QCOMPARE(home.readItem(shown.id).value(u"agent"_s).toObject().value(u"note"_s).toString(),
                     u"再短一点"_s);
            // The stand-in's agent writes its draft after the command has answered, so at the
            // answer the store holds none, unless the agent was quick: then that draft replaces
            // the typing, in the editor too.
            const std::optional<QString> held = s.item(shown.id).agent->draft;
            QCOMPARE(s.session.replyEdit(shown.id), held ? held : std::optional<QString>(u"我自己写的"_s));
            QCOMPARE(s.replaced.size(), held ? 1 : 0);
            if (held)
                QCOMPARE(s.replaced.first(), (QVariantList{shown.id, *held}));
        } else {
            // No draft came, so the typed text is kept and the editor is not told to change.
            QCOMPARE(s.session.replyEdit(shown.id), std::optional<QString>(u"我自己写的"_s));
            QCOMPARE(s.replaced.size(), 0);
        }
    }

    // takeArrivedDrafts compares the drafts it is given with those of the previous call. The first
    // call sets the baseline, with b-1 already holding a draft. Then a-1 goes from no draft to
    // one, which counts as an arrival and overwrites its edit, while b-1 is unchanged and keeps
    // its typing.
    void arrivedDraftsReplaceEdits() {
        PanelHome home;
        QVERIFY(home.writeItem(item(u"a-1"_s)));
        QVERIFY(home.writeItem(withDraft(item(u"b-1"_s), u"旧草稿"_s)));
        Session s;
        s.session.setReplyText(u"a-1"_s, u"我写的 a"_s);
        s.session.setReplyText(u"b-1"_s, u"我写的 b"_s);
        // The first look is no arrival.
        s.session.takeArrivedDrafts(s.store.items());
        QCOMPARE(s.replaced.size(), 0);

        QVERIFY(home.writeItem(withDraft(item(u"a-1"_s), u"新草稿 a"_s)));
        s.store.refresh();
        s.session.takeArrivedDrafts(s.store.items());
        QCOMPARE(s.replaced.size(), 1);
        QCOMPARE(s.replaced.first(), (QVariantList{u"a-1"_s, u"新草稿 a"_s}));
        QCOMPARE(s.session.replyEdit(u"a-1"_s), std::optional<QString>(u"新草稿 a"_s));
        QCOMPARE(s.session.replyEdit(u"b-1"_s), std::optional<QString>(u"我写的 b"_s));

        // The same draft seen again arrives no more: later typing stays.
        s.session.setReplyText(u"a-1"_s, u"改过的"_s);
        s.store.refresh();
        s.session.takeArrivedDrafts(s.store.items());
        QCOMPARE(s.replaced.size(), 1);
        QCOMPARE(s.session.replyEdit(u"a-1"_s), std::optional<QString>(u"改过的"_s));
    }

    void dismiss_data() {
        QTest::addColumn<bool>("itemExists");
        QTest::newRow("dismissed") << true;
        QTest::newRow("gone on the daemon's side") << false;
    }

    void dismiss() {
        QFETCH(bool, itemExists);
        PanelHome home;
        QVERIFY(home.seed());
        Session s;
        const InboxItem shown = s.item(u"demo-007"_s);
        // Opens a confirmation on a different item, to be checked at the end after both outcomes.
        s.session.setReplyText(u"demo-001"_s, u"好"_s);
        s.session.send(s.item(u"demo-001"_s));
        // The store is not refreshed after the removal, so it still lists the item. The failure
        // therefore has to come from the command.
        if (!itemExists)
            QVERIFY(home.removeItem(shown.id));
        s.session.dismiss(shown);
        QCOMPARE(s.session.runsInFlight(), 1);
        QVERIFY(s.waitForRuns());
        // The panel is told of a dismissal only when the command succeeded. A failure gives an
        // error toast and no itemDismissed.
        QCOMPARE(s.dismissed.size(), itemExists ? 1 : 0);
        QCOMPARE(s.lastToastIsError(), !itemExists);
        if (itemExists) {
            QCOMPARE(s.dismissed.first().at(0).toString(), shown.id);
            QCOMPARE(s.lastToast(), u"已忽略 demo-007"_s);
            QCOMPARE(home.readItem(shown.id).value(u"status"_s).toString(), u"dismissed"_s);
        }
        // Another item's confirmation is not this one's business.
        QCOMPARE(s.session.confirmingItemId(), std::optional<QString>(u"demo-001"_s));
    }

    // A session gone before its command answers drops the outcome.
    void anOutcomeAfterTheSessionIsGone() {
        PanelHome home;
        QVERIFY(home.seed());
        InboxStoreBridge store;
        store.refresh();
        // Held by pointer so that it can be destroyed in the middle of a run while the store lives
        // on.
        auto session = std::make_unique<InboxReplySession>(&store);
        session->setReplyText(u"demo-001"_s, u"好"_s);
        session->confirm(*store.itemWithId(u"demo-001"_s));
        QVERIFY(store.replyingIds().contains(u"demo-001"_s));
        session.reset();
        // The command belongs to the store and runs to its end. Its answer arrives during this
        // wait, when the session no longer exists, so a callback still using the session would
        // touch freed memory here.
        QTRY_VERIFY_WITH_TIMEOUT(store.replyingIds().isEmpty(), 20000);
        // Only the notice is lost: the reply itself was carried out.
        QCOMPARE(home.readItem(u"demo-001"_s).value(u"status"_s).toString(), u"replied"_s);
    }
};

// Creates a plain QCoreApplication, which initTestCase checks for.
QTEST_GUILESS_MAIN(TestInboxReplySession)
#include "tst_inboxreplysession.moc"
