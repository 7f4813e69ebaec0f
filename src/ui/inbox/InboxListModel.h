#pragma once

#include "model/InboxItem.h"

#include <QAbstractListModel>
#include <QList>

// One card of the list: the item and the status it is shown with.
struct InboxListRow {
    InboxListRow(InboxItem item, InboxStatus displayStatus)
        : item(std::move(item))
        , displayStatus(displayStatus) {}

    InboxItem item;
    InboxStatus displayStatus = InboxStatus::newItem;

    bool hasSameContent(const InboxListRow &other) const {
        return displayStatus == other.displayStatus && item == other.item;
    }

    // The card's "who: what" line, worked out once per row and only for rows that are
    // measured or drawn.
    const QString &preview() const;
    // Lines the preview takes at a text width: 1, or 2 when it does not fit on one.
    int previewLineCount(const QFont &font, int width) const;

private:
    mutable std::optional<QString> m_preview;
    mutable int m_linesWidth = -1;
    mutable int m_lines = 1;
};

// The cards of the list, in the store's order. A sync hands over the whole list and the
// model turns it into insertions, removals and in-place changes, so the view keeps its
// scroll position, hover and keyboard focus, and re-measures only when it must.
class InboxListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        // The card's strings in reading order: title, status, time, preview, meta line.
        TextsRole,
    };

    explicit InboxListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    const InboxListRow &row(int index) const { return m_rows.at(index); }
    const QList<InboxListRow> &rows() const { return m_rows; }
    // -1 when no card shows that id.
    int rowOfId(const QString &id) const;

    void setRows(QList<InboxListRow> rows);

    static QStringList cardTexts(const InboxListRow &row);

Q_SIGNALS:
    // A card changed in place in a way that may change its height.
    void rowHeightsChanged();

private:
    bool applyStructure(const QList<InboxListRow> &rows);
    void updateInPlace(const QList<InboxListRow> &rows);

    QList<InboxListRow> m_rows;
};
