/*
 * Lays out the reply composer for one inbox item and turns edits, clicks and keys into signals; it
 * runs no store command itself. The constructor takes titles and enabled states from
 * InboxPanelRules once, builds the widgets from them, and connects signals last. After that only
 * the text and the send button that depends on it change in place. Ctrl+Enter in the editor goes
 * through submit(), which emits the same signals as the confirm and send buttons. Text set through
 * setReplyText() is kept apart from typing by a flag that the textChanged handler reads.
 */
#include "ui/inbox/InboxReplyComposerCard.h"

#include "ui/controls/OverlayScrollBar.h"
#include "ui/controls/ThemedPalette.h"
#include "ui/controls/WrappingLabel.h"
#include "ui/inbox/InboxPanelRules.h"
#include "ui/theme/AccessibleRole.h"
#include "ui/theme/PillButton.h"
#include "ui/theme/TruncatingLabel.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using Token = BurrowlyTheme::Token;

ReplyTextEdit::ReplyTextEdit(QWidget *parent)
    : QPlainTextEdit(parent) {
    setObjectName(u"replyEditor"_s);
    setAccessibleName(u"回复内容"_s);
    setFrameShape(QFrame::NoFrame);
    setTabChangesFocus(true);
    setUndoRedoEnabled(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setFont(BurrowlyTheme::font(12.5));
    document()->setDocumentMargin(6);
    // The viewport paints no background of its own and Base is transparent below, so the surface
    // of the frame around the editor shows through.
    viewport()->setAutoFillBackground(false);
    ThemedPalette::bind(this, {{QPalette::Base, Qt::transparent},
                               {QPalette::Text, Token::foreground},
                               {QPalette::PlaceholderText, Token::mutedForeground},
                               {QPalette::Highlight, ThemeColor(Token::primary, 0.28)},
                               {QPalette::HighlightedText, Token::foreground}});
    new OverlayScrollBar(this);
}

// Handles two cases before the base class sees the key. Return and the keypad's Enter both count,
// and Ctrl is tested as a bit, so Ctrl+Shift+Enter submits too. Enter without Ctrl falls through
// and is ordinary typing. This runs for a read-only editor as well, so the receiver of
// submitRequested must check whether sending is allowed.
void ReplyTextEdit::keyPressEvent(QKeyEvent *event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & Qt::ControlModifier)) {
        Q_EMIT submitRequested();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        // Escape is the panel's: it closes the confirmation or goes back.
        event->ignore();
        // Returning before the base class keeps the event ignored, and Qt then offers an ignored
        // key to the parent widget.
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

// Widgets are created without a parent and get one when their layout is attached. The confirm,
// dismiss and send buttons start as null because their titles come from the state computed in the
// body; nothing may use them before they are created there. The two run flags are const, so a card
// cannot follow a command that starts or ends: that takes a new card.
InboxReplyComposerCard::InboxReplyComposerCard(const InboxItem &item, const QString &replyText, bool mention,
                                               bool dispatching, bool replying, bool confirming,
                                               QWidget *parent)
    : SurfaceBox(Token::surface, ThemeColor(Token::border), 14, parent)
    , m_editor(new ReplyTextEdit)
    , m_mention(new QCheckBox(u"@ 原发言人"_s))
    , m_confirmBar(new SurfaceBox(Token::primaryTintedBg, ThemeColor(Token::primary, 0.35), 11))
    , m_cancel(new PillButton(u"取消"_s, std::nullopt, PillButton::Variant::ghost, 25, 10))
    , m_confirm(nullptr)
    , m_dismiss(nullptr)
    , m_send(nullptr)
    , m_dispatching(dispatching)
    , m_replying(replying) {
    setObjectName(u"composerCard"_s);
    const InboxPanelRules::ComposerState state =
        InboxPanelRules::composerState(item, dispatching, replying, replyText);

    auto *title = new TruncatingLabel(InboxPanelRules::composerTitle(item));
    title->setObjectName(u"composerTitle"_s);
    title->setFont(BurrowlyTheme::font(11.5, QFont::DemiBold));
    title->setTextColor(Token::secondaryForeground);

    auto *editorFrame = new SurfaceBox(Token::card, ThemeColor(Token::strongBorder), 11);
    editorFrame->setObjectName(u"editorFrame"_s);
    // The height is fixed, so longer text scrolls. Of the 70 pixels, the 4-pixel layout margins
    // above and below leave at most 62 for the editor.
    editorFrame->setFixedHeight(editorHeight);
    auto *frameLayout = new QVBoxLayout(editorFrame);
    frameLayout->setContentsMargins(4, 4, 4, 4);
    frameLayout->addWidget(m_editor);
    // Not editable rather than disabled: the text stays readable while a command runs.
    m_editor->setReadOnly(!state.editorEnabled);
    // Must come before textChanged is connected: that handler updates m_send, which is still null
    // here.
    setReplyText(replyText);

    m_mention->setObjectName(u"mentionCheckbox"_s);
    m_mention->setFont(BurrowlyTheme::font(11.5));
    // Set before toggled is connected, so the initial value is not reported as the user's choice.
    m_mention->setChecked(mention);
    m_mention->setEnabled(state.mentionEnabled);
    // WindowText is bound twice: the entry for the Disabled group mutes the label when the mention
    // choice is locked.
    ThemedPalette::bind(m_mention, {{QPalette::WindowText, Token::foreground},
                                    {QPalette::Base, Token::card},
                                    {QPalette::Text, Token::foreground},
                                    {QPalette::Button, Token::card},
                                    {QPalette::Highlight, Token::primary},
                                    {QPalette::WindowText, Token::mutedForeground, QPalette::Disabled}});
    auto *hint = new TruncatingLabel(u"发送前会再次确认"_s);
    hint->setFont(BurrowlyTheme::font(11));
    hint->setTextColor(Token::mutedForeground);
    auto *options = new QHBoxLayout;
    options->setContentsMargins(0, 0, 0, 0);
    options->setSpacing(8);
    options->addWidget(m_mention);
    options->addStretch(1);
    options->addWidget(hint);

    m_confirmBar->setObjectName(u"confirmBar"_s);
    auto *prompt = new WrappingLabel(InboxPanelRules::confirmPrompt(item),
                                     BurrowlyTheme::font(11.5, QFont::Medium), Token::primaryTintedText);
    prompt->setObjectName(u"confirmPrompt"_s);
    prompt->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_cancel->setObjectName(u"cancelButton"_s);
    m_cancel->setAccessibleName(m_cancel->titleText());
    m_confirm =
        new PillButton(state.confirmTitle, u"paperplane.fill"_s, PillButton::Variant::primary, 25, 11);
    m_confirm->setObjectName(u"confirmButton"_s);
    m_confirm->setAccessibleName(state.confirmTitle);
    // The buttons answer the question; a screen reader reads it with them. The prompt is
    // also their label, so the relation points at it.
    m_confirm->setAccessibleDescription(prompt->text());
    m_cancel->setAccessibleDescription(prompt->text());
    prompt->setBuddy(m_confirm);
    AccessibleRole::setLiveStatus(prompt);
    prompt->setAccessibleName(prompt->text());
    m_confirm->setEnabled(state.confirmEnabled);
    auto *barLayout = new QHBoxLayout(m_confirmBar);
    barLayout->setContentsMargins(10, 8, 10, 8);
    barLayout->setSpacing(6);
    // The stretch of 1 gives the prompt the spare width; the buttons, at 0, keep their own size.
    barLayout->addWidget(prompt, 1);
    barLayout->addWidget(m_cancel, 0, Qt::AlignVCenter);
    barLayout->addWidget(m_confirm, 0, Qt::AlignVCenter);

    m_dismiss = new PillButton(state.dismissTitle, u"archivebox"_s, PillButton::Variant::outline, 29, 12);
    m_dismiss->setObjectName(u"dismissButton"_s);
    m_dismiss->setAccessibleName(state.dismissTitle);
    m_dismiss->setEnabled(state.dismissEnabled);
    m_send = new PillButton(state.sendTitle, u"paperplane"_s, PillButton::Variant::primary, 29, 14);
    m_send->setObjectName(u"sendButton"_s);
    m_send->setAccessibleName(state.sendTitle);
    m_send->setEnabled(state.sendEnabled);
    auto *actions = new QHBoxLayout;
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(8);
    actions->addWidget(m_dismiss);
    actions->addStretch(1);
    actions->addWidget(m_send);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(8);
    layout->addWidget(title);
    layout->addWidget(editorFrame);
    layout->addLayout(options);
    layout->addWidget(m_confirmBar);
    layout->addLayout(actions);
    // Only now that it has a parent: shown without one it would open as a window.
    m_confirmBar->setVisible(confirming);

    // Runs for typing and for setReplyText() alike. The send button must follow the text in both
    // cases, but only typing is reported, otherwise text the session has just pushed in would come
    // back to it as a user edit.
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = m_editor->toPlainText();
        updateSendButton(text);
        if (!m_isProgrammaticDraftUpdate)
            Q_EMIT replyTextEdited(text);
    });
    connect(m_editor, &ReplyTextEdit::submitRequested, this, [this] { submit(); });
    connect(m_mention, &QCheckBox::toggled, this, &InboxReplyComposerCard::mentionToggled);
    connect(m_cancel, &PillButton::clicked, this, &InboxReplyComposerCard::cancelClicked);
    connect(m_confirm, &PillButton::clicked, this, &InboxReplyComposerCard::confirmClicked);
    connect(m_dismiss, &PillButton::clicked, this, &InboxReplyComposerCard::dismissClicked);
    // These connections only forward. A click on send does not open the bar here: its visibility
    // comes from the confirming argument when a card is built.
    connect(m_send, &PillButton::clicked, this, &InboxReplyComposerCard::sendClicked);
}

