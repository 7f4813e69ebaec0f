/*
 * Lays out a fixed-height bar with a mascot, a title over a status line, and a row of buttons. The
 * constructor builds everything and forwards each button's click as a signal, so the header takes
 * no action of its own. Later changes come in through setMascot(), setConnection() and
 * setPetShown(), which compare with what is on display and touch only what differs, so repeated
 * calls with the same state are cheap.
 */
#include "ui/inbox/InboxPanelHeader.h"

#include "platform/HotKeyGrabber.h"
#include "ui/theme/BurrowlyMouseBadgeView.h"
#include "ui/theme/PillButton.h"
#include "ui/theme/SurfaceBox.h"
#include "ui/theme/TruncatingLabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using Token = BurrowlyTheme::Token;

namespace {

// These buttons have no title, so the tool tip doubles as the accessible name; without it a screen
// reader would have no text to read.
PillButton *iconButton(const QString &symbol, const QString &toolTip, const QString &name, QWidget *parent) {
    auto *button = new PillButton(QString(), symbol, PillButton::Variant::ghost, 26, 7, parent);
    button->setObjectName(name);
    button->setToolTip(toolTip);
    button->setAccessibleName(toolTip);
    return button;
}

} // namespace

// The initial status text stands until the first setConnection(). The close button is created only
// on request, so m_close stays null otherwise and users of closeButton() must check it.
InboxPanelHeader::InboxPanelHeader(bool showCloseButton, QWidget *parent)
    : QWidget(parent)
    , m_icon(new BurrowlyMouseBadgeView(BurrowlyMouseBadgeView::defaultState(), this))
    , m_title(new TruncatingLabel(u"Burrowly"_s, this))
    , m_dot(new SurfaceBox(Token::success, std::nullopt, 3.5, this))
    , m_status(new TruncatingLabel(u"连接中…"_s, this))
    , m_pet(new PillButton(u"桌宠"_s, u"pawprint.fill"_s, PillButton::Variant::ghost, 26, 9, this))
    , m_refresh(iconButton(u"arrow.clockwise"_s, u"刷新 Inbox"_s, u"refreshButton"_s, this))
    , m_more(iconButton(u"ellipsis"_s, u"更多操作"_s, u"moreButton"_s, this))
    , m_settings(iconButton(u"gearshape"_s, u"拟稿设置"_s, u"draftSettingsButton"_s, this)) {
    setObjectName(u"headerView"_s);
    setFixedHeight(barHeight);
    m_icon->setObjectName(u"headerIconView"_s);
    m_icon->setFixedSize(26, 26);
    m_title->setObjectName(u"headerTitleLabel"_s);
    m_title->setFont(BurrowlyTheme::font(13.5, QFont::DemiBold));
    m_title->setTextColor(Token::foreground);
    m_dot->setObjectName(u"statusDot"_s);
    m_dot->setFixedSize(7, 7);
    m_status->setObjectName(u"statusLabel"_s);
    m_status->setFont(BurrowlyTheme::font(11));
    m_status->setTextColor(Token::mutedForeground);
    // The status text may be long; ignoring its size hint keeps it from pushing the buttons out or
    // widening the panel.
    m_status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_pet->setObjectName(u"petToggleButton"_s);
    m_pet->setToolTip(InboxPanelRules::petButtonToolTip);
    m_pet->setAccessibleName(m_pet->titleText());
    // The title changes between on and off, while this description stays the same in both states.
    m_pet->setAccessibleDescription(InboxPanelRules::petButtonToolTip);
    // On or off shows as its pressed state too, not only in its title.
    m_pet->setCheckable(true);

    auto *statusRow = new QHBoxLayout;
    statusRow->setContentsMargins(0, 0, 0, 0);
    statusRow->setSpacing(5);
    statusRow->addWidget(m_dot, 0, Qt::AlignVCenter);
    statusRow->addWidget(m_status, 1, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(1);
    texts->addWidget(m_title);
    texts->addLayout(statusRow);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(4);
    // The order of this list is the order on screen, from the leading edge; the close button, if
    // there is one, follows last.
    for (PillButton *button : {m_pet, m_refresh, m_more, m_settings})
        buttons->addWidget(button, 0, Qt::AlignVCenter);
    if (showCloseButton) {
        m_close = iconButton(u"xmark"_s, u"关闭窗口 (Esc / "_s + HotKeyGrabber::displayShortcut + u')',
                             u"closeButton"_s, this);
        buttons->addWidget(m_close, 0, Qt::AlignVCenter);
        connect(m_close, &PillButton::clicked, this, &InboxPanelHeader::closeClicked);
    }

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 0, 12, 0);
    // No common spacing, because the gaps differ: 9 after the icon and 8 before the buttons, each
    // added explicitly.
    layout->setSpacing(0);
    layout->addWidget(m_icon, 0, Qt::AlignVCenter);
    layout->addSpacing(9);
    // The texts hold the only stretch, so spare width goes to them and the buttons stay at the far
    // edge.
    layout->addLayout(texts, 1);
    // Works only after addLayout(), since the layout looks for texts among the items it already
    // holds.
    layout->setAlignment(texts, Qt::AlignVCenter);
    layout->addSpacing(8);
    layout->addLayout(buttons);

    connect(m_pet, &PillButton::clicked, this, &InboxPanelHeader::petToggleClicked);
    connect(m_refresh, &PillButton::clicked, this, &InboxPanelHeader::refreshClicked);
    connect(m_more, &PillButton::clicked, this, &InboxPanelHeader::moreClicked);
    connect(m_settings, &PillButton::clicked, this, &InboxPanelHeader::draftSettingsClicked);
}

// Comparing first avoids setting an equal state again on each refresh.
void InboxPanelHeader::setMascot(const MouseDrawState &state) {
    if (m_icon->drawState() != state)
        m_icon->setDrawState(state);
}

// Dot and text are checked separately, as one can change without the other: the space name may
// differ while the colour stays. The token is wrapped in a ThemeColor so that it can be compared
// with the fill.
void InboxPanelHeader::setConnection(const InboxPanelRules::ConnectionLine &line) {
    if (!(m_dot->fillColor() == ThemeColor(line.dot)))
        m_dot->setFillColor(line.dot);
    if (m_status->text() != line.text)
        m_status->setText(line.text);
}

// Highlight, checked state and title are compared one by one, so any of them that does not match
// shown is corrected even if the others already do. The accessible name follows the title and
// needs no check of its own.
void InboxPanelHeader::setPetShown(bool shown) {
    const QString title = shown ? u"桌宠开"_s : u"桌宠"_s;
    if (m_pet->isActiveHighlight() != shown)
        m_pet->setActiveHighlight(shown);
    if (m_pet->isChecked() != shown)
        m_pet->setChecked(shown);
    if (m_pet->titleText() != title) {
        m_pet->setTitleText(title);
        m_pet->setAccessibleName(title);
    }
}
