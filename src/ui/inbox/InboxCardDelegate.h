#pragma once

#include <QFont>
#include <QString>
#include <QStyledItemDelegate>

struct InboxListRow;

// Paints one card of the item list and measures it: title, status badge and time on top,
// the two-line preview, and the meta line, on a rounded card that lights up under the
// pointer. Rows are laid out by the list view and drawn only when visible, so a list of
// thousands costs no more to show than the cards on screen.
class InboxCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // Space around the cards inside the list: the sides, above the first, between two
    // cards and below the last.
    static constexpr int sideMargin = 12;
    static constexpr int topMargin = 2;
    static constexpr int spacing = 8;
    static constexpr int bottomMargin = 14;
    // Inside a card.
    static constexpr int contentInsetX = 12;
    static constexpr int contentInsetY = 10;
    static constexpr int columnSpacing = 4;
    static constexpr int rowSpacing = 6;
    static constexpr qreal cornerRadius = 14;

    explicit InboxCardDelegate(QObject *parent = nullptr);

    // The card inside a row's rectangle; the row also holds the gaps around the card.
    static QRect cardRect(const QRect &rowRect, int row, int rowCount);
    int cardHeight(const InboxListRow &row, int cardWidth) const;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

    // The card under the pointer, which the view tracks and hands over; it is lit up.
    const QString &hoveredId() const { return m_hoveredId; }
    void setHoveredId(const QString &id) { m_hoveredId = id; }

    QFont titleFont(bool accent) const { return accent ? m_titleAccentFont : m_titleFont; }
    QFont badgeFont() const { return m_badgeFont; }
    QFont timeFont() const { return m_timeFont; }
    QFont previewFont() const { return m_previewFont; }
    QFont metaFont() const { return m_metaFont; }

private:
    struct CardLines;
    // The height of each line of one card, from the texts it draws.
    CardLines measure(const InboxListRow &row, int contentWidth) const;

    QFont m_titleFont;
    QFont m_titleAccentFont;
    QFont m_badgeFont;
    QFont m_timeFont;
    QFont m_previewFont;
    QFont m_metaFont;
    QString m_hoveredId;
};
