#pragma once

#include <QListView>

class InboxCardDelegate;
class InboxListModel;

// The scrolling column of item cards. A card opens when a press on it is released on the
// same card; releasing elsewhere cancels. The pointer's card is tracked by item id, so
// hover survives syncs that insert or remove cards above it. From the keyboard, Up and
// Down move a focus ring over the cards and Enter or Space opens the card under it.
class InboxCardListView : public QListView {
    Q_OBJECT
public:
    explicit InboxCardListView(InboxListModel *model, QWidget *parent = nullptr);

    InboxListModel *listModel() const { return m_model; }
    InboxCardDelegate *cardDelegate() const { return m_delegate; }

    QString hoveredId() const;
    // The card (not the row with its gaps) at a viewport point; -1 when there is none.
    int cardRowAt(const QPoint &viewportPos) const;
    QRect cardVisualRect(int row) const;
    // The ring marks the keyboard's card only while the keyboard brought or moved the focus.
    bool showsFocusRing() const { return hasFocus() && m_focusFromKeyboard; }

Q_SIGNALS:
    void cardActivated(const QString &id);

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void initViewItemOption(QStyleOptionViewItem *option) const override;

private:
    void setHoveredId(const QString &id);
    void updateCard(const QString &id);
    QString idAt(int row) const;

    InboxListModel *m_model;
    InboxCardDelegate *m_delegate;
    QString m_pressedId;
    bool m_focusFromKeyboard = false;
};
