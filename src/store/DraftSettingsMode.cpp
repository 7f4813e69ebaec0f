/*
 * Maps the draft settings mode to and from its stored text through one table, which also supplies
 * the list of cases, so the three functions cannot disagree.
 */
#include "store/DraftSettingsMode.h"

#include "model/EnumTable.h"

namespace {

struct ModeRow {
    DraftSettingsMode value;
    QStringView raw;
};

constexpr std::array<ModeRow, 3> modeTable{{
    {DraftSettingsMode::defaultSettings, u"default"},
    {DraftSettingsMode::custom, u"custom"},
    {DraftSettingsMode::existing, u"existing"},
}};
// Rows out of the enum's order stop the build.
static_assert(enumtable::inDeclarationOrder(modeTable));

} // namespace

QString rawValue(DraftSettingsMode mode) {
    return enumtable::text(modeTable, mode, &ModeRow::raw);
}

template <> std::optional<DraftSettingsMode> fromRawValue<DraftSettingsMode>(const QString &raw) {
    return enumtable::find(modeTable, &ModeRow::raw, raw);
}

template <> const QList<DraftSettingsMode> &allCases<DraftSettingsMode>() {
    // Built on the first call; the returned reference stays valid afterwards.
    static const QList<DraftSettingsMode> cases = enumtable::cases(modeTable);
    return cases;
}
