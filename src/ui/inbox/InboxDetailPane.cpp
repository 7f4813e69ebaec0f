/*
 * Shows one inbox item as a bar over a scrolling column, and carries the user's place across each
 * replacement of that column. rebuild notes focus, cursors and scroll offset from the old column,
 * assembles a new one, swaps it into the scroll area, then chains the Tab order and puts the noted
 * state back. That order matters: the state is read through the card pointers, which rebuild
 * overwrites halfway. Signals of the two cards are relayed as the pane's own, with the item or its
 * id added. showBar works apart from this and touches only the bar and the column's accessible
 * name.
 */
#include "ui/inbox/InboxDetailPane.h"

#include "ui/controls/OverlayScrollBar.h"
#include "ui/inbox/InboxDetailSections.h"
#include "ui/inbox/InboxDispatchCard.h"
#include "ui/inbox/InboxPanelRules.h"
#include "ui/inbox/InboxReplyComposerCard.h"
#include "ui/theme/BadgePillView.h"
#include "ui/theme/FlippedView.h"
#include "ui/theme/HairlineDivider.h"
#include "ui/theme/PillButton.h"
#include "ui/theme/TruncatingLabel.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using Token = BurrowlyTheme::Token;

// A snapshot passed from captureEditingState to restoreEditingState within one rebuild. A default
// one means nothing to carry over: the column starts at the top and no focus is moved.
struct InboxDetailPane::EditingState {
    enum class Focus { none, note, reply };
    // Names the editor that had the focus; it stays none for any other control, even one inside
    // the column.
    Focus focus = Focus::none;
    // Any other control of the column that had the focus, by name: the column is
    // replaced as a whole, and the focus must not fall through to the footer.
    QString otherFocus;
    // True for any focused control inside the column, the two editors included. Without it
    // restoreEditingState leaves the focus where it is.
    bool focusInColumn = false;
    // -1 in the cursor fields means the old column had no such editor, so the new editor is left
    // as it was built.
    int noteCursor = -1;
    // QLineEdit reports -1 here when nothing is selected; the plain cursor position is then used
    // instead.
    int noteSelectionStart = -1;
    int noteSelectionLength = 0;
    int replyAnchor = -1;
    int replyPosition = -1;
    int scrollValue = 0;
};

InboxDetailPane::InboxDetailPane(QWidget *parent)
    : QWidget(parent)
    , m_back(new PillButton(u"返回"_s, u"chevron.left"_s, PillButton::Variant::ghost, 26, 8))
    , m_title(new TruncatingLabel)
    , m_badge(new BadgePillView)
    , m_openWeb(new PillButton(u"网页"_s, u"arrow.up.right"_s, PillButton::Variant::outline, 25, 9))
    , m_scroll(new QScrollArea) {
    setObjectName(u"detailContainer"_s);
    m_back->setObjectName(u"detailBackButton"_s);
    m_back->setAccessibleName(m_back->titleText());
    m_title->setObjectName(u"detailTitleLabel"_s);
    m_title->setFont(BurrowlyTheme::font(13, QFont::DemiBold));
    m_title->setTextColor(Token::foreground);
    // The title's own width is ignored, so a long title cannot widen the pane; it gets what the
    // other controls leave over and is cut to fit.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_badge->setObjectName(u"detailStatusBadge"_s);
    m_openWeb->setObjectName(u"detailOpenWebButton"_s);
    m_openWeb->setAccessibleName(m_openWeb->titleText());

    auto *bar = new QWidget;
    bar->setObjectName(u"detailBar"_s);
    bar->setFixedHeight(barHeight);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(10, 0, 12, 0);
    barLayout->setSpacing(0);
    barLayout->addWidget(m_back, 0, Qt::AlignVCenter);
    barLayout->addSpacing(6);
    barLayout->addWidget(m_title, 1, Qt::AlignVCenter);
    barLayout->addSpacing(6);
    barLayout->addWidget(m_badge, 0, Qt::AlignVCenter);
    barLayout->addSpacing(6);
    barLayout->addWidget(m_openWeb, 0, Qt::AlignVCenter);

    m_scroll->setObjectName(u"detailScrollView"_s);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The column follows the viewport's width, which is what makes its texts wrap again when the
    // pane is resized.
    m_scroll->setWidgetResizable(true);
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->verticalScrollBar()->setSingleStep(24);
    new OverlayScrollBar(m_scroll);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(new HairlineDivider);
    layout->addWidget(m_scroll, 1);

    connect(m_back, &PillButton::clicked, this, &InboxDetailPane::backRequested);
    connect(m_openWeb, &PillButton::clicked, this, &InboxDetailPane::openWebRequested);
    // The badge holds colours resolved for one appearance; they are chosen again for the new one.
    connect(BurrowlyTheme::notifier(), &BurrowlyThemeNotifier::appearanceChanged, this,
            [this] { applyBadgeColors(); });
}

