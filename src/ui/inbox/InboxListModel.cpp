/*
 * Serves the inbox cards to a view and reconciles them with each complete list passed to
 * setRows(). If the ids differ, applyStructure() first removes and inserts rows until both lists
 * agree, and updateInPlace() then copies over changed contents position by position. Lists that
 * repeat an id or reorder kept cards cause a model reset instead. Each row caches its preview text
 * and line count, and replacing a row replaces those caches too.
 */
#include "ui/inbox/InboxListModel.h"

#include "model/DateFormatters.h"
#include "ui/inbox/InboxPanelRules.h"

#include <QFontMetricsF>
#include <QSet>

// The cache is never cleared, so item must not be modified once the preview has been read; replace
// the whole row instead.
const QString &InboxListRow::preview() const {
    if (!m_preview)
        m_preview = InboxPanelRules::cardPreview(item);
    return *m_preview;
}

// Only the last width is remembered, and the font is not part of the key, so a row has to be
// measured with one and the same font. The initial width of -1 forces the first measurement.
int InboxListRow::previewLineCount(const QFont &font, int width) const {
    if (m_linesWidth != width) {
        // Text that fits on one line never wraps; anything longer takes the two lines
        // the card allows, the second ending in "…" if need be.
        m_lines = QFontMetricsF(font).horizontalAdvance(preview()) <= width ? 1 : 2;
        m_linesWidth = width;
    }
    return m_lines;
}

InboxListModel::InboxListModel(QObject *parent)
    : QAbstractListModel(parent) {}

// A valid parent is a card, and cards have no children.
int InboxListModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QStringList InboxListModel::cardTexts(const InboxListRow &row) {
    return {row.item.conversationTitle, label(row.displayStatus),
            DateFormatters::formatCompact(row.item.createdAt), row.preview(),
            InboxPanelRules::cardMetaLine(row.item, row.displayStatus).text};
}

QVariant InboxListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const InboxListRow &r = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return r.item.conversationTitle;
    case Qt::AccessibleTextRole:
        return InboxPanelRules::cardAccessibleText(r.item, r.displayStatus);
    case Qt::AccessibleDescriptionRole:
        return r.preview();
    case IdRole:
        return r.item.id;
    case TextsRole:
        return cardTexts(r);
    default:
        return {};
    }
}

// Linear search; if an id occurs twice, the first row wins.
int InboxListModel::rowOfId(const QString &id) const {
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).item.id == id)
            return i;
    }
    return -1;
}

namespace {

bool sameIdsInOrder(const QList<InboxListRow> &a, const QList<InboxListRow> &b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a.at(i).item.id != b.at(i).item.id)
            return false;
    }
    return true;
}

} // namespace

// applyStructure() runs only when the ids differ, and it returns false before touching m_rows, so
// the reset starts from an intact list. Past this condition both lists hold the same ids in the
// same order, which updateInPlace() relies on.
void InboxListModel::setRows(QList<InboxListRow> rows) {
    if (!sameIdsInOrder(m_rows, rows) && !applyStructure(rows)) {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
        return;
    }
    updateInPlace(rows);
}

// Checks first, edits afterwards. Example: old A, B, C and new A, C, D keep A and C in order, so
// row 1 is removed and D is then inserted at row 2.
bool InboxListModel::applyStructure(const QList<InboxListRow> &rows) {
    QSet<QString> newIds;
    newIds.reserve(rows.size());
    for (const InboxListRow &r : rows)
        newIds.insert(r.item.id);
    QSet<QString> oldIds;
    oldIds.reserve(m_rows.size());
    for (const InboxListRow &r : std::as_const(m_rows))
        oldIds.insert(r.item.id);
    // Two files that claim one id, or cards that changed places, are rare enough that a
    // reset is the honest answer.
    if (newIds.size() != rows.size() || oldIds.size() != m_rows.size())
        return false;
    qsizetype kept = 0;
    for (const InboxListRow &r : rows) {
        if (!oldIds.contains(r.item.id))
            continue;
        // The kept cards must appear in the new list in the order they have now.
        while (kept < m_rows.size() && !newIds.contains(m_rows.at(kept).item.id))
            ++kept;
        // With old A, B and new B, A, the first kept card should be A but the new list has B, so
        // the order has changed.
        if (kept >= m_rows.size() || m_rows.at(kept).item.id != r.item.id)
            return false;
        ++kept;
    }

    // Going backwards keeps the indexes still to be visited valid after a removal. Neighbouring
    // removed cards go in one step, as rows i + 1 to last.
    for (qsizetype i = m_rows.size() - 1; i >= 0;) {
        if (newIds.contains(m_rows.at(i).item.id)) {
            --i;
            continue;
        }
        const qsizetype last = i;
        while (i >= 0 && !newIds.contains(m_rows.at(i).item.id))
            --i;
        beginRemoveRows({}, int(i + 1), int(last));
        m_rows.remove(i + 1, last - i);
        endRemoveRows();
    }

    // m_rows now holds only kept cards, in their new order. Here i walks the new list and at walks
    // m_rows; the run of new cards ends at the next kept one or at the end of the list.
    qsizetype at = 0;
    for (qsizetype i = 0; i < rows.size();) {
        if (at < m_rows.size() && m_rows.at(at).item.id == rows.at(i).item.id) {
            ++i;
            ++at;
            continue;
        }
        const qsizetype first = i;
        while (i < rows.size() && !(at < m_rows.size() && m_rows.at(at).item.id == rows.at(i).item.id))
            ++i;
        beginInsertRows({}, int(at), int(at + (i - first) - 1));
        for (qsizetype k = first; k < i; ++k)
            m_rows.insert(at + (k - first), rows.at(k));
        endInsertRows();
        at += i - first;
    }
    return true;
}

// Both lists must have equal length and matching ids. Neighbouring changes share one signal: if
// rows 1, 2 and 4 of five change, dataChanged goes out for 1 to 2 and for 4 to 4.
void InboxListModel::updateInPlace(const QList<InboxListRow> &rows) {
    bool heightsMayChange = false;
    qsizetype runStart = -1;
    // end is exclusive, and without an open run nothing is emitted.
    const auto flush = [this, &runStart](qsizetype end) {
        if (runStart >= 0)
            Q_EMIT dataChanged(index(int(runStart)), index(int(end - 1)));
        runStart = -1;
    };
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (m_rows.at(i).hasSameContent(rows.at(i))) {
            flush(i);
            continue;
        }
        // Has to be compared before the assignment below overwrites the old row.
        if (m_rows.at(i).preview() != rows.at(i).preview())
            heightsMayChange = true;
        m_rows[i] = rows.at(i);
        if (runStart < 0)
            runStart = i;
    }
    flush(rows.size());
    if (heightsMayChange)
        Q_EMIT rowHeightsChanged();
}
