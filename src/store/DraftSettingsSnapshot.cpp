/*
 * Decodes the agent settings in two stages, text to JSON object and object to fields, and gives
 * nothing when either stage fails.
 */
#include "store/DraftSettingsSnapshot.h"

#include "model/JsonReader.h"

using namespace Qt::StringLiterals;

std::optional<DraftSettingsSnapshot> DraftSettingsSnapshot::fromJson(const QJsonObject &object) {
    JsonReader reader(object);
    DraftSettingsSnapshot snapshot;
    const QString mode = reader.string(u"mode"_s);
    snapshot.model = reader.optionalString(u"model"_s);
    snapshot.baseUrl = reader.optionalString(u"baseUrl"_s);
    snapshot.hasApiKey = reader.boolean(u"hasApiKey"_s);
    // One check covers all four reads above, so no partly filled snapshot gets out.
    if (!reader.ok())
        return std::nullopt;
    const std::optional<DraftSettingsMode> decodedMode = fromRawValue<DraftSettingsMode>(mode);
    // An unknown mode text rejects the whole snapshot instead of falling back to the default mode.
    if (!decodedMode)
        return std::nullopt;
    snapshot.mode = *decodedMode;
    return snapshot;
}

std::optional<DraftSettingsSnapshot> DraftSettingsSnapshot::fromOutput(const QString &output) {
    const std::optional<QJsonObject> object = parseJsonObject(output.toUtf8());
    if (!object)
        return std::nullopt;
    return fromJson(*object);
}