// setPlainText() emits textChanged before it returns, so the flag needs to be up only around that
// call. It also clears the undo history, so the user cannot undo back to the text that was
// replaced.
void InboxReplyComposerCard::setReplyText(const QString &text) {
    m_isProgrammaticDraftUpdate = true;
    m_editor->setPlainText(text);
    m_isProgrammaticDraftUpdate = false;
}

// Only the text varies between calls, as the run flags are fixed. The confirm button is not
// touched and keeps the state it was built with.
void InboxReplyComposerCard::updateSendButton(const QString &text) {
    // Typing never rebuilds the card, so the button follows the text here.
    m_send->setEnabled(InboxPanelRules::canSend(text, m_dispatching, m_replying));
}

// isVisibleTo() asks whether the bar would show if the card did, so the choice is right even while
// the card itself is hidden.
void InboxReplyComposerCard::submit() {
    // The keyboard presses the button that is on offer, and only when it could be clicked.
    if (m_confirmBar->isVisibleTo(this)) {
        // Nested on purpose: with the bar open and confirm disabled, the key does nothing rather
        // than falling through to send.
        if (m_confirm->isEnabled())
            Q_EMIT confirmClicked();
    } else if (m_send->isEnabled()) {
        Q_EMIT sendClicked();
    }
}
