#pragma once

#include "model/RawValue.h"

#include <QString>

// How the drafting agent reaches its model; stored in JSON as its raw value ("default",
// "custom", "existing"). "default" is a C++ keyword, hence defaultSettings.
enum class DraftSettingsMode { defaultSettings, custom, existing };

QString rawValue(DraftSettingsMode mode);
template <> std::optional<DraftSettingsMode> fromRawValue<DraftSettingsMode>(const QString &raw);
template <> const QList<DraftSettingsMode> &allCases<DraftSettingsMode>();
