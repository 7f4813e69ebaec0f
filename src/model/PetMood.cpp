/*
 * Reduces the inbox items, the dispatches in flight and the daemon's health to one mood, and
 * writes that mood as JSON. derivePetMood() tests its conditions in order of priority and returns
 * at the first match, so moving a test changes which mood wins.
 */
#include "model/PetMood.h"

#include "model/EnumTable.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

struct CaseRow {
    PetMood::Case value;
    QStringView name;
};

constexpr std::array<CaseRow, 5> caseTable{{
    {PetMood::Case::alert, u"alert"},
    {PetMood::Case::drafted, u"drafted"},
    {PetMood::Case::idle, u"idle"},
    {PetMood::Case::working, u"working"},
    {PetMood::Case::offline, u"offline"},
}};
// Guards the row order of the name table at compile time.
static_assert(enumtable::inDeclarationOrder(caseTable));

} // namespace

QString PetMood::caseName() const {
    return enumtable::text(caseTable, kind, &CaseRow::name);
}

QJsonObject PetMood::toJson() const {
    QJsonObject object{{u"case"_s, caseName()}};
    if (hasCount())
        object.insert(u"count"_s, count);
    return object;
}

PetMood derivePetMood(const QList<InboxItem> &items, const QSet<QString> &dispatchingIds,
                      const std::optional<DaemonHealthStatus> &health, const IsProcessRunning &isRunning) {
    // Tested first because it needs no process probe.
    if (!dispatchingIds.isEmpty())
        return PetMood::working();
    if (std::any_of(items.cbegin(), items.cend(),
                    [&isRunning](const InboxItem &item) { return item.isAgentRunAlive(isRunning); }))
        return PetMood::working();

    const auto hasStatus = [&items](InboxStatus status) {
        return std::any_of(items.cbegin(), items.cend(),
                           [status](const InboxItem &item) { return item.status == status; });
    };
    const auto countWhere = [&items](auto predicate) {
        return static_cast<int>(std::count_if(items.cbegin(), items.cend(), predicate));
    };

    // The count covers all open items, not just the new or failed ones that trigger the alert: one
    // new, one drafted and one replied item give alert with count 2.
    if (hasStatus(InboxStatus::newItem) || hasStatus(InboxStatus::failed))
        return PetMood::alert(countWhere([](const InboxItem &item) { return isOpen(item.status); }));
    if (hasStatus(InboxStatus::drafted))
        return PetMood::drafted(
            countWhere([](const InboxItem &item) { return item.status == InboxStatus::drafted; }));
    // Without a health record nothing is known about the connection, so the mood falls through to
    // idle.
    if (health && !health->isAnySpaceConnected(isRunning))
        return PetMood::offline();
    return PetMood::idle();
}
