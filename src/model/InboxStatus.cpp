/*
 * Ties each status to its JSON string and its display label in one table, which the lookups in
 * both directions and the list of cases share.
 */
#include "model/InboxStatus.h"

#include "model/EnumTable.h"

namespace {

struct StatusRow {
    InboxStatus value;
    QStringView raw;
    QStringView label;
};

constexpr std::array<StatusRow, 6> statusTable{{
    {InboxStatus::newItem, u"new", u"新消息"},
    {InboxStatus::dispatched, u"dispatched", u"处理中"},
    {InboxStatus::drafted, u"drafted", u"有草稿"},
    {InboxStatus::replied, u"replied", u"已回复"},
    {InboxStatus::dismissed, u"dismissed", u"已忽略"},
    {InboxStatus::failed, u"failed", u"失败"},
}};
// Checked at compile time, so a status table that fails the order check cannot be built.
static_assert(enumtable::inDeclarationOrder(statusTable));

} // namespace

// Only the two closed states are named, so failed counts as open.
bool isOpen(InboxStatus status) {
    return status != InboxStatus::replied && status != InboxStatus::dismissed;
}

QString label(InboxStatus status) {
    return enumtable::text(statusTable, status, &StatusRow::label);
}

QString rawValue(InboxStatus status) {
    return enumtable::text(statusTable, status, &StatusRow::raw);
}

template <> const QList<InboxStatus> &allCases<InboxStatus>() {
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    static const QList<InboxStatus> cases = enumtable::cases(statusTable);
    return cases;
}

template <> std::optional<InboxStatus> fromRawValue<InboxStatus>(const QString &raw) {
    return enumtable::find(statusTable, &StatusRow::raw, raw);
}