// Each part is compared first, so a call with nothing new leaves the widgets alone. m_badgeStatus
// starts empty and an empty optional differs from any status, so the first call fills in the badge
// whatever the status is.
void InboxDetailPane::showBar(const QString &title, InboxStatus displayStatus) {
    if (m_title->text() != title) {
        m_title->setText(title);
        m_title->setToolTip(title);
        // The column takes the focus when an item opens: it is read by the item's title.
        m_scroll->setAccessibleName(title);
    }
    if (m_badgeStatus != displayStatus) {
        m_badgeStatus = displayStatus;
        applyBadgeColors();
    }
}

void InboxDetailPane::applyBadgeColors() {
    // The appearance can change before the first showBar, when there is no status to read yet.
    if (!m_badgeStatus)
        return;
    const BurrowlyTheme::StatusColors colors = BurrowlyTheme::statusColors(*m_badgeStatus);
    m_badge->configure(label(*m_badgeStatus), colors.bg, colors.fg);
}

// Text for an item that is no longer shown is dropped, and so is text for an item whose column has
// no composer.
void InboxDetailPane::replaceReplyText(const QString &itemId, const QString &text) {
    if (m_composer && itemId == m_renderedItemId)
        m_composer->setReplyText(text);
}

// Null until the first rebuild, since the scroll area starts without a widget.
QWidget *InboxDetailPane::document() const {
    return m_scroll->widget();
}

// Like the other active accessors, null before the first rebuild and while the column shows a sent
// reply instead of the cards. Callers have to check, and must not keep the result across a
// rebuild.
QLineEdit *InboxDetailPane::activeNoteField() const {
    return m_dispatchCard ? m_dispatchCard->noteField() : nullptr;
}

QPlainTextEdit *InboxDetailPane::activeReplyTextView() const {
    return m_composer ? m_composer->editor() : nullptr;
}

QCheckBox *InboxDetailPane::activeMentionCheckbox() const {
    return m_composer ? m_composer->mentionCheckbox() : nullptr;
}

PillButton *InboxDetailPane::activeSendButton() const {
    return m_composer ? m_composer->sendButton() : nullptr;
}

SurfaceBox *InboxDetailPane::activeConfirmBar() const {
    return m_composer ? m_composer->confirmBar() : nullptr;
}

// Handles one editor per call, the note first; if both hold a selection, a second call clears the
// reply's.
bool InboxDetailPane::clearEditorSelection() {
    if (QLineEdit *note = activeNoteField(); note && note->hasSelectedText()) {
        note->deselect();
        return true;
    }
    if (QPlainTextEdit *reply = activeReplyTextView(); reply && reply->textCursor().hasSelection()) {
        // textCursor returns a copy, so the change shows only once the cursor is set back on the
        // editor.
        QTextCursor cursor = reply->textCursor();
        cursor.clearSelection();
        reply->setTextCursor(cursor);
        return true;
    }
    return false;
}

// Has to run while m_dispatchCard and m_composer still point into the column on screen; later it
// would read the new editors.
InboxDetailPane::EditingState InboxDetailPane::captureEditingState() const {
    EditingState state;
    state.scrollValue = m_scroll->verticalScrollBar()->value();
    if (QWidget *focused = QApplication::focusWidget();
        focused && document() && document()->isAncestorOf(focused)) {
        state.focusInColumn = true;
        // The object name is the only link between a control and its successor in the next column,
        // so renaming a control in just some renderings loses its focus.
        state.otherFocus = focused->objectName();
    }
    if (QLineEdit *note = activeNoteField()) {
        if (note->hasFocus())
            state.focus = EditingState::Focus::note;
        state.noteCursor = note->cursorPosition();
        state.noteSelectionStart = note->selectionStart();
        state.noteSelectionLength = int(note->selectedText().size());
    }
    if (QPlainTextEdit *reply = activeReplyTextView()) {
        if (reply->hasFocus())
            state.focus = EditingState::Focus::reply;
        state.replyAnchor = reply->textCursor().anchor();
        state.replyPosition = reply->textCursor().position();
    }
    return state;
}

