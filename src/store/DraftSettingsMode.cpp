#include "store/DraftSettingsMode.h"

#include <QList>

using namespace Qt::StringLiterals;

QString rawValue(DraftSettingsMode mode) {
    switch (mode) {
    case DraftSettingsMode::defaultSettings:
        return u"default"_s;
    case DraftSettingsMode::custom:
        return u"custom"_s;
    case DraftSettingsMode::existing:
        return u"existing"_s;
    }
    return {};
}

template <> std::optional<DraftSettingsMode> fromRawValue<DraftSettingsMode>(const QString &raw) {
    for (DraftSettingsMode mode : allCases<DraftSettingsMode>()) {
        if (rawValue(mode) == raw)
            return mode;
    }
    return std::nullopt;
}

template <> const QList<DraftSettingsMode> &allCases<DraftSettingsMode>() {
    static const QList<DraftSettingsMode> cases = {DraftSettingsMode::defaultSettings,
                                                   DraftSettingsMode::custom, DraftSettingsMode::existing};
    return cases;
}
