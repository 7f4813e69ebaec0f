// The item list: what each card says, the empty states, the release-inside rule, hover,
// the keyboard, and a sync that inserts, removes and changes cards in place.
#include "PanelFixture.h"

#include "model/DateFormatters.h"
#include "ui/controls/TextLines.h"
#include "ui/controls/WrappingLabel.h"
#include "ui/inbox/InboxCardDelegate.h"
#include "ui/inbox/InboxEmptyStateView.h"
#include "ui/inbox/InboxPanelRules.h"
#include "ui/theme/SegmentItemButton.h"
#include "ui/theme/SegmentedPillControl.h"

#include <QAccessible>
#include <QCheckBox>
#include <QScopeGuard>
#include <QSignalSpy>

using namespace Qt::StringLiterals;
using namespace panelfixture;
using Token = BurrowlyTheme::Token;

// Lets card_data() keep Token values in a test column and card() fetch them back, since QTest
// stores and type-checks columns through Qt's meta-type system.
Q_DECLARE_METATYPE(Token)

namespace {

// Takes the item by value, so the caller's object stays as it was. An "agent" entry already in it
// is replaced, because insert() overwrites an existing key.
QJsonObject withAgent(QJsonObject object, const QJsonObject &agent) {
    object.insert(u"agent"_s, agent);
    return object;
}

// Built anew on each call, so the start time is one minute before the data row is made.
// card_data() joins it to a dispatched item through withAgent().
QJsonObject liveRun() {
    return QJsonObject{{u"startedAt"_s, minutesAgo(1)}, {u"pid"_s, ownPid()}};
}

// The centre of a card, and a point in the gap just below it, in viewport coordinates.
QPoint cardCentre(InboxCardListView *view, int row) {
    // The rectangle is in viewport coordinates, so the tests send their mouse events to
    // view->viewport() and not to the view itself.
    return view->cardVisualRect(row).center();
}

// QRect::bottom() is the card's last pixel row, so + 4 lands halfway into the 8 pixel gap. A card
// with top 2 and height 60 has bottom 61: the point is at y 65, and the next card starts at 70.
QPoint belowCard(InboxCardListView *view, int row) {
    const QRect card = view->cardVisualRect(row);
    return QPoint(card.center().x(), card.bottom() + 4);
}

// The rows of an image, between top and bottom, that hold ink (a pixel far from the
// background) in the columns [left, right), grouped into runs of consecutive rows.
QList<std::pair<int, int>> inkRuns(const QImage &image, int left, int right, int top, int bottom,
                                   const QColor &background) {
    // Each pair holds the first and last row of a run, both included, so a run is second - first +
    // 1 rows high. Ink in rows 10, 11 and 14 gives {10, 11} and {14, 14}.
    QList<std::pair<int, int>> runs;
    for (int y = top; y < bottom; ++y) {
        bool ink = false;
        // One inked pixel settles the row, so the scan stops there.
        for (int x = left; x < right && !ink; ++x) {
            const QColor c = image.pixelColor(x, y);
            // The three channel differences are added up, so faint smoothing at the edge of a
            // glyph does not count. On a white background a grey of 230 differs by 75 and is
            // ignored, while a grey of 220 differs by 105 and is ink.
            ink = qAbs(c.red() - background.red()) + qAbs(c.green() - background.green()) +
                      qAbs(c.blue() - background.blue()) >
                  90;
        }
        if (!ink)
            continue;
        // Only a row directly below the last run extends it. A single empty row in between starts
        // a new run, which is what keeps the text lines of a card apart.
        if (!runs.isEmpty() && runs.last().second == y - 1)
            runs.last().second = y;
        else
            runs.append({y, y});
    }
    return runs;
}

} // namespace

