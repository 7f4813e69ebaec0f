/*
 * Serialises a settings update; a field that is set but empty is still written, as an empty
 * string, unlike an absent one.
 */
#include "store/DraftSettingsUpdate.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

QByteArray DraftSettingsUpdate::toJson() const {
    QJsonObject object;
    object.insert(u"mode"_s, rawValue(mode));
    if (baseUrl)
        object.insert(u"baseUrl"_s, *baseUrl);
    if (apiKey)
        object.insert(u"apiKey"_s, *apiKey);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
