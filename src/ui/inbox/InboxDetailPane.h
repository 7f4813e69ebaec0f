#pragma once

#include "model/InboxItem.h"
#include "ui/inbox/InboxDispatchCard.h"
#include "ui/inbox/InboxReplyComposerCard.h"

#include <QPointer>
#include <QWidget>

class BadgePillView;
class FlippedView;
class PillButton;
class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QScrollArea;
class SurfaceBox;
class TruncatingLabel;

// Everything one rendering of the detail is built from.
struct InboxDetailContent {
    InboxItem item;
    InboxStatus displayStatus = InboxStatus::newItem;
    bool dispatching = false;
    bool replying = false;
    bool confirming = false;
    QString note;
    QString replyText;
    bool mention = true;
};

// The detail area of the panel: the bar with back, title, status and the web button, and
// below it the scrolling column of the item's facts, messages, agent cards and either
// the reply sent or the dispatch card and composer. The column is rebuilt as a whole;
// what the user was doing in it (focus, cursor, selection, scroll position) is carried
// over to the new one when it shows the same item.
class InboxDetailPane : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 42;

    explicit InboxDetailPane(QWidget *parent = nullptr);

    // Title and badge; cheap, done on every sync.
    void showBar(const QString &title, InboxStatus displayStatus);
    void rebuild(const InboxDetailContent &content);
    // The widget Tab reaches after the last control of the column (the footer's check
    // box): columns are built after the footer, and Tab must still follow reading order.
    void setTabSuccessor(QWidget *widget) { m_tabSuccessor = widget; }

    // Puts text into the column's reply editor when the column shows that item, without
    // it counting as the user's typing.
    void replaceReplyText(const QString &itemId, const QString &text);
    // The item the current column was built for; empty before the first build.
    QString renderedItemId() const { return m_renderedItemId; }

    PillButton *backButton() const { return m_back; }
    PillButton *openWebButton() const { return m_openWeb; }
    TruncatingLabel *titleLabel() const { return m_title; }
    BadgePillView *statusBadge() const { return m_badge; }
    QScrollArea *scrollArea() const { return m_scroll; }
    QWidget *document() const;

    InboxDispatchCard *dispatchCard() const { return m_dispatchCard; }
    InboxReplyComposerCard *composerCard() const { return m_composer; }
    QLineEdit *activeNoteField() const;
    QPlainTextEdit *activeReplyTextView() const;
    QCheckBox *activeMentionCheckbox() const;
    PillButton *activeSendButton() const;
    SurfaceBox *activeConfirmBar() const;

    // Lets go of a selection in the column's note or reply editor, as Escape does in
    // editors elsewhere; false when there was none.
    bool clearEditorSelection();

Q_SIGNALS:
    void backRequested();
    void openWebRequested();
    // Actions carry the item as the column shows it; edits carry its id and the value as
    // it now stands.
    void dispatchRequested(const InboxItem &item);
    void sendRequested(const InboxItem &item);
    void confirmRequested(const InboxItem &item);
    void cancelRequested(const InboxItem &item);
    void dismissRequested(const InboxItem &item);
    void noteEdited(const QString &itemId, const QString &text);
    void replyTextEdited(const QString &itemId, const QString &text);
    void mentionToggled(const QString &itemId, bool on);
    void openLogRequested(const QString &path);

private:
    struct EditingState;
    EditingState captureEditingState() const;
    void restoreEditingState(const EditingState &state);
    void applyBadgeColors();
    void orderTabChain(QWidget *document);

    PillButton *m_back;
    TruncatingLabel *m_title;
    BadgePillView *m_badge;
    PillButton *m_openWeb;
    QScrollArea *m_scroll;
    std::optional<InboxStatus> m_badgeStatus;
    QString m_renderedItemId;
    bool m_showsConfirmation = false;
    QPointer<InboxDispatchCard> m_dispatchCard;
    QPointer<InboxReplyComposerCard> m_composer;
    QPointer<QWidget> m_tabSuccessor;
};
