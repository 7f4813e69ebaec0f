/*
 * Puts a two-segment filter above a stack of two pages, the card list and the empty state, and
 * switches between them according to the rows it is given. showRows() feeds the model, refreshes
 * the empty state when there are no rows and then picks the page. The pane does not filter
 * anything itself: it reports the chosen segment through filterChanged and relies on its owner to
 * call showRows() with matching rows.
 */
#include "ui/inbox/InboxListPane.h"

#include "ui/inbox/InboxCardDelegate.h"
#include "ui/inbox/InboxCardListView.h"
#include "ui/inbox/InboxEmptyStateView.h"
#include "ui/theme/SegmentItemButton.h"
#include "ui/theme/SegmentedPillControl.h"

#include <QStackedLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Members are initialised in the order the class declares them, so m_model has to stay ahead of
// m_list, and m_emptyPage ahead of m_empty, which takes it as parent.
InboxListPane::InboxListPane(QWidget *parent)
    : QWidget(parent)
    , m_filter(new SegmentedPillControl({u"待处理"_s, u"全部"_s}, this))
    , m_model(new InboxListModel(this))
    , m_list(new InboxCardListView(m_model, this))
    , m_emptyPage(new QWidget(this))
    , m_empty(new InboxEmptyStateView(m_emptyPage)) {
    setObjectName(u"listContainer"_s);
    m_filter->setObjectName(u"filterControl"_s);
    m_list->setObjectName(u"listView"_s);
    m_list->setAccessibleName(u"Inbox 列表"_s);
    setFilterTitles(u"待处理"_s, u"全部"_s);

    // The empty state sits where the first card would.
    auto *emptyLayout = new QVBoxLayout(m_emptyPage);
    emptyLayout->setContentsMargins(InboxCardDelegate::sideMargin, InboxCardDelegate::topMargin,
                                    InboxCardDelegate::sideMargin, InboxCardDelegate::bottomMargin);
    emptyLayout->addWidget(m_empty);
    emptyLayout->addStretch(1);

    auto *pagesHost = new QWidget(this);
    m_pages = new QStackedLayout(pagesHost);
    // The first page added to a stacked layout becomes the current one, so the pane starts on the
    // list.
    m_pages->addWidget(m_list);
    m_pages->addWidget(m_emptyPage);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 10, 0, 0);
    layout->setSpacing(8);
    auto *filterRow = new QHBoxLayout;
    filterRow->setContentsMargins(14, 0, 14, 0);
    filterRow->addWidget(m_filter);
    layout->addLayout(filterRow);
    layout->addWidget(pagesHost, 1);

    m_filter->setOnSelect([this](int index) { Q_EMIT filterChanged(index); });
    connect(m_list, &InboxCardListView::cardActivated, this, &InboxListPane::itemActivated);
    // Index 1 is the segment for all items. The change goes through the filter, so its selection
    // moves along with the request.
    connect(m_empty, &InboxEmptyStateView::showAllRequested, this, [this] { m_filter->setSelectedIndex(1); });
    connect(m_empty, &InboxEmptyStateView::testNotificationRequested, this,
            &InboxListPane::testNotificationRequested);
}

// Titles are matched to segments by position, and values that are already right are not set again.
// The shortcut text counts from 1, so the first segment gets Ctrl+1 and the second Ctrl+2.
void InboxListPane::setFilterTitles(const QString &open, const QString &all) {
    const QList<SegmentItemButton *> segments = m_filter->buttons();
    const QStringList titles{open, all};
    for (qsizetype i = 0; i < segments.size() && i < titles.size(); ++i) {
        if (segments.at(i)->rawTitle() != titles.at(i))
            m_filter->setTitle(titles.at(i), int(i));
        if (segments.at(i)->accessibleName() != titles.at(i))
            segments.at(i)->setAccessibleName(titles.at(i));
        const QString shortcut = u"快捷键 Ctrl+"_s + QString::number(i + 1);
        if (segments.at(i)->accessibleDescription() != shortcut)
            segments.at(i)->setAccessibleDescription(shortcut);
    }
}

bool InboxListPane::isShowingEmptyState() const {
    return m_pages->currentWidget() == m_emptyPage;
}

void InboxListPane::showRows(QList<InboxListRow> rows, bool showAllItems, qsizetype allCount) {
    // Must be read before rows is moved into the model.
    const bool empty = rows.isEmpty();
    m_model->setRows(std::move(rows));
    // With cards to show, the empty state keeps its old texts, since its page is not visible.
    if (empty)
        m_empty->configure(InboxPanelRules::emptyState(showAllItems, allCount));
    QWidget *page = empty ? m_emptyPage : static_cast<QWidget *>(m_list);
    if (m_pages->currentWidget() != page) {
        // Asked before the switch, because hiding the list takes the focus away from it. Keyboard
        // users then continue on the filter; coming back to the list does not move the focus.
        const bool listHadFocus = m_list->hasFocus();
        m_pages->setCurrentWidget(page);
        if (listHadFocus && empty)
            m_filter->setFocus();
    }
}
