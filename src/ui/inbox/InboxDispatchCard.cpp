/*
 * Lays out the note field and the button that asks for a draft, and passes clicks and typing on as
 * signals. The constructor settles the whole look from its arguments and there are no setters for
 * them, so a change of state needs a new card. The card starts nothing itself and does not store
 * the note beyond the field.
 */
#include "ui/inbox/InboxDispatchCard.h"

#include "ui/controls/ThemedPalette.h"
#include "ui/inbox/InboxPanelRules.h"
#include "ui/theme/PillButton.h"
#include "ui/theme/TruncatingLabel.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using Token = BurrowlyTheme::Token;

InboxDispatchCard::InboxDispatchCard(const QString &note, bool hasDraft, bool dispatching, bool replying,
                                     QWidget *parent)
    : SurfaceBox(Token::surface, ThemeColor(Token::border), 14, parent)
    , m_note(new QLineEdit(note))
    , m_button(nullptr) {
    setObjectName(u"dispatchCard"_s);
    // Either kind of work in progress locks both the field and the button, so the note cannot
    // change and no second request can start from here meanwhile.
    const bool idle = !dispatching && !replying;

    auto *title = new TruncatingLabel(u"Agent 拟稿"_s, this);
    title->setFont(BurrowlyTheme::font(11.5, QFont::DemiBold));
    title->setTextColor(Token::secondaryForeground);

    auto *noteBox = new SurfaceBox(Token::card, ThemeColor(Token::border), 9, this);
    noteBox->setObjectName(u"noteBox"_s);
    m_note->setObjectName(u"noteField"_s);
    // The surrounding noteBox provides the visible frame, so the field draws neither its own frame
    // nor, on macOS, the system focus ring.
    m_note->setFrame(false);
    m_note->setFont(BurrowlyTheme::font(12));
    m_note->setPlaceholderText(u"补充要求（可选，如：语气再短一点）"_s);
    m_note->setAccessibleName(u"补充要求"_s);
    m_note->setEnabled(idle);
    m_note->setAttribute(Qt::WA_MacShowFocusRect, false);
    // The transparent base lets the box show through. The last entry applies only to the disabled
    // state and greys the note while work is running.
    ThemedPalette::bind(m_note, {{QPalette::Base, Qt::transparent},
                                 {QPalette::Text, Token::foreground},
                                 {QPalette::PlaceholderText, Token::mutedForeground},
                                 {QPalette::Highlight, ThemeColor(Token::primary, 0.28)},
                                 {QPalette::HighlightedText, Token::foreground},
                                 {QPalette::Text, Token::mutedForeground, QPalette::Disabled}});
    auto *noteLayout = new QHBoxLayout(noteBox);
    noteLayout->setContentsMargins(9, 6, 9, 6);
    // The field was created without a parent; this layout hands it to noteBox.
    noteLayout->addWidget(m_note);

    // Replying does not enter the choice of title and variant: during a reply the button keeps its
    // usual wording and is merely disabled.
    const InboxPanelRules::DispatchButton style = InboxPanelRules::dispatchButton(hasDraft, dispatching);
    m_button = new PillButton(style.title, u"sparkles"_s, style.variant, 28, 12, this);
    m_button->setObjectName(u"dispatchButton"_s);
    m_button->setAccessibleName(style.title);
    m_button->setEnabled(idle);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(noteBox, 1);
    row->addWidget(m_button);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(7);
    layout->addWidget(title);
    layout->addLayout(row);

    connect(m_button, &PillButton::clicked, this, &InboxDispatchCard::dispatchClicked);
    connect(m_note, &QLineEdit::textEdited, this, &InboxDispatchCard::noteEdited);
}