// Runs after the new column is in the scroll area. Editors come first, then, only if the focus was
// in the column and got lost, a substitute is looked for.
void InboxDetailPane::restoreEditingState(const EditingState &state) {
    // The scroll bar clamps the value to its current range, and the 0 of a default state takes
    // another item to the top.
    m_scroll->verticalScrollBar()->setValue(state.scrollValue);
    if (QLineEdit *note = activeNoteField(); note && state.noteCursor >= 0) {
        if (state.noteSelectionStart >= 0)
            note->setSelection(state.noteSelectionStart, state.noteSelectionLength);
        else
            note->setCursorPosition(state.noteCursor);
        if (state.focus == EditingState::Focus::note)
            note->setFocus(Qt::OtherFocusReason);
    }
    if (QPlainTextEdit *reply = activeReplyTextView(); reply && state.replyPosition >= 0) {
        QTextCursor cursor = reply->textCursor();
        // characterCount includes the closing paragraph separator: five characters of text count
        // as 6, so end is 5, and an empty document gives 0. A saved position of 8 in a text now
        // five long is therefore moved to 5.
        const int end = int(reply->document()->characterCount()) - 1;
        // The anchor goes first and the position second with KeepAnchor, which keeps a selection's
        // direction: anchor 7 and position 2 come back as a backward selection.
        cursor.setPosition(qBound(0, state.replyAnchor, end));
        cursor.setPosition(qBound(0, state.replyPosition, end), QTextCursor::KeepAnchor);
        reply->setTextCursor(cursor);
        if (state.focus == EditingState::Focus::reply)
            reply->setFocus(Qt::OtherFocusReason);
    }
    if (!state.focusInColumn)
        return;
    // The old column is still a hidden child of the pane at this point, so being inside the pane
    // is not enough; the visibility test rules out a control that is on its way out.
    if (QWidget *focused = QApplication::focusWidget();
        focused && isAncestorOf(focused) && focused->isVisible())
        return;
    // The focused control went with the old column: the same control in the new one if
    // it can still take the focus, else the next thing to do there: send, write, or go
    // back. Anything but falling through to the footer.
    const auto canFocus = [this](QWidget *widget) {
        // Visibility is asked relative to the column, which refuses a control in a hidden part of
        // it. The back button lies outside the column and is exempt from that test.
        return widget && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus) &&
               (widget == m_back || widget->isVisibleTo(document()));
    };
    QWidget *target = nullptr;
    if (!state.otherFocus.isEmpty())
        target = document()->findChild<QWidget *>(state.otherFocus);
    // Each round tests the current target before moving on. If the named control is gone and the
    // send button is disabled, the second step picks the reply editor; the back button, set last,
    // is tested after the loop.
    for (QWidget *next : {static_cast<QWidget *>(activeSendButton()),
                          static_cast<QWidget *>(activeReplyTextView()), static_cast<QWidget *>(m_back)}) {
        if (canFocus(target))
            break;
        target = next;
    }
    if (canFocus(target))
        target->setFocus(Qt::OtherFocusReason);
}

