#pragma once

#include "ui/theme/SurfaceBox.h"

class PillButton;
class QLineEdit;

// Asks the local agent for a draft: an optional note for the agent and the button that
// sends the item off. Built for one rendering of the detail.
class InboxDispatchCard : public SurfaceBox {
    Q_OBJECT
public:
    InboxDispatchCard(const QString &note, bool hasDraft, bool dispatching, bool replying,
                      QWidget *parent = nullptr);

    QLineEdit *noteField() const { return m_note; }
    PillButton *button() const { return m_button; }

Q_SIGNALS:
    void dispatchClicked();
    // Only for the user's own edits of the note.
    void noteEdited(const QString &text);

private:
    QLineEdit *m_note;
    PillButton *m_button;
};
