/*
 * Wraps one card in a fixed-size floating window and passes the card's click on as the panel's own
 * signal, so listeners can connect to the panel alone.
 */
#include "ui/pet/PetSpeechBubblePanel.h"

#include "ui/pet/ClickableBubbleCard.h"
#include "ui/pet/FloatingWindow.h"

PetSpeechBubblePanel::PetSpeechBubblePanel(const QString &title, const QString &body, QWidget *parent)
    : QWidget(parent)
    , m_card(new ClickableBubbleCard(this)) {
    FloatingWindow::configure(this, bubbleTitle, FloatingWindow::Shadow::windowSystem);
    setFixedSize(ClickableBubbleCard::cardWidth, ClickableBubbleCard::cardHeight);
    m_card->setTexts(title, body);
    connect(m_card, &ClickableBubbleCard::clicked, this, &PetSpeechBubblePanel::clicked);
}
