/*
 * Stacks a mascot, a title, a description and two buttons in one centred column and reports clicks
 * on the buttons as its own signals. The constructor builds the widgets and the layout once, with
 * title, description and show-all button still blank. configure() supplies those texts and may be
 * called again for each new state, while the mascot and the test button keep what the constructor
 * gave them.
 */
#include "ui/inbox/InboxEmptyStateView.h"

#include "ui/controls/WrappingLabel.h"
#include "ui/theme/BurrowlyMouseBadgeView.h"
#include "ui/theme/PillButton.h"
#include "ui/theme/TruncatingLabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using Token = BurrowlyTheme::Token;

namespace {

// Overrides two fields only; the rest keep the defaults of MouseDrawState.
MouseDrawState happyMascot() {
    MouseDrawState state;
    state.eyeExpression = MouseEyeExpression::happy;
    state.showBell = false;
    return state;
}

} // namespace

InboxEmptyStateView::InboxEmptyStateView(QWidget *parent)
    : QWidget(parent)
    , m_mascot(new BurrowlyMouseBadgeView(happyMascot(), this))
    , m_title(new TruncatingLabel(QString(), this))
    , m_description(new WrappingLabel(QString(), BurrowlyTheme::font(12), Token::mutedForeground, this))
    , m_showAll(new PillButton(QString(), std::nullopt, PillButton::Variant::outline, 28, 12, this))
    , m_testNotification(
          new PillButton(u"发送测试通知"_s, u"bell.badge"_s, PillButton::Variant::secondary, 28, 12, this)) {
    setObjectName(u"emptyState"_s);
    // As tall as its content; the list area below it stays empty.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    m_title->setObjectName(u"emptyStateTitle"_s);
    m_description->setObjectName(u"emptyStateDescription"_s);
    m_showAll->setObjectName(u"showAllButton"_s);
    m_testNotification->setObjectName(u"emptyTestNotificationButton"_s);
    // Set once here, because configure() never changes this button's title.
    m_testNotification->setAccessibleName(m_testNotification->titleText());

    m_mascot->setFixedSize(mascotSide, mascotSide);
    m_title->setFont(BurrowlyTheme::font(13.5, QFont::Medium));
    m_title->setTextColor(Token::foreground);
    m_title->setAlignment(Qt::AlignCenter);
    m_description->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_description->setPreferredMaximumWidth(descriptionMaxWidth);
    m_description->setMaximumWidth(descriptionMaxWidth);

    // Rows centre their content between stretches rather than by alignment, so that box
    // layout keeps asking the wrapping description for its height at the width it gets.
    const auto centred = [](std::initializer_list<QWidget *> widgets, int spacing) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(spacing);
        row->addStretch(1);
        for (QWidget *widget : widgets)
            row->addWidget(widget);
        row->addStretch(1);
        return row;
    };

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, topInset, 0, bottomInset);
    stack->setSpacing(8);
    stack->addLayout(centred({m_mascot}, 0));
    stack->addLayout(centred({m_title}, 0));
    stack->addLayout(centred({m_description}, 0));
    // Box layout adds its own spacing of 8 around the spacer only once, so the gap between
    // description and buttons is 8 + 6 = 14.
    stack->addSpacing(14 - 8);
    stack->addLayout(centred({m_showAll, m_testNotification}, 8));

    connect(m_showAll, &PillButton::clicked, this, &InboxEmptyStateView::showAllRequested);
    connect(m_testNotification, &PillButton::clicked, this, &InboxEmptyStateView::testNotificationRequested);
}

// Expects the whole state each time: title and description are overwritten even when they are
// blank.
void InboxEmptyStateView::configure(const InboxPanelRules::EmptyState &state) {
    m_title->setText(state.title);
    m_description->setText(state.description);
    // A hidden button takes no room in its row, so the test button then sits centred alone. The
    // old title stays on the hidden button, which does no harm because a new one is set whenever
    // it is shown again.
    m_showAll->setVisible(state.showAllTitle.has_value());
    if (state.showAllTitle) {
        m_showAll->setTitleText(*state.showAllTitle);
        m_showAll->setAccessibleName(*state.showAllTitle);
    }
}
