#pragma once

#include <QWidget>

class ClickableBubbleCard;

// The small floating card shown next to the pet when a notification arrives. Like the
// pet it floats above other windows on every desktop and never takes the focus away
// from what the user is typing in; clicking it is its one action.
class PetSpeechBubblePanel : public QWidget {
    Q_OBJECT
public:
    static inline const QString bubbleTitle = QStringLiteral("Burrowly Bubble");

    PetSpeechBubblePanel(const QString &title, const QString &body, QWidget *parent = nullptr);

    ClickableBubbleCard *card() const { return m_card; }

Q_SIGNALS:
    void clicked();

private:
    ClickableBubbleCard *m_card;
};
