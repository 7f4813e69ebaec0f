#pragma once

#include "store/DraftSettingsMode.h"

#include <QByteArray>
#include <QString>

#include <optional>

// What "agent-settings save" reads on its standard input. The API key goes nowhere else:
// not into arguments, the environment or any log, so this type has no debug output.
struct DraftSettingsUpdate {
    DraftSettingsMode mode = DraftSettingsMode::defaultSettings;
    std::optional<QString> baseUrl;
    std::optional<QString> apiKey;

    bool operator==(const DraftSettingsUpdate &) const = default;

    // One compact UTF-8 JSON object, absent fields left out, no trailing line break.
    QByteArray toJson() const;
};
