#pragma once

#include "ui/inbox/InboxPanelRules.h"

#include <QWidget>

class BurrowlyMouseBadgeView;
class PillButton;
class TruncatingLabel;
class WrappingLabel;

// What the list shows instead of cards when the chosen filter has none: the happy
// mascot, a title and a line of explanation, and the ways on from here.
class InboxEmptyStateView : public QWidget {
    Q_OBJECT
public:
    static constexpr int topInset = 62;
    static constexpr int bottomInset = 40;
    static constexpr int mascotSide = 64;
    static constexpr int descriptionMaxWidth = 290;

    explicit InboxEmptyStateView(QWidget *parent = nullptr);

    void configure(const InboxPanelRules::EmptyState &state);

    TruncatingLabel *titleLabel() const { return m_title; }
    WrappingLabel *descriptionLabel() const { return m_description; }
    PillButton *showAllButton() const { return m_showAll; }
    PillButton *testNotificationButton() const { return m_testNotification; }

Q_SIGNALS:
    void showAllRequested();
    void testNotificationRequested();

private:
    BurrowlyMouseBadgeView *m_mascot;
    TruncatingLabel *m_title;
    WrappingLabel *m_description;
    PillButton *m_showAll;
    PillButton *m_testNotification;
};