// Slots ending in _data supply the rows for the slot of the same name. The panel tests each make
// their own PanelHome, write item files into it and then construct the Panel, so those items are
// there from the start; a file written later shows up only after store.refresh().
// modelFollowsTheStore() works on a bare InboxListModel with no panel at all.
class TestInboxList : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row pairs an item file with what its card must show. The meta line names the group and
    // message number for new, replied and dismissed items, and the state of the draft for the
    // others; the id comes last in both forms. Only new and drafted items get the heavier title.
    void card_data() {
        QTest::addColumn<QJsonObject>("itemFile");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("meta");
        QTest::addColumn<Token>("metaColor");
        QTest::addColumn<QFont::Weight>("titleWeight");
        QTest::newRow("new") << item(u"n-1"_s) << u"新消息"_s << u"产品组 · #2 · n-1"_s
                             << Token::mutedForeground << QFont::DemiBold;
        QTest::newRow("drafted") << item(u"d-1"_s, u"drafted"_s) << u"有草稿"_s
                                 << u"草稿已就绪 · 点击审核发送 · d-1"_s << Token::successText
                                 << QFont::DemiBold;
        QTest::newRow("stored dispatched")
            << item(u"p-1"_s, u"dispatched"_s) << u"处理中"_s << u"Agent 正在拟稿… · p-1"_s
            << Token::warningText << QFont::Medium;
        // The same expectations as for the stored status alone: a recorded run that is still alive
        // leaves the card at "处理中" and does not turn it into a failure.
        QTest::newRow("agent alive") << withAgent(item(u"p-2"_s, u"dispatched"_s), liveRun()) << u"处理中"_s
                                     << u"Agent 正在拟稿… · p-2"_s << Token::warningText << QFont::Medium;
        QTest::newRow("failed") << item(u"f-1"_s, u"failed"_s) << u"失败"_s << u"拟稿失败，可重试 · f-1"_s
                                << Token::destructive << QFont::Medium;
        QTest::newRow("replied") << item(u"r-1"_s, u"replied"_s) << u"已回复"_s << u"产品组 · #2 · r-1"_s
                                 << Token::mutedForeground << QFont::Medium;
        QTest::newRow("dismissed") << item(u"x-1"_s, u"dismissed"_s) << u"已忽略"_s << u"产品组 · #2 · x-1"_s
                                   << Token::mutedForeground << QFont::Medium;
    }

    // Reads the texts from the model, the meta colour from InboxPanelRules and the title weight
    // from the delegate's font, so a wrong card fails on the part that is wrong without any pixels
    // being compared.
    void card() {
        QFETCH(QJsonObject, itemFile);
        QFETCH(QString, badge);
        QFETCH(QString, meta);
        QFETCH(Token, metaColor);
        QFETCH(QFont::Weight, titleWeight);
        PanelHome home;
        QVERIFY(home.writeItem(itemFile));
        Panel panel;
        // Segment 1 shows all items. Under segment 0, the open ones, the replied and dismissed
        // rows would be filtered out and the row count below would be 0.
        panel.list()->filterControl()->setSelectedIndex(1);
        InboxListModel *model = panel.list()->model();
        QCOMPARE(model->rowCount(), 1);
        const InboxListRow &row = model->row(0);
        // The role returns the texts by position: title, badge, time, preview, meta line. Other
        // tests rely on this order when they read at(1) for the badge and at(4) for the meta line.
        const QStringList texts = model->data(model->index(0), InboxListModel::TextsRole).toStringList();
        const QString time = DateFormatters::formatCompact(itemFile.value(u"createdAt"_s).toString());
        QCOMPARE(texts,
                 (QStringList{u"发布计划"_s, badge, time, u"小林、阿杰（2 条）: 今天能发吗？"_s, meta}));
        QCOMPARE(InboxPanelRules::cardMetaLine(row.item, row.displayStatus).color, metaColor);
        // The weight follows from the display status in two steps: isUnreadAccent() decides
        // whether the card is accented, and titleFont() turns that answer into a font.
        QCOMPARE(panel.list()
                     ->listView()
                     ->cardDelegate()
                     ->titleFont(InboxPanelRules::isUnreadAccent(row.displayStatus))
                     .weight(),
                 titleWeight);
        // A screen reader hears the title, badge and time only; the preview and the meta line are
        // left out of the accessible text.
        QCOMPARE(model->data(model->index(0), Qt::AccessibleTextRole).toString(),
                 u"发布计划, "_s + badge + u", "_s + time);
    }

    void aDispatchInFlightShowsAsDispatched() {
        PanelHome home;
        QVERIFY(home.writeItem(item(u"n-1"_s)));
        Panel panel;
        // The store marks the item and tells the panel before the command runs.
        bool done = false;
        // The callback writes to the local `done` by reference, so the test has to wait for it
        // before returning.
        panel.store.dispatchItem(u"n-1"_s, std::nullopt, [&](const CLICommandResult &) { done = true; });
        const QStringList texts = panel.list()
                                      ->model()
                                      ->data(panel.list()->model()->index(0), InboxListModel::TextsRole)
                                      .toStringList();
        // Nothing is waited for between dispatchItem() and reading the texts, so the change must
        // already be in the model when the call returns.
        QCOMPARE(texts.at(1), u"处理中"_s);
        QCOMPARE(texts.at(4), u"Agent 正在拟稿… · n-1"_s);
        QVERIFY(!InboxPanelRules::isUnreadAccent(panel.list()->model()->row(0).displayStatus));
        // Up to 20 seconds, because the command runs as a real process.
        QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
    }

    void cardsOfManyKindsLookRight() {
        PanelHome home;
        QVERIFY(home.seed());
        Panel panel;
        InboxCardListView *view = panel.list()->listView();
        QCOMPARE(panel.list()->model()->rowCount(), 5);
        const QRect first = view->cardVisualRect(0);
        const QRect second = view->cardVisualRect(1);
        // Cards 12 in from the sides, 2 below the top of the list, 8 apart.
        QCOMPARE(first.left(), 12);
        // The panel is 416 wide, less 12 on each side.
        QCOMPARE(first.width(), 416 - 24);
        QCOMPARE(first.top(), 2);
        // The - 1 is there because bottom() is the last row inside the card. With bottom 61 and
        // the next top at 70, the gap is the 8 rows from 62 to 69.
        QCOMPARE(second.top() - first.bottom() - 1, 8);
        // The list starts 8 under the filter, which starts 10 under the header's divider.
        QCOMPARE(panel.list()->filterControl()->mapTo(panel.view.get(), QPoint(0, 0)), QPoint(14, 51 + 10));
        // Adds up from the top of the panel: 51 for the header with its divider, 10 of space, 30
        // for the filter and 8 of space, which puts the list at y 99.
        QCOMPARE(view->mapTo(panel.view.get(), QPoint(0, 0)).y(), 51 + 10 + 30 + 8);
    }

    // `statuses` makes one item file per entry, and `filter` is the segment to choose: 0 for open,
    // 1 for all. An empty `showAll` means that the button must be hidden.
    void emptyStates_data() {
        QTest::addColumn<QStringList>("statuses");
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("showAll");
        const QString openDescription = u"所有提醒都处理完啦。你可以切换查看历史记录，或发一条测试通知。"_s;
        const QString allDescription = u"群里有人 @你 时，消息会自动收纳在这里，并可派给本地 Agent 拟稿。"_s;
        QTest::newRow("open, nothing at all")
            << QStringList() << 0 << u"没有待处理的 @ 消息"_s << openDescription << QString();
        QTest::newRow("open, only closed")
            << QStringList{u"replied"_s, u"dismissed"_s} << 0 << u"没有待处理的 @ 消息"_s << openDescription
            << u"查看全部 (2)"_s;
        QTest::newRow("all, nothing")
            << QStringList() << 1 << u"Inbox 还是空的"_s << allDescription << QString();
    }

    void emptyStates() {
        QFETCH(QStringList, statuses);
        QFETCH(int, filter);
        QFETCH(QString, title);
        QFETCH(QString, description);
        QFETCH(QString, showAll);
        PanelHome home;
        // The ids c-0, c-1 and so on keep the items apart, so that two closed statuses count as 2
        // in the "查看全部 (2)" button.
        for (qsizetype i = 0; i < statuses.size(); ++i)
            QVERIFY(home.writeItem(item(u"c-%1"_s.arg(i), statuses.at(i))));
        Panel panel;
        panel.list()->filterControl()->setSelectedIndex(filter);
        InboxEmptyStateView *empty = panel.list()->emptyState();
        QVERIFY(empty->isVisible());
        // The empty state and the list take turns: exactly one of them is visible here, and the
        // click further down swaps them.
        QVERIFY(!panel.list()->listView()->isVisible());
        QCOMPARE(empty->titleLabel()->text(), title);
        QCOMPARE(empty->descriptionLabel()->text(), description);
        QVERIFY(empty->descriptionLabel()->width() <= InboxEmptyStateView::descriptionMaxWidth);
        // The description wraps onto as many lines as it needs, none cut off.
        QCOMPARE(empty->descriptionLabel()->height(),
                 empty->descriptionLabel()->heightForWidth(empty->descriptionLabel()->width()));
        QCOMPARE(empty->showAllButton()->isVisible(), !showAll.isEmpty());
        QVERIFY(empty->testNotificationButton()->isVisible());
        QCOMPARE(empty->testNotificationButton()->titleText(), u"发送测试通知"_s);
        // Without closed items there is no button to click, so the rest applies only to the "only
        // closed" row.
        if (showAll.isEmpty())
            return;
        QCOMPARE(empty->showAllButton()->titleText(), showAll);
        click(empty->showAllButton());
        // One click has to change three things together: the chosen segment, the view's own
        // showAllItems() state and the rows in the list.
        QCOMPARE(panel.list()->filterControl()->selectedIndex(), 1);
        QVERIFY(panel.view->showAllItems());
        QVERIFY(panel.list()->listView()->isVisible());
        QCOMPARE(panel.list()->model()->rowCount(), int(statuses.size()));
    }

    void aCardOpensOnlyWhenReleasedOnIt() {
        PanelHome home;
        // The last argument is the item's age in minutes. The newest comes first, so a-1 is row 0
        // and a-2 is row 1.
        QVERIFY(home.writeItem(item(u"a-1"_s, u"new"_s, 1)));
        QVERIFY(home.writeItem(item(u"a-2"_s, u"new"_s, 2)));
        Panel panel;
        InboxCardListView *view = panel.list()->listView();
        QWidget *viewport = view->viewport();

        // Pressed on the first card, released on the second: nothing.
        QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, cardCentre(view, 0));
        QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, cardCentre(view, 1));
        QVERIFY(!panel.isShowingDetail());
        // Released in the gap between cards: nothing.
        QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, cardCentre(view, 0));
        QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, belowCard(view, 0));
        QVERIFY(!panel.isShowingDetail());
        // Pressed in the gap: no card is pressed.
        QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, belowCard(view, 0));
        QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, cardCentre(view, 0));
        QVERIFY(!panel.isShowingDetail());
        // Pressed and released on the second card, anywhere on it.
        const QRect second = view->cardVisualRect(1);
        // Press and release lie near opposite corners, which shows that a click counts by card and
        // not by how far the pointer travelled between the two.
        QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, second.topLeft() + QPoint(20, 3));
        QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, second.bottomRight() - QPoint(3, 3));
        QVERIFY(panel.isShowingDetail());
        QCOMPARE(panel.view->selectedItemId().value_or(QString()), u"a-2"_s);
    }

    void hoverLightsTheCardUnderThePointer() {
        PanelHome home;
        QVERIFY(home.writeItem(item(u"a-1"_s, u"new"_s, 1)));
        QVERIFY(home.writeItem(item(u"a-2"_s, u"new"_s, 2)));
        Panel panel;
        InboxCardListView *view = panel.list()->listView();
        const QPoint onCard = cardCentre(view, 1);
        QTest::mouseMove(view->viewport(), onCard);
        QTRY_COMPARE(view->hoveredId(), u"a-2"_s);
        // Samples a freshly painted viewport 3 pixels inside the card's left edge at mid-height,
        // to read the card's fill.
        const auto pixelNearEdge = [&](int row) {
            const QRect card = view->cardVisualRect(row);
            return view->viewport()->grab().toImage().pixelColor(card.left() + 3, card.center().y());
        };
        QCOMPARE(pixelNearEdge(1), BurrowlyTheme::hover());
        QCOMPARE(pixelNearEdge(0), BurrowlyTheme::card());
        // A sync that inserts a card above keeps the hover on the same item.
        QVERIFY(home.writeItem(item(u"a-0"_s, u"new"_s, 0)));
        // The refresh moves a-2 from row 1 to row 2 while the pointer stays put. A hover
        // remembered by row number would now name a-1, so the check below proves that it is kept
        // by id.
        panel.store.refresh();
        QCOMPARE(panel.list()->model()->row(0).item.id, u"a-0"_s);
        QCOMPARE(view->hoveredId(), u"a-2"_s);
        QTest::mouseMove(view->viewport(), belowCard(view, 0));
        // An empty id means that no card is hovered; the gap between cards belongs to neither
        // neighbour.
        QTRY_COMPARE(view->hoveredId(), QString());
    }

    void keyboard() {
        PanelHome home;
        QVERIFY(home.writeItem(item(u"a-1"_s, u"new"_s, 1)));
        QVERIFY(home.writeItem(item(u"a-2"_s, u"new"_s, 2)));
        QVERIFY(home.writeItem(item(u"a-3"_s, u"replied"_s, 3)));
        Panel panel;
        // A widget only gets keyboard focus in an active window, and activation may take a moment,
        // hence the retrying check after setFocus().
        panel.view->activateWindow();
        InboxCardListView *view = panel.list()->listView();
        view->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(view->hasFocus());
        // Tabbing into the list makes the first card current, so one Down reaches row 1.
        QCOMPARE(view->currentIndex().row(), 0);
        QTest::keyClick(view, Qt::Key_Down);
        QCOMPARE(view->currentIndex().row(), 1);
        // The focus ring is drawn around the current card.
        const QRect card = view->cardVisualRect(1);
        const QImage image = view->viewport()->grab().toImage();
        // The ring lies outside the card, in the gap, so the sample is taken 2 pixels above its
        // top edge.
        QCOMPARE(image.pixelColor(card.center().x(), card.top() - 2), BurrowlyTheme::primary());
        QTest::keyClick(view, Qt::Key_Return);
        QCOMPARE(panel.view->selectedItemId().value_or(QString()), u"a-2"_s);

        // Back with Escape; the keyboard is on the cards again.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!panel.isShowingDetail());
        QTRY_VERIFY(view->hasFocus());
        // Space opens the current card just as Return does. Going back must therefore have
        // returned the focus to the list, or this key would reach another widget.
        QTest::keyClick(view, Qt::Key_Space);
        QVERIFY(panel.isShowingDetail());
        // Alt+Left is the second way back. It is sent to whichever widget has the focus, because
        // opening an item moves the focus off the list.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left, Qt::AltModifier);
        QVERIFY(!panel.isShowingDetail());

        QTest::keyClick(view, Qt::Key_2, Qt::ControlModifier);
        QCOMPARE(panel.list()->filterControl()->selectedIndex(), 1);
        // a-3 is replied, so it counts under "all" (3 rows) but not under "open" (2 rows).
        QCOMPARE(panel.list()->model()->rowCount(), 3);
        QTest::keyClick(view, Qt::Key_1, Qt::ControlModifier);
        QCOMPARE(panel.list()->filterControl()->selectedIndex(), 0);
        QCOMPARE(panel.list()->model()->rowCount(), 2);
    }

    void tabWalksTheListInReadingOrder() {
        PanelHome home;
        QVERIFY(home.writeItem(item(u"a-1"_s)));
        Panel panel(true);
        panel.view->activateWindow();
        InboxPanelHeader *header = panel.view->header();
        // The walk starts here, so this button is the stop before the refresh button and is itself
        // not in the expected list.
        header->petToggleButton()->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(header->petToggleButton()->hasFocus());
        const QList<QWidget *> expected{
            header->refreshButton(), header->moreButton(), header->draftSettingsButton(),
            header->closeButton(),
            // The filter is one Tab stop, at its chosen segment (arrows move between the two).
            panel.list()->filterControl()->buttons().first(), panel.list()->listView(),
            panel.view->footer()->dockToggleButton()};
        for (QWidget *next : expected) {
            // Each Tab goes to the widget that the previous one reached, so the whole chain is
            // followed and the first wrong stop ends the test.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
    }

    void accessibleCards() {
        PanelHome home;
        QVERIFY(home.writeItem(item(u"a-1"_s, u"drafted"_s, 1)));
        Panel panel;
        // The interface stays in QAccessible's cache, which owns it, so it is not deleted here.
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(panel.list()->listView());
        QVERIFY(list);
        QAccessibleInterface *cell = nullptr;
        // The cell is found by the start of its name and not by a fixed index, and a null child is
        // skipped. The search ends at the first match.
        for (int i = 0; i < list->childCount() && !cell; ++i) {
            QAccessibleInterface *child = list->child(i);
            if (child && child->text(QAccessible::Name).startsWith(u"发布计划"_s))
                cell = child;
        }
        QVERIFY(cell);
        QCOMPARE(cell->text(QAccessible::Name),
                 u"发布计划, 有草稿, "_s + DateFormatters::formatCompact(minutesAgo(1)));
    }

    // The model turns each new list into changes the view can follow.
    void modelFollowsTheStore_data() {
        // `reset` is false when the surviving ids keep their relative order. In "insert and
        // remove", b and d go, a and c stay in order, and x and y come in. When the order changes,
        // or an id occurs twice and cannot identify its row, the model must reset instead.
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<bool>("reset");
        QTest::newRow("insert at top")
            << QStringList{u"b"_s, u"c"_s} << QStringList{u"a"_s, u"b"_s, u"c"_s} << false;
        QTest::newRow("insert and remove") << QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s}
                                           << QStringList{u"x"_s, u"a"_s, u"c"_s, u"y"_s} << false;
        QTest::newRow("all gone") << QStringList{u"a"_s, u"b"_s} << QStringList() << false;
        QTest::newRow("from nothing") << QStringList() << QStringList{u"a"_s, u"b"_s} << false;
        QTest::newRow("reordered") << QStringList{u"a"_s, u"b"_s, u"c"_s}
                                   << QStringList{u"c"_s, u"a"_s, u"b"_s} << true;
        QTest::newRow("duplicate id") << QStringList{u"a"_s} << QStringList{u"a"_s, u"a"_s} << true;
    }

    void modelFollowsTheStore() {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(bool, reset);
        // The title is taken from the id, so the same id always gives an equal row. That is why a
        // surviving row must not report a change below.
        const auto rows = [](const QStringList &ids) {
            QList<InboxListRow> out;
            for (const QString &id : ids) {
                InboxItem it;
                it.id = id;
                it.conversationTitle = id;
                out.append(InboxListRow(it, InboxStatus::newItem));
            }
            return out;
        };
        InboxListModel model;
        model.setRows(rows(before));
        // The spies are attached after the first setRows(), so filling the model is not counted.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        model.setRows(rows(after));
        QStringList ids;
        for (const InboxListRow &row : model.rows())
            ids << row.item.id;
        QCOMPARE(ids, after);
        QCOMPARE(resets.size(), reset ? 1 : 0);
        // Inserting and removing must leave the untouched rows quiet; a dataChanged here would
        // mean needless repainting.
        QCOMPARE(changes.size(), 0);

        // Same ids, one changed: one row changes in place.
        QList<InboxListRow> changed = rows(after);
        // An empty list has no row to change, and the reset cases are done once the reset has been
        // counted.
        if (changed.isEmpty() || reset)
            return;
        changed[0].item.conversationTitle = u"改了"_s;
        model.setRows(changed);
        // One signal in all, and its first argument, the top left index, points at the changed
        // row.
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.at(0).at(0).toModelIndex().row(), 0);
        QCOMPARE(model.data(model.index(0)).toString(), u"改了"_s);
    }

    // Lines with Chinese in them are taller than the Latin font says: the title, preview
    // and meta line of a card that mixes in Chinese still show the whole of "gyp", down to
    // the descenders, in light and dark.
    void chineseTextKeepsTheDescenders_data() {
        QTest::addColumn<QString>("appearance");
        QTest::newRow("light") << u"light"_s;
        QTest::newRow("dark") << u"dark"_s;
    }

    void chineseTextKeepsTheDescenders() {
        QFETCH(QString, appearance);
        BurrowlyTheme::setAppearance(appearance == u"dark"_s ? Appearance::dark : Appearance::light);
        // The appearance is global and a failing check returns early, so a scope guard puts light
        // back on every way out, before the next test runs.
        const auto backToLight = qScopeGuard([] { BurrowlyTheme::setAppearance(Appearance::light); });
        PanelHome home;
        // The title, the sender in the preview and the space name in the meta line all begin with
        // "gypsy", so each line of the card starts with the same letters. The suffix adds Chinese
        // only after them.
        const auto card = [](const QString &id, const QString &suffix, int minutes) {
            QJsonObject object = item(id, u"new"_s, minutes);
            object.insert(u"conversationTitle"_s, u"gypsy"_s + suffix);
            object.insert(u"spaceName"_s, u"gypsy"_s + suffix);
            object.insert(u"messages"_s,
                          QJsonArray{storefixtures::message(1, u"gypsy"_s, u"yyyy"_s + suffix)});
            return object;
        };
        QVERIFY(home.writeItem(card(u"latin"_s, QString(), 5)));
        QVERIFY(home.writeItem(card(u"mixed"_s, u" 中文"_s, 10)));
        Panel panel;
        InboxCardListView *view = panel.list()->listView();
        QCOMPARE(panel.list()->model()->rowCount(), 2);
        const QImage image = view->viewport()->grab().toImage();
        // The grabbed image is in device pixels while the card rectangles are in logical ones, so
        // every coordinate is multiplied by this ratio before sampling.
        const qreal dpr = image.devicePixelRatio();
        const QColor background = BurrowlyTheme::card();
        const auto runsOf = [&](int row) {
            const QRect card = view->cardVisualRect(row);
            const int left = card.left() + InboxCardDelegate::contentInsetX;
            // Only the width of "gyp" is scanned. The Chinese further to the right then adds no
            // ink of its own, and a difference can only come from how the Latin letters are cut.
            const int right =
                left + qCeil(QFontMetricsF(view->cardDelegate()->metaFont()).horizontalAdvance(u"gyp"_s));
            // The columns are rounded outwards to cover the whole letters, and the rows inwards
            // from 2 pixels inside the card, so that its edges are not taken for ink.
            return inkRuns(image, qFloor(left * dpr), qCeil(right * dpr), qCeil((card.top() + 2) * dpr),
                           qFloor((card.bottom() - 2) * dpr), background);
        };
        const QList<std::pair<int, int>> latin = runsOf(0);
        const QList<std::pair<int, int>> mixed = runsOf(1);
        // Title, preview and meta line.
        QCOMPARE(latin.size(), 3);
        // Also makes the loop below valid, since it reads three runs from both cards.
        QCOMPARE(mixed.size(), 3);
        for (int i = 0; i < 3; ++i) {
            // Heights are compared and not positions, because taller Chinese lines shift the text
            // down. With latin at {20, 31} and mixed at {24, 33}, 12 rows stand against 10: the
            // descenders are cut.
            QVERIFY2(mixed.at(i).second - mixed.at(i).first == latin.at(i).second - latin.at(i).first,
                     qPrintable(u"line %1: %2 rows of ink with Chinese, %3 without"_s.arg(i)
                                    .arg(mixed.at(i).second - mixed.at(i).first + 1)
                                    .arg(latin.at(i).second - latin.at(i).first + 1)));
        }
    }

    void aLongPreviewTakesTwoLinesAndEndsInAnEllipsis() {
        PanelHome home;
        QJsonObject longOne = item(u"l-1"_s);
        QJsonArray messages = longOne.value(u"messages"_s).toArray();
        // 300 wide characters are far more than two lines of a card can hold, so the preview has
        // to be shortened.
        messages.append(storefixtures::message(3, u"小林"_s, QString(300, u'长')));
        // toArray() returned a copy, so the longer array has to be put back into the item.
        longOne.insert(u"messages"_s, messages);
        QVERIFY(home.writeItem(longOne));
        QVERIFY(home.writeItem(item(u"s-1"_s, u"new"_s, 10)));
        Panel panel;
        InboxCardListView *view = panel.list()->listView();
        InboxCardDelegate *delegate = view->cardDelegate();
        // The width left for text once the inset is taken off both sides; the line counts are only
        // meaningful at the width the card really uses.
        const int width = view->cardVisualRect(0).width() - 2 * InboxCardDelegate::contentInsetX;
        QCOMPARE(panel.list()->model()->row(0).previewLineCount(delegate->previewFont(), width), 2);
        QCOMPARE(panel.list()->model()->row(1).previewLineCount(delegate->previewFont(), width), 1);
        // One more line of Chinese, as tall as Chinese is in this font.
        const int extra = view->cardVisualRect(0).height() - view->cardVisualRect(1).height();
        const TextLines::LineBox line =
            TextLines::lineBox(panel.list()->model()->row(0).preview(), delegate->previewFont());
        // Guards the premise: if the line box were no taller than the font's own height, the next
        // check could not tell the two apart.
        QVERIFY(line.height() > QFontMetricsF(delegate->previewFont()).height());
        // Card heights are whole pixels and the line height may be fractional, so 20 against 19.6
        // must pass.
        QVERIFY(qAbs(extra - line.height()) <= 1);
        const QStringList lines =
            TextLines::wrap(panel.list()->model()->row(0).preview(), delegate->previewFont(), width, 2);
        QCOMPARE(lines.size(), 2);
        // The ellipsis belongs to the last permitted line, which shows that the text was shortened
        // and not merely clipped.
        QVERIFY(lines.at(1).endsWith(u"…"_s));
    }
};

QTEST_MAIN(TestInboxList)
#include "tst_inboxlist.moc"
