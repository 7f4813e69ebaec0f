#pragma once

#include "store/DraftSettingsMode.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// The agent settings as "agent-settings show" prints them. Never carries the key itself.
struct DraftSettingsSnapshot {
    DraftSettingsMode mode = DraftSettingsMode::defaultSettings;
    std::optional<QString> model;
    std::optional<QString> baseUrl;
    bool hasApiKey = false;

    bool operator==(const DraftSettingsSnapshot &) const = default;

    static std::optional<DraftSettingsSnapshot> fromJson(const QJsonObject &object);
    // The program's whole standard output: one JSON object with only white space around it.
    static std::optional<DraftSettingsSnapshot> fromOutput(const QString &output);
};