// Replaces the column even when the item is the same. The content is only read during the call:
// what the connections need later is copied into them.
void InboxDetailPane::rebuild(const InboxDetailContent &content) {
    using namespace InboxDetailSections;
    const InboxItem &item = content.item;
    // Compared with the id of the column still on screen, so m_renderedItemId may change only
    // further down. A different item gets a default state.
    const EditingState editing = item.id == m_renderedItemId ? captureEditingState() : EditingState{};
    // True only when the question is new on screen: the first rebuild with confirming set gives
    // true, a sync that rebuilds the same item with it still set gives false, and neither focus
    // nor scrolling is disturbed again.
    const bool confirmationOpens =
        content.confirming && !(item.id == m_renderedItemId && m_showsConfirmation);

    auto *doc = new FlippedView;
    doc->setObjectName(u"detailDocument"_s);
    auto *stack = new QVBoxLayout(doc);
    stack->setContentsMargins(14, 12, 14, 16);
    stack->setSpacing(9);
    stack->addWidget(factsLine(item));
    stack->addWidget(sectionTitle(u"原消息"_s));
    for (const InboxMessage &message : item.messages)
        stack->addWidget(messageBubbleRow(message));
    if (content.dispatching)
        stack->addWidget(workingCard());
    // Summary and error are tested separately, so a run that has both gets both cards. A value
    // that is present but empty gets no card.
    if (item.agent) {
        if (item.agent->summary && !item.agent->summary->isEmpty())
            stack->addWidget(summaryCard(*item.agent));
        if (item.agent->error && !item.agent->error->isEmpty()) {
            stack->addWidget(errorCard(*item.agent->error, item.agent->logPath, this,
                                       [this](const QString &path) { Q_EMIT openLogRequested(path); }));
        }
    }

    // Cleared by hand because the old cards live on until their deferred deletion, so the
    // QPointers would not be null yet when a sent reply leaves the column without cards.
    m_dispatchCard = nullptr;
    m_composer = nullptr;
    // The reply is dereferenced without a check, so this rule must hold only for items that have
    // one.
    if (InboxPanelRules::showsRepliedSection(item)) {
        stack->addWidget(repliedSection(*item.reply));
    } else {
        m_dispatchCard = new InboxDispatchCard(content.note, InboxPanelRules::hasNonEmptyDraft(item),
                                               content.dispatching, content.replying);
        m_composer = new InboxReplyComposerCard(item, content.replyText, content.mention, content.dispatching,
                                                content.replying, content.confirming);
        stack->addWidget(m_dispatchCard);
        stack->addWidget(m_composer);
        // The lambdas capture copies of the id and the item; both come from content, which may be
        // gone when a click arrives.
        const QString id = item.id;
        connect(m_dispatchCard, &InboxDispatchCard::dispatchClicked, this,
                [this, item] { Q_EMIT dispatchRequested(item); });
        connect(m_dispatchCard, &InboxDispatchCard::noteEdited, this,
                [this, id](const QString &text) { Q_EMIT noteEdited(id, text); });
        connect(m_composer, &InboxReplyComposerCard::sendClicked, this,
                [this, item] { Q_EMIT sendRequested(item); });
        connect(m_composer, &InboxReplyComposerCard::confirmClicked, this,
                [this, item] { Q_EMIT confirmRequested(item); });
        connect(m_composer, &InboxReplyComposerCard::cancelClicked, this,
                [this, item] { Q_EMIT cancelRequested(item); });
        connect(m_composer, &InboxReplyComposerCard::dismissClicked, this,
                [this, item] { Q_EMIT dismissRequested(item); });
        connect(m_composer, &InboxReplyComposerCard::replyTextEdited, this,
                [this, id](const QString &text) { Q_EMIT replyTextEdited(id, text); });
        connect(m_composer, &InboxReplyComposerCard::mentionToggled, this,
                [this, id](bool on) { Q_EMIT mentionToggled(id, on); });
    }
    // Takes the spare height, so a short conversation stays at the top with its cards unstretched.
    stack->addStretch(1);

    // The old column may hold the button whose click led here: it leaves the screen now
    // and is deleted once that click has been handled. Until then it stays a hidden child,
    // so it never outlives the pane.
    if (QWidget *old = m_scroll->takeWidget()) {
        old->setParent(this);
        old->hide();
        old->deleteLater();
    }
    // setWidget deletes a widget it replaces at once, which is why the old column had to be taken
    // out first.
    m_scroll->setWidget(doc);
    // Must follow setWidget, which switches the background fill on.
    doc->setAutoFillBackground(false);
    m_renderedItemId = item.id;
    // Without a composer no question can be on screen, so a confirming flag is not recorded as
    // shown for a sent reply.
    m_showsConfirmation = content.confirming && m_composer;
    // setTabOrder needs both widgets in one window, so the column must already be in the scroll
    // area.
    orderTabChain(doc);
    restoreEditingState(editing);
    // The question that just opened is read with the button that answers it, unless the
    // user is writing: the editor keeps the focus (Ctrl+Enter there confirms) and the
    // question is announced as it appears.
    if (confirmationOpens && m_composer && editing.focusInColumn &&
        editing.focus == EditingState::Focus::none)
        m_composer->confirmButton()->setFocus(Qt::OtherFocusReason);
    // The bar opens below the editor, often past the bottom of a long conversation: bring
    // it into view once the new column has its geometry.
    if (confirmationOpens && m_composer) {
        QWidget *bar = m_composer->confirmBar();
        // The bar is the timer's context: if another rebuild deletes it before the timer fires,
        // the call is dropped and the pointer is never used.
        QTimer::singleShot(0, bar, [scroll = m_scroll, bar] { scroll->ensureWidgetVisible(bar, 0, 12); });
    }
}

// Links the web button, then the column's Tab stops in turn, then the successor. With no stops in
// the column the web button leads straight to the successor.
void InboxDetailPane::orderTabChain(QWidget *document) {
    // Widgets are created in reading order, so that is the order findChildren gives.
    QWidget *previous = m_openWeb;
    const QList<QWidget *> widgets = document->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        // A widget with a focus proxy hands its focus on, so it is no stop of its own.
        if (!(widget->focusPolicy() & Qt::TabFocus) || widget->focusProxy())
            continue;
        QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
    if (m_tabSuccessor)
        QWidget::setTabOrder(previous, m_tabSuccessor);
}
