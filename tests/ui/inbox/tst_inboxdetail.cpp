// The item detail: facts, bubbles, agent cards, the replied section and the dispatch card;
// the signature rule with the user's input carried over; the dispatch flow to a draft and
// the login and install dialogs through the stand-in daemon.
#include "PanelFixture.h"

#include "model/DateFormatters.h"
#include "ui/controls/SpinnerView.h"
#include "ui/controls/WrappingLabel.h"
#include "ui/inbox/InboxDetailSections.h"
#include "ui/inbox/InboxDispatchCard.h"
#include "ui/inbox/InboxReplyComposerCard.h"
#include "ui/theme/AvatarCircleView.h"
#include "ui/theme/MessageDialog.h"
#include "ui/theme/SurfaceBox.h"

#include <QCheckBox>
#include <QClipboard>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextCursor>

using namespace Qt::StringLiterals;
using namespace panelfixture;
using Token = BurrowlyTheme::Token;

namespace {

// Takes the object by value, so the caller's copy stays as it was and calls can be nested to
// override several fields. An existing key is replaced: with(with(item, "firstNumber", 12),
// "lastNumber", 15) changes the range and keeps the rest of the item.
QJsonObject with(QJsonObject object, const QString &key, const QJsonValue &value) {
    object.insert(key, value);
    return object;
}

// The agent record for a run still in progress: it carries a pid and a start one minute ago. The
// rows of dispatchButton that are not dispatching use a start three minutes ago and no pid.
QJsonObject liveRun() {
    return QJsonObject{{u"startedAt"_s, minutesAgo(1)}, {u"pid"_s, ownPid()}};
}

// Searches the whole subtree, not just direct children; leaving out the name matches on type
// alone. isVisible() is also false when an ancestor is hidden, so a row built inside a hidden
// parent is left out and the counts compared by the tests cover what is on screen.
template <typename T> QList<T *> shown(QWidget *root, const QString &name = {}) {
    QList<T *> out;
    for (T *widget : root->findChildren<T *>(name)) {
        if (widget->isVisible())
            out << widget;
    }
    return out;
}

} // namespace

