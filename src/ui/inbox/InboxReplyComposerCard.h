#pragma once

#include "model/InboxItem.h"
#include "ui/theme/SurfaceBox.h"

#include <QPlainTextEdit>

class PillButton;
class QCheckBox;
class WrappingLabel;

// The reply editor: plain text only, with undo. Ctrl+Enter asks to send (or to confirm
// when the confirmation bar is open); Tab moves on instead of typing a tab.
class ReplyTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit ReplyTextEdit(QWidget *parent = nullptr);

Q_SIGNALS:
    void submitRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

// The composer at the bottom of an open item's detail: the reply text, whether it
// @-mentions the original speaker, the confirmation bar that names the conversation,
// and the dismiss and send buttons. Built for one rendering; it reports each edit, and
// the panel's reply session keeps what the user typed.
class InboxReplyComposerCard : public SurfaceBox {
    Q_OBJECT
public:
    static constexpr int editorHeight = 70;

    InboxReplyComposerCard(const InboxItem &item, const QString &replyText, bool mention, bool dispatching,
                           bool replying, bool confirming, QWidget *parent = nullptr);

    ReplyTextEdit *editor() const { return m_editor; }
    QCheckBox *mentionCheckbox() const { return m_mention; }
    SurfaceBox *confirmBar() const { return m_confirmBar; }
    PillButton *cancelButton() const { return m_cancel; }
    PillButton *confirmButton() const { return m_confirm; }
    PillButton *dismissButton() const { return m_dismiss; }
    PillButton *sendButton() const { return m_send; }
    // Text the card shows without it counting as the user's edit.
    void setReplyText(const QString &text);

Q_SIGNALS:
    void sendClicked();
    void confirmClicked();
    void cancelClicked();
    void dismissClicked();
    // Only for the user's own edits, never for the text the card puts in itself.
    void replyTextEdited(const QString &text);
    void mentionToggled(bool on);

private:
    void submit();
    void updateSendButton(const QString &text);

    ReplyTextEdit *m_editor;
    QCheckBox *m_mention;
    SurfaceBox *m_confirmBar;
    PillButton *m_cancel;
    PillButton *m_confirm;
    PillButton *m_dismiss;
    PillButton *m_send;
    const bool m_dispatching;
    const bool m_replying;
    bool m_isProgrammaticDraftUpdate = false;
};
