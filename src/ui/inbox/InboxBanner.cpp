/*
 * Shows one message next to one button and passes the button's click on as actionClicked. The
 * constructor sets up a starting look, and configure then brings colours, text and title up to
 * date, touching text and title only where they differ. Both configure and showEvent announce the
 * message to assistive technology, so a new text and a reappearing banner are each heard.
 */
#include "ui/inbox/InboxBanner.h"

#include "ui/controls/WrappingLabel.h"
#include "ui/theme/AccessibleRole.h"
#include "ui/theme/PillButton.h"

#include <QHBoxLayout>

using namespace Qt::StringLiterals;
using Token = BurrowlyTheme::Token;

InboxBanner::InboxBanner(QWidget *parent)
    : SurfaceBox(Token::warningBg, ThemeColor(Token::border), 10, parent)
    , m_label(new WrappingLabel(QString(), BurrowlyTheme::font(11.5), Token::warningText, this))
    , m_button(new PillButton(u"处理"_s, std::nullopt, PillButton::Variant::outline, 24, 10, this)) {
    setObjectName(u"bannerContainer"_s);
    m_label->setObjectName(u"bannerLabel"_s);
    m_label->setMaximumLineCount(2);
    AccessibleRole::setLiveStatus(m_label);
    m_button->setObjectName(u"bannerActionButton"_s);
    // configure skips the name when the title has not changed, so the starting title needs its
    // name set here.
    m_button->setAccessibleName(m_button->titleText());
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 7, 10, 7);
    layout->setSpacing(8);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The stretch gives the label all spare width; the button keeps its own.
    layout->addWidget(m_label, 1);
    layout->addWidget(m_button, 0, Qt::AlignVCenter);
    connect(m_button, &PillButton::clicked, this, &InboxBanner::actionClicked);
}

void InboxBanner::configure(const InboxPanelRules::Banner &banner) {
    setFillColor(banner.fill);
    m_label->setTextColor(banner.textColor);
    // Configuring again with the same text must not announce it again.
    if (m_label->text() != banner.text) {
        m_label->setText(banner.text);
        // The label stops after two lines, so the tooltip holds the whole message.
        m_label->setToolTip(banner.text);
        m_label->setBuddy(m_button);
        // The action (重启服务 and the like) is read with the problem it deals with.
        m_button->setAccessibleDescription(banner.text);
        AccessibleRole::announce(m_label, banner.text);
    }
    if (m_button->titleText() != banner.buttonTitle) {
        m_button->setTitleText(banner.buttonTitle);
        m_button->setAccessibleName(banner.buttonTitle);
    }
}

void InboxBanner::showEvent(QShowEvent *event) {
    SurfaceBox::showEvent(event);
    // A banner that appears is news as much as one whose text changes.
    AccessibleRole::announce(m_label, m_label->text());
}
