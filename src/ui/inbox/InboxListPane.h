#pragma once

#include "ui/inbox/InboxListModel.h"

#include <QWidget>

class InboxCardListView;
class InboxEmptyStateView;
class QStackedLayout;
class SegmentedPillControl;

// The list area of the panel: the two-way filter over either the cards of the chosen
// filter or, when it has none, the empty state.
class InboxListPane : public QWidget {
    Q_OBJECT
public:
    explicit InboxListPane(QWidget *parent = nullptr);

    // The cards to show and what the empty state needs to know; called on every sync
    // while the list is visible and whenever the filter changes.
    void showRows(QList<InboxListRow> rows, bool showAllItems, qsizetype allCount);
    void setFilterTitles(const QString &open, const QString &all);

    SegmentedPillControl *filterControl() const { return m_filter; }
    InboxCardListView *listView() const { return m_list; }
    InboxListModel *model() const { return m_model; }
    InboxEmptyStateView *emptyState() const { return m_empty; }
    bool isShowingEmptyState() const;

Q_SIGNALS:
    void filterChanged(int index);
    void itemActivated(const QString &id);
    void testNotificationRequested();

private:
    SegmentedPillControl *m_filter;
    InboxListModel *m_model;
    InboxCardListView *m_list;
    QWidget *m_emptyPage;
    InboxEmptyStateView *m_empty;
    QStackedLayout *m_pages;
};