// Each test owns a PanelHome, writes its items there and then constructs the Panel on top, so no
// items are shared between tests or data rows. Keep that declaration order: locals are destroyed
// in reverse, so the panel goes before the home it was built on. A slot ending in _data supplies
// the rows for the slot of the same name, which Qt Test runs once per row.
class TestInboxDetail : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The last number appears only when it differs from the first: 12 and 15 give "#12–#15", while
    // 12 and 12 collapse to "#12".
    void factsLine_data() {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<QString>("range");
        QTest::newRow("range") << 12 << 15 << u"#12–#15"_s;
        QTest::newRow("one message") << 12 << 12 << u"#12"_s;
    }

    // Checks the order of the facts: space name, message range, item id, received time. For the
    // first row the line reads "产品组 · #12–#15 · f-1 · 收到于 " followed by the time.
    void factsLine() {
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(QString, range);
        PanelHome home;
        const QJsonObject file = with(with(item(u"f-1"_s), u"firstNumber"_s, first), u"lastNumber"_s, last);
        QVERIFY(home.writeItem(file));
        Panel panel;
        panel.view->openItem(u"f-1"_s);
        auto *facts = panel.detail()->document()->findChild<TruncatingLabel *>(u"factsLine"_s);
        QVERIFY(facts);
        // The expected time is formatted from the createdAt value that was written, with the
        // application's own formatter, so the comparison holds in whatever time zone the test
        // runs.
        QCOMPARE(facts->text(), u"产品组 · "_s + range + u" · f-1 · 收到于 "_s +
                                    DateFormatters::formatFull(file.value(u"createdAt"_s).toString()));
        QCOMPARE(panel.detail()->titleLabel()->text(), u"发布计划"_s);
        QCOMPARE(panel.detail()->statusBadge()->text(), u"新消息"_s);
    }

    // A space name too long for the line is cut; the received time stays whole.
    void factsLineKeepsTheTime() {
        PanelHome home;
        const QString space = u"云雀产品组与鹪鹩设计组联合发布协调空间（第二季度）"_s;
        const QJsonObject file = with(item(u"f-2"_s), u"spaceName"_s, space);
        QVERIFY(home.writeItem(file));
        Panel panel;
        panel.view->openItem(u"f-2"_s);
        // The cut depends on the label's width, so pending layout work is let through before
        // displayedText() is read.
        Panel::settle();
        auto *facts = panel.detail()->document()->findChild<TruncatingLabel *>(u"factsLine"_s);
        QVERIFY(facts);
        const QString tail =
            u" · #1–#2 · f-2 · 收到于 "_s + DateFormatters::formatFull(file.value(u"createdAt"_s).toString());
        // text() still holds the full line; only displayedText() is shortened. Both are checked,
        // because a label that cut its stored text would lose the full name.
        QCOMPARE(facts->text(), space + tail);
        const QString shown = facts->displayedText();
        // Requiring the ellipsis directly before the tail proves that the cut falls at the end of
        // the space name, not at the end of the line, where plain right-hand elision would put it.
        QVERIFY2(shown.endsWith(u"…"_s + tail), qPrintable(shown));
        QVERIFY(shown.startsWith(space.left(2)));
        // Measures the shortened string with the label's own font, so an ellipsis that still
        // leaves the text too wide fails here.
        QVERIFY(QFontMetricsF(facts->font()).horizontalAdvance(shown) <= facts->contentsRect().width());
    }

    // Sets two messages side by side: one from a person with nothing but whitespace and two files,
    // and one relayed by an agent. They differ in body text, header, bubble colour and avatar
    // style.
    void messageBubbles() {
        PanelHome home;
        QJsonObject blank = storefixtures::message(7, u"小林"_s, u"   \n "_s);
        blank.insert(u"fileNames"_s, QJsonArray{u"a.png"_s, u"b.pdf"_s});
        QJsonObject relayed = storefixtures::message(8, u"构建机器人"_s, u"  main 构建失败  "_s);
        relayed.insert(u"viaAgent"_s, u"CI 助手"_s);
        QVERIFY(home.writeItem(with(item(u"m-1"_s), u"messages"_s, QJsonArray{blank, relayed})));
        Panel panel;
        panel.view->openItem(u"m-1"_s);
        // Rows are then addressed by index, so this relies on them coming back in message order:
        // #7 first, #8 second.
        const QList<QWidget *> rows = shown<QWidget>(panel.detail()->document(), u"messageRow"_s);
        QCOMPARE(rows.size(), 2);

        const auto bodyOf = [](QWidget *row) { return row->findChild<WrappingLabel *>(u"messageBody"_s); };
        const auto bubbleOf = [](QWidget *row) { return row->findChild<SurfaceBox *>(u"messageBubble"_s); };
        const auto headerOf = [](QWidget *row) {
            return row->findChild<TruncatingLabel *>(u"messageHeader"_s);
        };
        // The message fixture's timestamp, written out here; it has to stay equal to the one
        // storefixtures::message() puts in, or both header comparisons fail.
        const QString time = DateFormatters::formatCompact(u"2025-01-31T08:15:30Z"_s);

        // A body of spaces and a newline counts as empty and gets the placeholder. The file names
        // follow on a second line, joined with "、".
        QCOMPARE(bodyOf(rows.at(0))->text(), u"(无文字)\n[附件: a.png、b.pdf]"_s);
        QCOMPARE(headerOf(rows.at(0))->text(), u"小林  #7  "_s + time);
        QVERIFY(bubbleOf(rows.at(0))->fillColor() == ThemeColor(Token::muted));
        QVERIFY(!rows.at(0)->findChild<AvatarCircleView *>()->isAgentStyle());

        QCOMPARE(bodyOf(rows.at(1))->text(), u"main 构建失败"_s);
        // For a relayed message the agent's name comes before the sender's. Its body above has
        // also lost the two spaces on either side.
        QCOMPARE(headerOf(rows.at(1))->text(), u"CI 助手 · 构建机器人  #8  "_s + time);
        QVERIFY(bubbleOf(rows.at(1))->fillColor() == ThemeColor(Token::primaryTintedBg));
        QVERIFY(rows.at(1)->findChild<AvatarCircleView *>()->isAgentStyle());
        // Message text can be selected with the mouse once the pointer is over it; it
        // looks and measures the same before and after.
        WrappingLabel *body = bodyOf(rows.at(1));
        // The label reports that it is selectable before the mouse has reached it; the interaction
        // flag itself is awaited below, after the pointer moves in.
        QVERIFY(body->isSelectable());
        // The picture and the height are taken before the pointer enters, since turning on text
        // interaction could change how a label renders or wraps its text.
        const QImage before = body->grab().toImage();
        const int height = body->heightForWidth(body->width());
        QTest::mouseMove(body, body->rect().center());
        QTRY_VERIFY(body->textInteractionFlags() & Qt::TextSelectableByMouse);
        QCOMPARE(body->grab().toImage(), before);
        QCOMPARE(body->heightForWidth(body->width()), height);
        // Click focus allows selecting with the mouse but keeps message bodies out of the Tab
        // chain, which tabFollowsReadingOrder depends on.
        QCOMPARE(body->focusPolicy(), Qt::ClickFocus);
    }

    // Emoji in a message are drawn, and in colour: a colour emoji font stands in for the
    // characters the interface font lacks.
    void emojiAreDrawnInColour() {
        PanelHome home;
        QVERIFY(home.writeItem(with(item(u"e-1"_s), u"messages"_s,
                                    QJsonArray{storefixtures::message(1, u"小林"_s, u"好的 👍🎉😀"_s)})));
        Panel panel;
        panel.view->openItem(u"e-1"_s);
        Panel::settle();
        auto *body = panel.detail()->document()->findChild<WrappingLabel *>(u"messageBody"_s);
        QVERIFY(body);
        const QImage image = body->grab().toImage();
        // Counts strongly coloured, bright pixels. Grey, black and white have little or no
        // saturation, so emoji drawn as monochrome outlines or empty boxes in such colours add
        // nothing to the count.
        int coloured = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.hsvSaturationF() > 0.5 && c.valueF() > 0.5)
                    ++coloured;
            }
        }
        // The threshold leaves room for a few stray coloured pixels, such as those from subpixel
        // text smoothing. The failure text lists the installed emoji families, which helps tell a
        // missing font from a drawing problem.
        QVERIFY2(coloured > 30,
                 qPrintable(u"%1 coloured pixels; emoji fonts: %2"_s.arg(coloured).arg(
                     QFontDatabase::families().filter(u"emoji"_s, Qt::CaseInsensitive).join(u", "_s))));
    }

    void aLongMessageWrapsInsideTheColumn() {
        PanelHome home;
        // A run of 120 characters with no space in it, so the label has to break between
        // characters; breaking at spaces alone would leave a single overlong line.
        const QString text = QString(120, u'字');
        QVERIFY(home.writeItem(with(item(u"w-1"_s), u"messages"_s,
                                    QJsonArray{storefixtures::message(1, u"小林"_s, text),
                                               storefixtures::message(2, u"阿杰"_s, u"好"_s)})));
        Panel panel;
        panel.view->openItem(u"w-1"_s);
        const QList<QWidget *> rows = shown<QWidget>(panel.detail()->document(), u"messageRow"_s);
        auto *longBody = rows.at(0)->findChild<WrappingLabel *>(u"messageBody"_s);
        auto *shortBubble = rows.at(1)->findChild<SurfaceBox *>(u"messageBubble"_s);
        auto *longBubble = rows.at(0)->findChild<SurfaceBox *>(u"messageBubble"_s);
        // The long one fills the column and is as tall as its wrapped text; the short one
        // is as wide as its text.
        QCOMPARE(longBubble->mapTo(rows.at(0), QPoint(longBubble->width(), 0)).x(), rows.at(0)->width());
        // Height for width is the wrapped height at the width actually given, so a stale layout
        // that clips the text or leaves a gap below it fails here.
        QCOMPARE(longBody->height(), longBody->heightForWidth(longBody->width()));
        // Without this, a label that never wrapped could still pass the height comparison; more
        // than three line heights proves that it did.
        QVERIFY(longBody->height() > 3 * QFontMetrics(longBody->font()).height());
        QVERIFY(shortBubble->width() < 60);
    }

    // Both rows carry the same reply record and differ only in status, which shows that the status
    // decides: "replied" gives the closed section, "drafted" keeps the dispatch and composer
    // cards.
    void repliedOrComposer_data() {
        QTest::addColumn<QString>("statusValue");
        QTest::addColumn<bool>("repliedSection");
        QTest::newRow("replied with reply") << u"replied"_s << true;
        QTest::newRow("reply record, still drafted") << u"drafted"_s << false;
    }

    // The replied section and the two input cards exclude each other, so one flag gives the
    // expected presence of all three.
    void repliedOrComposer() {
        QFETCH(QString, statusValue);
        QFETCH(bool, repliedSection);
        PanelHome home;
        // The 200-character text is long enough to push the bubble to its maximum width; a short
        // reply would not reach the lower bound checked below.
        const QJsonObject reply{{u"sentAt"_s, u"2025-01-31T09:00:00Z"_s},
                                {u"messageNumber"_s, 3},
                                {u"text"_s, QString(200, u'回')},
                                {u"mentionedUserIds"_s, QJsonArray{}}};
        QVERIFY(home.writeItem(with(item(u"r-1"_s, statusValue), u"reply"_s, reply)));
        Panel panel;
        panel.view->openItem(u"r-1"_s);
        panel.settle();
        QWidget *doc = panel.detail()->document();
        auto *section = doc->findChild<RepliedSection *>();
        QCOMPARE(section != nullptr, repliedSection);
        QCOMPARE(panel.detail()->dispatchCard() != nullptr, !repliedSection);
        QCOMPARE(panel.detail()->composerCard() != nullptr, !repliedSection);
        if (!repliedSection)
            return;
        QCOMPARE(section->findChild<TruncatingLabel *>()->text(),
                 u"已回复 · #3 · "_s + DateFormatters::formatFull(u"2025-01-31T09:00:00Z"_s));
        // At most 92 % of the section, against its right edge.
        QVERIFY(section->bubble()->width() <= section->width() * 0.92);
        // Together with the upper bound this leaves one pixel for rounding to whole pixels. For a
        // section 401 wide, 92 % is 368.92, so the bubble has to be 368 wide.
        QVERIFY(section->bubble()->width() >= section->width() * 0.92 - 1);
        QCOMPARE(section->bubble()->x() + section->bubble()->width(), section->width());
        QVERIFY(section->bubble()->fillColor() == ThemeColor(Token::primary));
        QCOMPARE(section->bubble()->cornerRadius(), 15.0);
    }

    // An empty summaryHeader means that no summary card is expected. The third row shows that
    // empty summary and error strings count as absent. "LOG" is a marker that the test replaces,
    // because the real path depends on a home that does not exist yet when the rows are built.
    void agentCards_data() {
        QTest::addColumn<QJsonObject>("agent");
        QTest::addColumn<QString>("summaryHeader");
        QTest::addColumn<bool>("errorCard");
        QTest::addColumn<bool>("logButton");
        const QString started = u"2025-01-31T08:20:00Z"_s;
        QTest::newRow("summary with model")
            << QJsonObject{{u"startedAt"_s, started}, {u"model"_s, u"m-1"_s}, {u"summary"_s, u"要点"_s}}
            << u"Agent 摘要 · m-1"_s << false << false;
        QTest::newRow("summary, no model")
            << QJsonObject{{u"startedAt"_s, started}, {u"summary"_s, u"要点"_s}} << u"Agent 摘要"_s << false
            << false;
        QTest::newRow("empty summary and error")
            << QJsonObject{{u"startedAt"_s, started}, {u"summary"_s, u""_s}, {u"error"_s, u""_s}} << QString()
            << false << false;
        QTest::newRow("error without log")
            << QJsonObject{{u"startedAt"_s, started}, {u"error"_s, u"超时"_s}} << QString() << true << false;
        QTest::newRow("error with log")
            << QJsonObject{{u"startedAt"_s, started}, {u"error"_s, u"超时"_s}, {u"logPath"_s, u"LOG"_s}}
            << QString() << true << true;
    }

    // The item is "failed" in all rows, including those with only a summary, so the cards are
    // shown to follow the agent record's fields and not the status.
    void agentCards() {
        QFETCH(QJsonObject, agent);
        QFETCH(QString, summaryHeader);
        QFETCH(bool, errorCard);
        QFETCH(bool, logButton);
        PanelHome home;
        // The run's log, written where the daemon keeps its logs.
        const QString logPath = home.tree.logDir() + u"/agent-g-1.log"_s;
        // The file is created before the item that refers to it, so the path is valid by the time
        // the detail is built and the button is clicked.
        if (agent.value(u"logPath"_s) == u"LOG"_s) {
            QVERIFY(testsupport::writeFile(logPath, "started\n"));
            agent.insert(u"logPath"_s, logPath);
        }
        QVERIFY(home.writeItem(with(item(u"g-1"_s, u"failed"_s), u"agent"_s, agent)));
        Panel panel;
        panel.view->openItem(u"g-1"_s);
        QWidget *doc = panel.detail()->document();
        QWidget *summary = doc->findChild<QWidget *>(u"summaryCard"_s);
        QCOMPARE(summary != nullptr, !summaryHeader.isEmpty());
        if (summary)
            QCOMPARE(summary->findChild<TruncatingLabel *>()->text(), summaryHeader);
        QWidget *error = doc->findChild<QWidget *>(u"errorCard"_s);
        QCOMPARE(error != nullptr, errorCard);
        auto *button = doc->findChild<PillButton *>(u"openRunLogButton"_s);
        QCOMPARE(button != nullptr, logButton);
        if (!button)
            return;
        QCOMPARE(button->titleText(), u"查看运行记录"_s);
        click(button);
        // Comparing the whole list also proves that the click made exactly one workspace call, and
        // with the path from the record.
        QCOMPARE(panel.workspace.calls, QStringList{u"file "_s + logPath});
    }

    // Two independent rules meet here. A running dispatch decides the title over everything else,
    // while the presence of a draft decides the variant: with a draft and a run in progress the
    // button reads "Agent 拟稿中…" but is already secondary.
    void dispatchButton_data() {
        QTest::addColumn<bool>("hasDraft");
        QTest::addColumn<bool>("dispatching");
        QTest::addColumn<QString>("title");
        QTest::addColumn<PillButton::Variant>("variant");
        QTest::newRow("no draft, dispatching")
            << false << true << u"Agent 拟稿中…"_s << PillButton::Variant::tinted;
        QTest::newRow("no draft") << false << false << u"派给 Agent 拟稿"_s << PillButton::Variant::tinted;
        QTest::newRow("draft, dispatching")
            << true << true << u"Agent 拟稿中…"_s << PillButton::Variant::secondary;
        QTest::newRow("draft") << true << false << u"重新拟稿"_s << PillButton::Variant::secondary;
    }

    void dispatchButton() {
        QFETCH(bool, hasDraft);
        QFETCH(bool, dispatching);
        QFETCH(QString, title);
        QFETCH(PillButton::Variant, variant);
        PanelHome home;
        QJsonObject agent = dispatching ? liveRun() : QJsonObject{{u"startedAt"_s, minutesAgo(3)}};
        if (hasDraft)
            agent.insert(u"draft"_s, u"草稿"_s);
        // An item that is not dispatching is "drafted" even in the row without a draft, so the
        // button has to look at the draft text itself to offer a first drafting instead of "重新拟稿".
        QVERIFY(home.writeItem(
            with(item(u"b-1"_s, dispatching ? u"dispatched"_s : u"drafted"_s), u"agent"_s, agent)));
        Panel panel;
        panel.view->openItem(u"b-1"_s);
        PillButton *button = panel.detail()->dispatchCard()->button();
        QCOMPARE(button->titleText(), title);
        QCOMPARE(button->variant(), variant);
        QCOMPARE(button->symbolName().value_or(QString()), u"sparkles"_s);
        // The button and the note field are locked together while a run is in progress, so neither
        // a second dispatch nor a changed note can be entered midway.
        QCOMPARE(button->isEnabled(), !dispatching);
        QCOMPARE(panel.detail()->activeNoteField()->isEnabled(), !dispatching);
        QCOMPARE(panel.detail()->activeNoteField()->placeholderText(),
                 u"补充要求（可选，如：语气再短一点）"_s);
        QWidget *working = panel.detail()->document()->findChild<QWidget *>(u"workingCard"_s);
        QCOMPARE(working != nullptr, dispatching);
        if (!working)
            return;
        SpinnerView *spinner = working->findChild<SpinnerView *>();
        QVERIFY(spinner->isSpinning());
        const int phase = spinner->phase();
        // The spinner is driven by the panel's clock, so one step is made without real waiting.
        // The modulo covers the last phase, tickCount - 1, which goes back to 0.
        panel.clock.advance(SpinnerView::stepMs);
        QCOMPARE(spinner->phase(), (phase + 1) % SpinnerView::tickCount);
    }

    // A rebuild would destroy the field being typed in, so changes that do not concern the open
    // item must leave its widgets in place, along with text, focus and cursor.
    void anUnrelatedChangeLeavesTheDetailAlone() {
        PanelHome home;
        QVERIFY(home.writeItem(item(u"s-1"_s)));
        QVERIFY(home.writeItem(item(u"s-2"_s)));
        Panel panel;
        // A widget gets keyboard focus only in an active window; without this the waits for
        // hasFocus() could time out.
        panel.view->activateWindow();
        panel.view->openItem(u"s-1"_s);
        QWidget *doc = panel.detail()->document();
        QLineEdit *note = panel.detail()->activeNoteField();
        note->setFocus();
        QTRY_VERIFY(note->hasFocus());
        typeText(note, u"语气短"_s);
        // Moves the cursor from 3 to 2, a place that neither fresh text nor a fresh field would
        // have, so a lost cursor position shows up in the last check.
        QTest::keyClick(note, Qt::Key_Left);
        const QString signature = panel.view->lastRenderedDetailSignature();

        // Two changes that the open item does not depend on: the other item's updatedAt, then the
        // daemon status. Both are read in by an explicit refresh, as this test does not start the
        // watch.
        QVERIFY(home.writeItem(with(item(u"s-2"_s), u"updatedAt"_s, minutesAgo(0))));
        panel.store.refresh();
        QVERIFY(home.writeStatus(status(true, {{u"a"_s, storefixtures::space(u"组"_s, true)}})));
        panel.store.refresh();
        // Comparing pointers shows that the same document widget is still there; equal contents
        // would not rule out a rebuild.
        QCOMPARE(panel.detail()->document(), doc);
        QCOMPARE(panel.view->lastRenderedDetailSignature(), signature);
        QCOMPARE(note->text(), u"语气短"_s);
        QVERIFY(note->hasFocus());
        QCOMPARE(note->cursorPosition(), 2);
    }

    // The counterpart to the test above: a newer updatedAt on the open item itself must rebuild
    // the document, and what the user has entered is moved to the new widgets.
    void anUpdatedAtChangeRebuildsAndCarriesTheInputOver() {
        PanelHome home;
        QVERIFY(home.writeItem(item(u"u-1"_s)));
        Panel panel;
        panel.view->activateWindow();
        panel.view->openItem(u"u-1"_s);
        // From the refresh on, this pointer and the one to the reply editor serve only for
        // comparing addresses; the widgets behind them may be gone and must not be dereferenced.
        QWidget *doc = panel.detail()->document();
        typeText(panel.detail()->activeNoteField(), u"备注"_s);
        QPlainTextEdit *reply = panel.detail()->activeReplyTextView();
        reply->setFocus();
        QTRY_VERIFY(reply->hasFocus());
        typeText(reply, u"你好呀"_s);
        QTest::keyClick(reply, Qt::Key_Left);

        QVERIFY(home.writeItem(with(item(u"u-1"_s), u"updatedAt"_s, minutesAgo(0))));
        panel.store.refresh();
        QVERIFY(panel.detail()->document() != doc);
        QCOMPARE(panel.detail()->activeNoteField()->text(), u"备注"_s);
        QPlainTextEdit *rebuilt = panel.detail()->activeReplyTextView();
        QVERIFY(rebuilt != reply);
        QCOMPARE(rebuilt->toPlainText(), u"你好呀"_s);
        // The user keeps typing where they were.
        QVERIFY(rebuilt->hasFocus());
        QCOMPARE(rebuilt->textCursor().position(), 2);
    }

    // Note, reply text and mention choice are kept per item id. A has no draft and B has one, so a
    // mix-up would show as A's text in B's editor or the other way round.
    void switchingItemsKeepsEachItemsOwnInput() {
        PanelHome home;
        QVERIFY(home.writeItem(item(u"a-1"_s)));
        QJsonObject drafted = with(item(u"b-1"_s, u"drafted"_s), u"agent"_s,
                                   QJsonObject{{u"startedAt"_s, minutesAgo(3)}, {u"draft"_s, u"B 的草稿"_s}});
        QVERIFY(home.writeItem(drafted));
        Panel panel;
        panel.view->openItem(u"a-1"_s);
        typeText(panel.detail()->activeNoteField(), u"A 备注"_s);
        typeText(panel.detail()->activeReplyTextView(), u"A 回复"_s);
        // The box starts checked, so one click gives A a choice that differs from the default; B
        // must still show the default.
        click(panel.detail()->activeMentionCheckbox());
        QVERIFY(!panel.detail()->activeMentionCheckbox()->isChecked());

        panel.view->openItem(u"b-1"_s);
        QCOMPARE(panel.detail()->activeNoteField()->text(), QString());
        QCOMPARE(panel.detail()->activeReplyTextView()->toPlainText(), u"B 的草稿"_s);
        // B has no input of its own yet: its note is empty, its editor falls back to the agent's
        // draft and its mention box is checked.
        QVERIFY(panel.detail()->activeMentionCheckbox()->isChecked());
        typeText(panel.detail()->activeNoteField(), u"B 备注"_s);

        // Goes by way of the list this time, so the input has to survive closing the detail as
        // well as switching directly from one item to another.
        panel.view->showList();
        panel.view->openItem(u"a-1"_s);
        QCOMPARE(panel.detail()->activeNoteField()->text(), u"A 备注"_s);
        QCOMPARE(panel.detail()->activeReplyTextView()->toPlainText(), u"A 回复"_s);
        QVERIFY(!panel.detail()->activeMentionCheckbox()->isChecked());
        panel.view->openItem(u"b-1"_s);
        QCOMPARE(panel.detail()->activeNoteField()->text(), u"B 备注"_s);
    }

    // Follows one dispatch from the click to a draft that can be sent. There are two separate
    // waits: the first for the toast after the command, the second for the item's status to change
    // once the draft has been written.
    void dispatchToADraftThroughTheStandIn() {
        PanelHome home;
        QVERIFY(home.seed());
        Panel panel;
        // The draft is written by another process. With the watch running, the store picks it up
        // without the refresh() calls the other tests make.
        panel.store.startWatching();
        panel.view->openItem(u"demo-001"_s);
        typeText(panel.detail()->activeNoteField(), u"短一点"_s);
        click(panel.detail()->dispatchCard()->button());
        // Compared without waiting: the toast, the working card and the locked inputs must be in
        // place when the click returns, not after the command has answered.
        QCOMPARE(panel.toastText(), u"正在准备拟稿…"_s);
        // While the command runs the detail shows the agent at work and locks the inputs.
        QVERIFY(panel.detail()->document()->findChild<QWidget *>(u"workingCard"_s));
        QCOMPARE(panel.detail()->dispatchCard()->button()->titleText(), u"Agent 拟稿中…"_s);
        QVERIFY(!panel.detail()->activeNoteField()->isEnabled());
        QCOMPARE(panel.detail()->activeNoteField()->text(), u"短一点"_s);
        QTRY_COMPARE_WITH_TIMEOUT(panel.toastText(), u"Agent 草稿已就绪，请审阅后发送"_s, 20000);
        // Reads the item back from disk to prove that the note travelled with the command and was
        // not merely kept in the field.
        QCOMPARE(home.readItem(u"demo-001"_s).value(u"agent"_s).toObject().value(u"note"_s).toString(),
                 u"短一点"_s);

        // The drafting child writes the draft; the watch brings it in and the composer
        // offers it.
        QTRY_VERIFY_WITH_TIMEOUT(panel.store.itemWithId(u"demo-001"_s)->status == InboxStatus::drafted,
                                 20000);
        // The null check comes first because the condition is evaluated repeatedly while the
        // detail may be rebuilding, and there may be no editor at that moment.
        QTRY_VERIFY(
            panel.detail()->activeReplyTextView() &&
            panel.detail()->activeReplyTextView()->toPlainText().startsWith(u"收到，关于「周五发版排期」"_s));
        QCOMPARE(panel.detail()->dispatchCard()->button()->titleText(), u"重新拟稿"_s);
        QCOMPARE(panel.detail()->statusBadge()->text(), u"有草稿"_s);
        QVERIFY(panel.detail()->activeSendButton()->isEnabled());
        panel.store.stopWatching();
    }

    // Re-drafting over the stand-in, whose agent writes the draft after the command has
    // answered: the new draft replaces both the text the user typed and the earlier draft,
    // whether the detail is on screen when it arrives or the user comes back to it later.
    void aNewDraftReplacesTheEditorsText_data() {
        // An empty value means that the test types nothing and the editor keeps the earlier draft.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("onListWhileDrafting");
        QTest::newRow("typed text, detail shown") << u"我自己写的"_s << false;
        QTest::newRow("earlier draft, detail shown") << QString() << false;
        QTest::newRow("typed text, back on the list") << u"我自己写的"_s << true;
    }

    void aNewDraftReplacesTheEditorsText() {
        QFETCH(QString, typed);
        QFETCH(bool, onListWhileDrafting);
        PanelHome home;
        QVERIFY(home.seed());
        Panel panel;
        panel.store.startWatching();
        const QString id = u"demo-003"_s;
        panel.view->openItem(id);
        const QString earlierDraft = panel.detail()->activeReplyTextView()->toPlainText();
        QVERIFY(earlierDraft.startsWith(u"收到。移动端计划"_s));
        if (!typed.isEmpty()) {
            QPlainTextEdit *reply = panel.detail()->activeReplyTextView();
            // Selecting everything first makes the typed text replace the earlier draft; the
            // session then records exactly that text as the user's edit.
            reply->selectAll();
            typeText(reply, typed);
            QCOMPARE(panel.view->replySession()->replyEdits().value(id), typed);
        }
        typeText(panel.detail()->activeNoteField(), u"再短一点"_s);
        click(panel.detail()->dispatchCard()->button());
        QTRY_COMPARE_WITH_TIMEOUT(panel.toastText(), u"Agent 草稿已就绪，请审阅后发送"_s, 20000);
        // Leaves after the command has answered but before waiting for the draft, so the new text
        // has to reach the reply session with no detail on screen.
        if (onListWhileDrafting)
            panel.view->showList();

        QTRY_VERIFY_WITH_TIMEOUT(panel.store.itemWithId(id)->status == InboxStatus::drafted, 20000);
        const QString newDraft = *panel.store.itemWithId(id)->agent->draft;
        QVERIFY(newDraft.contains(u"按你的备注：再短一点"_s));
        // The session's stored edit has to be replaced as well. If the typed text stayed there,
        // the next rebuild would put it back over the new draft.
        QTRY_COMPARE(panel.view->replySession()->replyEdits().value(id), newDraft);
        if (onListWhileDrafting)
            panel.view->openItem(id);
        QTRY_VERIFY(!panel.store.isDispatching(*panel.store.itemWithId(id)));
        QCOMPARE(panel.detail()->activeReplyTextView()->toPlainText(), newDraft);
        QVERIFY(panel.detail()->activeSendButton()->isEnabled());
        // A rebuild for any other reason keeps it: the editor now holds the new draft.
        panel.view->syncFromStore(true);
        QCOMPARE(panel.detail()->activeReplyTextView()->toPlainText(), newDraft);
        // Text typed after the draft arrived is the user's again.
        panel.detail()->activeReplyTextView()->moveCursor(QTextCursor::End);
        typeText(panel.detail()->activeReplyTextView(), u"！"_s);
        panel.view->syncFromStore(true);
        QCOMPARE(panel.detail()->activeReplyTextView()->toPlainText(), newDraft + u"！"_s);
        panel.store.stopWatching();
    }

    // The exit code picks the dialog: 78 asks the user to log in, 127 to install. The answer is a
    // button index, 0 for copying the command and 1 for closing.
    void agentSetupDialogs_data() {
        QTest::addColumn<QByteArray>("exitCode");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("informative");
        QTest::addColumn<QString>("command");
        const QString login = u"在终端运行以下命令，完成登录后回来拟稿。"_s;
        const QString install = u"在终端运行以下官方安装命令，安装完成后回来拟稿。"_s;
        QTest::newRow("login, copy") << QByteArray("78") << 0 << u"登录 Claude Code"_s << login
                                     << u"claude /login"_s;
        QTest::newRow("login, close")
            << QByteArray("78") << 1 << u"登录 Claude Code"_s << login << u"claude /login"_s;
        QTest::newRow("install, copy") << QByteArray("127") << 0 << u"安装 Claude Code"_s << install
                                       << u"npm install -g @anthropic-ai/claude-code"_s;
    }

    void agentSetupDialogs() {
        QFETCH(QByteArray, exitCode);
        QFETCH(int, answer);
        QFETCH(QString, title);
        QFETCH(QString, informative);
        QFETCH(QString, command);
        PanelHome home;
        QVERIFY(home.seed());
        // Set before the click so that the dispatched command sees it, and held until the test
        // ends so that the next row starts with its own value.
        ScopedEnv refuse("BURROWLY_DEMO_DISPATCH_EXIT", exitCode);
        // A known earlier text lets the closing row prove that the clipboard was left alone.
        QGuiApplication::clipboard()->setText(u"earlier"_s);
        Panel panel;
        panel.view->openItem(u"demo-006"_s);
        // The answer is chosen before the click that leads to the dialog, so the test does not
        // have to operate a dialog that is waiting for the user.
        MessageDialog::setNextAnswer(answer);
        click(panel.detail()->dispatchCard()->button());
        QTRY_VERIFY_WITH_TIMEOUT(MessageDialog::lastShown() && MessageDialog::lastShown()->text == title,
                                 20000);
        const MessageDialogContent content = *MessageDialog::lastShown();
        QCOMPARE(content.informativeText, informative);
        QCOMPARE(content.accessoryText, command);
        QCOMPARE(content.buttons, (QStringList{u"复制命令"_s, u"关闭"_s}));
        // Escape maps to index 1, the closing button, so dismissing the dialog with the keyboard
        // does not copy anything.
        QCOMPARE(content.escapeButton, std::optional<int>(1));
        QCOMPARE(QGuiApplication::clipboard()->text(), answer == 0 ? command : u"earlier"_s);
        // No error toast: the dialog said it all. The detail is usable again.
        QVERIFY(!panel.view->toastMessage()->isError);
        QTRY_VERIFY(panel.detail()->dispatchCard()->button()->isEnabled());
    }

    // An exit code without a dialog of its own, here 3, ends in an error toast that names the
    // code. The note stays and the button is usable again, so the user can retry without typing it
    // anew.
    void otherDispatchFailuresAreErrorToasts() {
        PanelHome home;
        QVERIFY(home.seed());
        ScopedEnv refuse("BURROWLY_DEMO_DISPATCH_EXIT", "3");
        Panel panel;
        panel.view->openItem(u"demo-001"_s);
        typeText(panel.detail()->activeNoteField(), u"留着"_s);
        click(panel.detail()->dispatchCard()->button());
        QTRY_COMPARE_WITH_TIMEOUT(panel.toastText(), u"Agent 无法启动（退出码 3）"_s, 20000);
        QVERIFY(panel.view->toastMessage()->isError);
        QCOMPARE(panel.detail()->activeNoteField()->text(), u"留着"_s);
        QVERIFY(panel.detail()->dispatchCard()->button()->isEnabled());
        QVERIFY(!panel.detail()->document()->findChild<QWidget *>(u"workingCard"_s));
    }

    // Both keys are sent to a focused text field, which handles keys itself, so the test shows
    // that going back also works from inside the inputs.
    void escapeAndAltLeft() {
        PanelHome home;
        QVERIFY(home.writeItem(item(u"k-1"_s)));
        Panel panel;
        panel.view->activateWindow();
        panel.view->openItem(u"k-1"_s);
        QLineEdit *note = panel.detail()->activeNoteField();
        note->setFocus();
        QTRY_VERIFY(note->hasFocus());
        typeText(note, u"abc"_s);
        note->selectAll();
        // The first Escape lets go of the selection, the second goes back.
        QTest::keyClick(note, Qt::Key_Escape);
        QVERIFY(panel.isShowingDetail());
        QVERIFY(!note->hasSelectedText());
        QTest::keyClick(note, Qt::Key_Escape);
        QVERIFY(!panel.isShowingDetail());

        panel.view->openItem(u"k-1"_s);
        QPlainTextEdit *reply = panel.detail()->activeReplyTextView();
        reply->setFocus();
        // Left alone moves the cursor in the editor, as other tests here use it; with Alt it has
        // to leave the detail instead.
        QTest::keyClick(reply, Qt::Key_Left, Qt::AltModifier);
        QVERIFY(!panel.isShowingDetail());
    }

    // Walks from the back button through the dispatch card and the composer to the panel's footer.
    // The item has neither a draft nor typed text, and the send button is not among the expected
    // stops in that state.
    void tabFollowsReadingOrder() {
        PanelHome home;
        QVERIFY(home.writeItem(item(u"t-1"_s)));
        Panel panel;
        panel.view->activateWindow();
        panel.view->openItem(u"t-1"_s);
        InboxDetailPane *detail = panel.detail();
        InboxReplyComposerCard *composer = detail->composerCard();
        detail->backButton()->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(detail->backButton()->hasFocus());
        const QList<QWidget *> expected{detail->openWebButton(),
                                        detail->activeNoteField(),
                                        detail->dispatchCard()->button(),
                                        composer->editor(),
                                        composer->mentionCheckbox(),
                                        composer->dismissButton(),
                                        panel.view->footer()->dockToggleButton()};
        QStringList visited;
        for (QWidget *next : expected) {
            // The key goes to whichever widget has focus now, so each step starts where the last
            // one ended and a wrong stop is caught at the step where it happens.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *now = QApplication::focusWidget();
            visited << (now ? now->objectName() : u"none"_s);
            QCOMPARE(now, next);
        }
    }
};

// Provides main() with a QApplication, which the widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestInboxDetail)
#include "tst_inboxdetail.moc"
